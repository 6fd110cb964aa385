// Media-archive lookups against archives written here: the golden archive
// byte for byte, disk-first resolution, both offset modes, the temp record's
// private files, and truncated or hostile archives that must fail cleanly.
#include "files/media_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/archive_writer.h"
#include "files/file_stream.h"
#include "files/memory_block.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

// One entry "a.txt" holding "abc", appendable to any file.
const std::vector<uint8_t> GOLDEN = {0x03, 0x00, 0x00, 0x00, 0x14, 0x61, 0x62, 0x63, 0x11, 0x00, 0x00,
                                     0x05, 0x61, 0x2e, 0x74, 0x78, 0x74, 0xdf, 0xff, 0xff, 0xff, 0x0b,
                                     0x00, 0x00, 0x00, 0x00, 0x71, 0x76, 0x4b, 0xea, 0xff, 0xff, 0xff};

std::string bytes_text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct Record {
    // Archive path given by the constructor, one release by the destructor: whatever block or
    // unpacked file the last lookup left goes with the scope, which is why the damage tests can
    // compare live block counts once their records are gone.
    MediaArchive rec{1, {}, {}, nullptr};
    explicit Record(const std::string& archive) { strcpy(rec.archive_path, archive.c_str()); }
    ~Record() { rec.release(); }
    // Resolves; returns out, with ok set.
    std::string resolve(const std::string& name, bool to_memory, bool* ok) {
        // Left uninitialised on purpose of no default: resolve has to write a terminated string on
        // failure too, since the return below reads out whether ok is true or false.
        char out[MEDIA_NAME_MAX];
        *ok = MediaArchive::resolve(&rec, name.c_str(), out, to_memory);
        return out;
    }
};

std::string read_all(const std::string& name) {
    FileStream s{};
    // The marker is 13 characters long, which matches neither the contents expected by the tests
    // nor the entry sizes 3, 500 and 3000 of the random test, so a failed open cannot pass for a
    // good read.
    if (!s.open_read(name.c_str())) return "<cannot open>";
    std::string bytes(s.size, '\0');
    s.read(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.close();
    return bytes;
}

std::vector<std::string> lines_of(const std::string& name) {
    FileStream s{};
    std::vector<std::string> lines;
    // A file that cannot be opened gives no lines, the same as an empty one. Comparing two results
    // therefore proves little unless one of them is also compared with known lines.
    if (!s.open_read(name.c_str())) return lines;
    char buf[1024];
    while (s.read_line(buf, 1024)) lines.push_back(buf);
    s.close();
    return lines;
}

}  // namespace

TEST(MediaArchive, WriterMakesTheGoldenArchiveAndTheReaderFindsItsEntry) {
    std::vector<uint8_t> blob;
    std::string error;
    ASSERT_TRUE(archive_build({{"a.txt", {'a', 'b', 'c'}}}, 100, &blob, &error)) << error;
    // Traced by offset: the unpacked size 3 is at 0, the stream at 4 to 10, the directory at 11,
    // its data offset at 17, packed size 11 at 21, terminator at 25, and the trailer at 26 with
    // its offset at 29. Both offsets are negative and count from the end: 33 - 33 = 0 for the
    // data, 33 - 22 = 11 for the directory. Bytes put in front therefore change neither.
    EXPECT_EQ(blob, GOLDEN);

    TempFolder tmp;
    write_file(tmp / "game", "#!fake executable bytes\n" + bytes_text(GOLDEN));
    Record r(tmp / "game");
    bool ok;
    std::string out = r.resolve("media/A.TXT", true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(out.substr(0, 6), "mem://");
    EXPECT_EQ(read_all(out), "abc");
}

TEST(MediaArchive, ArchivedCopyReadsLikeTheFileOnDisk) {
    TempFolder tmp;
    const std::string text = "a\r\nb\n\nc";
    write_file(tmp / "lines.txt", text);
    std::string error;
    write_file(tmp / "plain", "exe");
    ASSERT_TRUE(archive_write_executable((tmp / "game").c_str(), (tmp / "plain").c_str(),
                                         {{"lines.txt", {text.begin(), text.end()}}}, &error))
        << error;
    Record r(tmp / "game");
    bool ok;
    // The folder does not exist, so the disk has no such file and the base name lines.txt is
    // looked up in the archive. The disk copy is read by its own full path below.
    std::string block = r.resolve("missing/lines.txt", true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(lines_of(block), lines_of(tmp / "lines.txt"));
    // Fixes the lines themselves, as the comparison above would also hold if both opens failed.
    // The \r goes with its \n, the empty line is kept, and the last line counts without a line
    // end.
    EXPECT_EQ(lines_of(block), (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(MediaArchive, DiskFirstThenBaseNameInAnyCase) {
    TempFolder tmp;
    std::string error;
    write_file(tmp / "plain", "exe");
    ASSERT_TRUE(archive_write_executable((tmp / "game").c_str(), (tmp / "plain").c_str(),
                                         {{"SHIP.PNG", {'a', 'r', 'c'}}, {"other.bin", {1}}}, &error))
        << error;
    Record r(tmp / "game");
    bool ok;
    std::filesystem::create_directory(tmp / "sprites");
    write_file(tmp / "sprites/ship.png", "disk");
    // A file on disk wins over the archived entry of the same base name, and its name comes back
    // unchanged, with no block made for it.
    EXPECT_EQ(r.resolve(tmp / "sprites/ship.png", true, &ok), tmp / "sprites/ship.png");
    EXPECT_TRUE(ok);
    std::filesystem::remove(tmp / "sprites/ship.png");
    // With the disk file gone the archive answers. The backslash ends the folder part just as a
    // slash does, and ship.png matches the stored SHIP.PNG.
    std::string out = r.resolve(tmp / "sprites\\ship.png", true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(read_all(out), "arc");
    // A folder of that name is not a file: the archive answers.
    std::filesystem::create_directory(tmp / "other.bin");
    out = r.resolve(tmp / "other.bin", true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(out.substr(0, 6), "mem://");
    // Neither on disk nor in the archive: false with out empty.
    EXPECT_EQ(r.resolve("nothing.png", true, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.resolve("", true, &ok), "");
    EXPECT_FALSE(ok);
    // A miss does not switch the record off: the archive itself was good, so later lookups must
    // still search it. Only an archive file that is missing or lacks the mark does that, as the
    // next test shows.
    EXPECT_EQ(r.rec.active, 1);
}

TEST(MediaArchive, AFileWithoutTheMarkTurnsTheRecordInactive) {
    TempFolder tmp;
    write_file(tmp / "plain", "no archive here");
    Record r(tmp / "plain");
    bool ok;
    // An inactive record hands the name back with false, where an active one that finds nothing
    // leaves out empty. Callers can tell the two failures apart by out.
    EXPECT_EQ(r.resolve("x.png", true, &ok), "x.png");
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.rec.active, 0);
    // Later lookups do not look at the file again, even once it is valid.
    write_file(tmp / "plain", "exe" + bytes_text(GOLDEN));
    EXPECT_EQ(r.resolve("a.txt", true, &ok), "a.txt");
    EXPECT_FALSE(ok);
    Record missing(tmp / "gone");
    EXPECT_EQ(missing.resolve("a.txt", true, &ok), "a.txt");
    EXPECT_FALSE(ok);
    EXPECT_EQ(missing.rec.active, 0);
    EXPECT_FALSE(MediaArchive::resolve(nullptr, "a.txt", r.rec.temp_path, true));
}

TEST(MediaArchive, AbsoluteOffsetsAndADirectoryFarFromTheEnd) {
    // Entry data at 4, the directory at 15, 1000 bytes of padding after it.
    std::vector<uint8_t> file = {'E', 'X', 'E', '!', 3, 0, 0, 0, 0x14, 'x', 'y', 'z', 0x11, 0, 0};
    for (uint8_t b : std::vector<uint8_t>{1, 'q', 4, 0, 0, 0, 11, 0, 0, 0, 0}) file.push_back(b);
    // After the 15 bytes above, the directory takes 11 (length, name, two 4-byte numbers,
    // terminator) and ends at 26. With the padding and the 7-byte trailer the file is 1033 bytes,
    // so the directory can only be reached through the trailer's offset.
    file.resize(file.size() + 1000, 0xEE);
    for (uint8_t b : std::vector<uint8_t>{'q', 'v', 'K', 15, 0, 0, 0}) file.push_back(b);
    TempFolder tmp;
    write_file(tmp / "abs", bytes_text(file));
    Record r(tmp / "abs");
    bool ok;
    EXPECT_EQ(read_all(r.resolve("q", true, &ok)), "xyz");
    EXPECT_TRUE(ok);
    // The same with offsets counted from the end: D = -(11 + 1000 + 7),
    // O = 4 - S.
    const int32_t S = static_cast<int32_t>(file.size());
    auto put = [&](size_t at, int32_t v) {
        // Stores the value low byte first. The cast to unsigned keeps the two's complement bits of
        // a negative offset: 4 - 1033 = -1029 becomes FB FB FF FF.
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    // Byte 17 is the entry's data offset, after the length at 15 and the one-letter name at 16.
    // The sign picks the mode: -1029 counts from the end and lands on 4, as the plain 4 did
    // before; the trailer's 15 becomes -1018 in the same way.
    put(17, 4 - S);
    put(file.size() - 4, 15 - S);
    write_file(tmp / "rel", bytes_text(file));
    Record rel(tmp / "rel");
    EXPECT_EQ(read_all(rel.resolve("Q", true, &ok)), "xyz");
    EXPECT_TRUE(ok);
}

TEST(MediaArchive, EachLookupLetsGoOfThePreviousBlockButNotAnOpenStream) {
    TempFolder tmp;
    write_file(tmp / "game", "exe" + bytes_text(GOLDEN));
    Record r(tmp / "game");
    bool ok;
    // Counts are compared with this starting value, not with zero, so blocks held elsewhere in the
    // test program do not matter.
    size_t before = memory_block_live_count();
    std::string first = r.resolve("a.txt", true, &ok);
    EXPECT_EQ(memory_block_live_count(), before + 1);
    std::string second = r.resolve("a.txt", true, &ok);
    EXPECT_EQ(memory_block_live_count(), before + 1);
    // A reader keeps its block readable through later lookups.
    FileStream reader{};
    ASSERT_TRUE(reader.open_read(second.c_str()));
    // Even a lookup that finds nothing drops the record's hold on its block. From here the open
    // reader alone keeps the bytes alive, and its close brings the count back to the start.
    r.resolve("missing.txt", true, &ok);
    char buf[3];
    EXPECT_TRUE(reader.read(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "abc");
    reader.close();
    EXPECT_EQ(memory_block_live_count(), before);
    // A memory name comes back unchanged and its block stays.
    std::string third = r.resolve("a.txt", true, &ok);
    EXPECT_EQ(r.resolve(third, true, &ok), third);
    EXPECT_TRUE(ok);
    EXPECT_EQ(read_all(third), "abc");
}

TEST(MediaArchive, TempLookupsUnpackIntoAPrivateFolderAndCleanUp) {
    TempFolder tmp;
    std::string error;
    write_file(tmp / "plain", "exe");
    ASSERT_TRUE(archive_write_executable((tmp / "game").c_str(), (tmp / "plain").c_str(),
                                         {{"tune.mp3", {'m', 'p', '3'}}}, &error))
        << error;
    // The shared records exist only between startup and shutdown, so startup comes before the file
    // is set and before media_archive_temp is used. Shutdown sets both pointers back to null.
    media_archives_startup();
    RtString game((tmp / "game").c_str());
    media_archives_set_file(&game, &game);
    char out[MEDIA_NAME_MAX];
    ASSERT_TRUE(MediaArchive::resolve(media_archive_temp, "music/tune.mp3", out, false));
    std::string path = out;
    std::string folder = media_archive_temp_folder();
    EXPECT_EQ(path.substr(0, folder.size()), folder);
    EXPECT_NE(folder.find("tarmino-"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // The folder's text ends with its separator, so the rest is the bare file name: qvk, two
    // letters, then the entry's base name from position 5. The music/ part of the lookup is
    // dropped.
    std::string file = path.substr(folder.size());
    EXPECT_EQ(file.substr(0, 3), "qvk");
    EXPECT_EQ(file.substr(5), "tune.mp3");
    EXPECT_EQ(read_file(path), "mp3");
    // The next lookup of the record removes it.
    EXPECT_FALSE(MediaArchive::resolve(media_archive_temp, "none.mp3", out, false));
    EXPECT_FALSE(file_exists(path));
    // Unpacks the entry once more, because the failed lookup removed the first file; otherwise
    // shutdown would have no file to clean up and the checks below would prove less.
    ASSERT_TRUE(MediaArchive::resolve(media_archive_temp, "tune.mp3", out, false));
    media_archives_shutdown();
    EXPECT_FALSE(file_exists(path));
    EXPECT_FALSE(file_exists(folder));
    EXPECT_EQ(media_archive_temp, nullptr);
    EXPECT_EQ(media_archive_memory, nullptr);
}

TEST(MediaArchive, TempNameLettersComeFromOffsetAndSize) {
    char out[MEDIA_NAME_MAX];
    media_archive_temp_name(0x1234, 255, "tune.mp3", out, sizeof out);
    std::string name = out;
    // Only the tail is compared, as the folder in front differs between runs: 3 for qvk, 2 letters
    // and 8 for tune.mp3 make 13.
    EXPECT_EQ(name.substr(name.size() - 13), "qvkAVtune.mp3");
}

TEST(MediaArchive, EveryTruncationOfTheGoldenArchiveFailsCleanly) {
    TempFolder tmp;
    const std::string prefix = "executable bytes ";
    for (size_t k = 0; k < GOLDEN.size(); ++k) {
        // Cut at the end: the mark is gone or moved.
        write_file(tmp / "head", prefix + bytes_text(GOLDEN).substr(0, k));
        Record head(tmp / "head");
        bool ok;
        head.resolve("a.txt", true, &ok);
        EXPECT_FALSE(ok) << "first " << k << " bytes";
        // Cut at the front: the trailer stays, the offsets point outside.
        write_file(tmp / "tail", bytes_text(GOLDEN).substr(GOLDEN.size() - k));
        Record tail(tmp / "tail");
        std::string out = tail.resolve("a.txt", true, &ok);
        EXPECT_FALSE(ok) << "last " << k << " bytes";
        // From 7 bytes on the trailer is whole, so the record stays active and out must be empty;
        // below that the mark is missing and the name comes back. With 21 bytes the directory
        // would start at 21 - 22 = -1; with 32 it is found at 10, but the data would start at -1.
        if (k >= 7) {
            EXPECT_EQ(out, "") << "last " << k << " bytes";
        }
    }
}

TEST(MediaArchive, HostileDirectoriesAndEntriesFailWithOutEmpty) {
    auto golden_with = [](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> v = GOLDEN;
        std::copy(bytes.begin(), bytes.end(), v.begin() + static_cast<long>(at));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> archive;
        // The case without a terminator looks for b.txt instead: a.txt would match the first entry
        // before the search ever reached the changed byte at 25.
        const char* lookup = "a.txt";
    } cases[] = {
        {"directory after the trailer", golden_with(29, {0x7f, 0, 0, 0})},
        {"directory before the file", golden_with(29, {0x00, 0xff, 0xff, 0xff})},
        {"directory at INT_MIN from the end", golden_with(29, {0x00, 0, 0, 0x80})},
        {"directory at offset 0: its garbage overruns", golden_with(29, {0, 0, 0, 0})},
        {"data offset after the end", golden_with(17, {0x05, 0, 0, 0})},
        {"data offset before the file", golden_with(17, {0x00, 0x00, 0x00, 0x80})},
        {"negative packed size", golden_with(21, {0xff, 0xff, 0xff, 0xff})},
        {"packed size past the end", golden_with(21, {0xff, 0xff, 0xff, 0x7f})},
        {"packed size below the header", golden_with(21, {0x03, 0, 0, 0})},
        {"name running into the trailer", golden_with(11, {0xff})},
        {"no terminator after the entries", golden_with(25, {0x01}), "b.txt"},
        {"corrupt stream", golden_with(4, {0x00, 0x61})},
        {"unpacked size larger than the stream", golden_with(0, {0x04})},
        {"unpacked size of gigabytes", golden_with(0, {0x00, 0x00, 0x00, 0x70})},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        write_file(tmp / "bad", "exe" + bytes_text(c.archive));
        size_t live = memory_block_live_count();
        for (bool to_memory : {true, false}) {
            Record r(tmp / "bad");
            bool ok;
            // The mark at 26 to 28 is intact in each case, so the record stays active and a
            // failure must leave out empty, not the looked-up name.
            EXPECT_EQ(r.resolve(c.lookup, to_memory, &ok), "") << c.what;
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(r.rec.temp_path[0], '\0') << c.what;
        }
        EXPECT_EQ(memory_block_live_count(), live) << c.what;
    }
    // Lookups with to_memory false work through the private temp folder, and shutdown is what
    // removes it, even though this test never called startup.
    media_archives_shutdown();
}

TEST(MediaArchive, RandomlyDamagedArchivesNeverCrashOrLeak) {
    TempFolder tmp;
    std::vector<ArchiveInput> entries = {
        {"a.txt", {'a', 'b', 'c'}}, {"text.txt", {}}, {"long.bin", std::vector<uint8_t>(3000, 7)}};
    for (int i = 0; i < 500; ++i) entries[1].data.push_back(static_cast<uint8_t>("ab cd ef\n"[i % 9]));
    std::vector<uint8_t> blob;
    std::string error;
    ASSERT_TRUE(archive_build(entries, 3, &blob, &error)) << error;
    // A fixed seed gives the same damage on each run, so the round number printed by a failure is
    // enough to repeat it.
    std::mt19937 rng(2024);
    const size_t live = memory_block_live_count();
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bad = blob;
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
        write_file(tmp / "bad", "exe" + bytes_text(bad));
        for (bool to_memory : {true, false}) {
            Record r(tmp / "bad");
            for (const ArchiveInput& e : entries) {
                bool ok;
                std::string out = r.resolve(e.name, to_memory, &ok);
                // A hit is checked by length alone: a changed literal byte can still unpack to the
                // promised size with other contents, and a drawn byte may equal the one it
                // replaces.
                if (ok) {
                    EXPECT_EQ(read_all(out).size(), e.data.size()) << round;
                } else if (r.rec.active) {
                    EXPECT_EQ(out, "") << round;
                }
            }
        }
        // Both records of the round are gone by now, so a block still alive is a leak. The assert
        // stops at the first such round, as each later one would fail on the same block.
        ASSERT_EQ(memory_block_live_count(), live) << round;
    }
    media_archives_shutdown();
}

// FileStream on disk and on memory blocks: the same bytes must read the same
// way from both, reads are all-or-nothing, and names are never cut or
// trusted.
#include "files/file_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/memory_block.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<std::string> all_lines(FileStream& s, int max = 1024, bool cut = false) {
    std::vector<std::string> lines;
    std::vector<char> buf(static_cast<size_t>(max));
    while (cut ? s.read_line_cut(buf.data(), max) : s.read_line(buf.data(), max)) lines.push_back(buf.data());
    return lines;
}

std::vector<std::string> lines_from_disk(const std::string& dir_file, const std::string& bytes, int max = 1024,
                                         bool cut = false) {
    write_file(dir_file, bytes);
    FileStream s{};
    EXPECT_TRUE(s.open_read(dir_file.c_str()));
    auto lines = all_lines(s, max, cut);
    s.close();
    return lines;
}

std::vector<std::string> lines_from_memory(const std::string& bytes, int max = 1024, bool cut = false) {
    MemoryBlock* b = block_of(bytes);
    FileStream s{};
    EXPECT_TRUE(s.open_read(name_of(b).c_str()));
    auto lines = all_lines(s, max, cut);
    s.close();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory_block_data(b)), bytes.size()), bytes);
    memory_block_release(b);
    return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(FileStream, LineTableReadsAlikeFromDiskAndMemory) {
    TempFolder tmp;
    const std::string line63(63, 'x');
    const std::string line1023(1023, 'y');
    struct Case {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"", {}},
        {"\n", {""}},
        {"only\r", {"only\r"}},  // a CR without a LF stays
        {"a\r\r\nb", {"a\r", "b"}},  // only one CR goes
        {line63 + "\r\n" + "next\n", {line63, "next"}},  // CR as the 64th byte
        {line1023 + "\r\nz", {line1023, "z"}},  // a full buffer before CR LF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines_from_disk(tmp / "t.txt", c.bytes), c.lines) << c.bytes;
        EXPECT_EQ(lines_from_memory(c.bytes), c.lines) << c.bytes;
    }
}

TEST(FileStream, OverLongLinesAreCutAndTheRestIsReadOrSkipped) {
    TempFolder tmp;
    const std::string bytes = "abcdefgh\r\nij\n";
    // read_line: the rest of a cut line is the next line, as fgets does.
    EXPECT_EQ(lines_from_disk(tmp / "l.txt", bytes, 4), (Lines{"abc", "def", "gh", "ij"}));
    EXPECT_EQ(lines_from_memory(bytes, 4), (Lines{"abc", "def", "gh", "ij"}));
    // read_line_cut: one file line is one line of the reader.
    EXPECT_EQ(lines_from_disk(tmp / "l.txt", bytes, 4, true), (Lines{"abc", "ij"}));
    EXPECT_EQ(lines_from_memory(bytes, 4, true), (Lines{"abc", "ij"}));
    // A line far longer than the read-ahead, cut, then the next one.
    const std::string huge(200000, 'q');
    EXPECT_EQ(lines_from_disk(tmp / "h.txt", huge + "\nend\n", 16, true), (Lines{std::string(15, 'q'), "end"}));
}

// The stores never write back a file whose lines were cut, so the cut must be
// told exactly: a line that fills the buffer to the last byte is whole.
TEST(FileStream, ReadLineCutTellsWhichLinesLostBytes) {
    TempFolder tmp;
    write_file(tmp / "c.txt", "abc\r\nabcd\nab\r\nabc\rx\nabc");
    FileStream s{};
    ASSERT_TRUE(s.open_read((tmp / "c.txt").c_str()));
    char buf[4];
    bool cut = true;
    std::vector<std::pair<std::string, bool>> got;
    while (s.read_line_cut(buf, 4, &cut)) got.push_back({buf, cut});
    s.close();
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                       {"abc", false}, {"abc", true}, {"ab", false}, {"abc", true}, {"abc", false}}));
}

// The stores never write back a file whose lines hold a NUL, which ends a line's text: the
// length told counts every byte stored, the NUL and those after it.
TEST(FileStream, ReadLineCutTellsTheLengthStoredNulsIncluded) {
    TempFolder tmp;
    const std::string bytes("a\0b\r\n\0\nabcdef\nxy", 16);
    write_file(tmp / "n.txt", bytes);
    MemoryBlock* b = block_of(bytes);
    for (const std::string& name : {tmp / "n.txt", name_of(b)}) {
        SCOPED_TRACE(name);
        FileStream s{};
        ASSERT_TRUE(s.open_read(name.c_str()));
        char buf[5];
        int32_t length = -1;
        std::vector<std::string> got;
        while (s.read_line_cut(buf, 5, nullptr, &length)) got.emplace_back(buf, static_cast<size_t>(length));
        s.close();
        EXPECT_EQ(got, (std::vector<std::string>{std::string("a\0b", 3), std::string(1, '\0'), "abcd", "xy"}));
    }
    memory_block_release(b);
}

TEST(FileStream, ReadsAreAllOrNothingAndAlwaysMoveTheCount) {
    TempFolder tmp;
    write_file(tmp / "f.bin", "0123456789");
    MemoryBlock* b = block_of("0123456789");
    for (const std::string& name : {tmp / "f.bin", name_of(b)}) {
        FileStream s{};
        ASSERT_TRUE(s.open_read(name.c_str())) << name;
        char buf[16] = {};
        s.skip(6);
        EXPECT_FALSE(s.read(buf, 10)) << name;
        EXPECT_EQ(std::string(buf, 4), "6789");
        EXPECT_EQ(s.position, 16u);
        EXPECT_TRUE(s.at_end());
        EXPECT_FALSE(s.read(buf, 1));
        s.seek(2);
        EXPECT_TRUE(s.read(buf, 3));
        EXPECT_EQ(std::string(buf, 3), "234");
        s.skip(-100);
        EXPECT_EQ(s.position, 0u);
        uint32_t v = 0;
        EXPECT_TRUE(s.read_u32(&v));
        EXPECT_EQ(v, 0x33323130u);
        EXPECT_EQ(s.file_size(), 10u);
        s.close();
        EXPECT_EQ(s.file_size(), 0u);
        EXPECT_FALSE(s.read(buf, 1));
    }
    memory_block_release(b);
}

// The size is the one stated at open: a file that shrinks after it stops the
// lines before that end, and one that grows holds more past it; an unchanged
// file, a memory block or a closed stream never do.
TEST(FileStream, AFileChangingAfterOpenShowsAtItsStatedEnd) {
    TempFolder tmp;
    struct Case {
        const char* what;
        std::string after_open;  // the file's bytes once opened
        Lines lines;
        bool at_end, holds_more;
    } cases[] = {
        {"unchanged", "one\ntwo\n", {"one", "two"}, true, false},
        {"shrunk", "one\n", {"one"}, false, false},
        {"grown", "one\ntwo\nthree\n", {"one", "two"}, true, true},
    };
    for (const Case& c : cases) {
        write_file(tmp / "f.txt", "one\ntwo\n");
        FileStream s{};
        ASSERT_TRUE(s.open_read((tmp / "f.txt").c_str())) << c.what;
        write_file(tmp / "f.txt", c.after_open);
        EXPECT_EQ(all_lines(s), c.lines) << c.what;
        EXPECT_EQ(s.at_end(), c.at_end) << c.what;
        EXPECT_EQ(s.holds_more(), c.holds_more) << c.what;
        s.close();
        EXPECT_FALSE(s.holds_more()) << c.what;
    }
    MemoryBlock* b = block_of("one\n");
    FileStream s{};
    ASSERT_TRUE(s.open_read(name_of(b).c_str()));
    all_lines(s);
    EXPECT_FALSE(s.holds_more());
    s.close();
    memory_block_release(b);
}

TEST(FileStream, ReadAfterReadLineContinuesAtTheLogicalPosition) {
    TempFolder tmp;
    std::string bytes = "head\n";
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i);
    write_file(tmp / "m.bin", bytes);
    FileStream s{};
    ASSERT_TRUE(s.open_read((tmp / "m.bin").c_str()));
    char line[64];
    ASSERT_TRUE(s.read_line(line, 64));
    EXPECT_STREQ(line, "head");
    std::string rest(1000, '\0');
    EXPECT_TRUE(s.read(rest.data(), 1000));
    EXPECT_EQ(rest, bytes.substr(5));
    s.close();
}

TEST(FileStream, OpenReadRefusesWhatIsNotARegularFileOrALiveBlock) {
    TempFolder tmp;
    std::filesystem::create_directory(tmp / "dir");
    FileStream s{};
    EXPECT_FALSE(s.open_read((tmp / "dir").c_str()));
    EXPECT_FALSE(s.open_read("/dev/null"));
    EXPECT_FALSE(s.open_read((tmp / "missing").c_str()));
    EXPECT_FALSE(s.open_read(""));
    EXPECT_FALSE(s.open_read(nullptr));
    EXPECT_FALSE(s.is_open());
    // Memory names must name a live block of that size.
    EXPECT_FALSE(s.open_read("mem://     4d2.  1a2b3c"));
    EXPECT_FALSE(s.open_read("mem://"));
    MemoryBlock* b = block_of(std::string(1234, 'z'));
    std::string name = name_of(b);
    EXPECT_EQ(name.substr(0, 15), "mem://     4d2.");
    std::string wrong_size = name;
    wrong_size[13] = '3';
    EXPECT_FALSE(s.open_read(wrong_size.c_str()));
    ASSERT_TRUE(s.open_read(name.c_str()));
    EXPECT_EQ(s.size, 1234u);
    // The stream holds the block: the creator letting go does not free it.
    size_t live = memory_block_live_count();
    memory_block_release(b);
    EXPECT_EQ(memory_block_live_count(), live);
    char c;
    EXPECT_TRUE(s.read(&c, 1));
    EXPECT_EQ(c, 'z');
    s.close();
    EXPECT_EQ(memory_block_live_count(), live - 1);
    FileStream again{};
    EXPECT_FALSE(again.open_read(name.c_str()));
}

TEST(FileStream, NamesUseEitherSlashAndAreNeverCut) {
    TempFolder tmp;
    write_file(tmp / "f.txt", "x");
    std::string backslashed = tmp / "f.txt";
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    FileStream s{};
    EXPECT_TRUE(s.open_read(backslashed.c_str()));
    // 1023 bytes reach the file; 1024 bytes fail instead of opening a cut name.
    std::string base = tmp / "";
    std::string exact = base + std::string(1023 - base.size() - 5, '/') + "f.txt";
    ASSERT_EQ(exact.size(), 1023u);
    EXPECT_TRUE(s.open_read(exact.c_str()));
    std::string over = base + "/" + exact.substr(base.size());
    ASSERT_EQ(over.size(), 1024u);
    EXPECT_FALSE(s.open_read(over.c_str()));
    EXPECT_FALSE(s.open_write(over.c_str()));
    s.close();
}

TEST(FileStream, WritingNeverMovesTheReadPositionAndRefusesMemory) {
    TempFolder tmp;
    FileStream s{};
    ASSERT_TRUE(s.open_write((tmp / "w.bin").c_str()));
    std::string hundred(100, 'h');
    EXPECT_TRUE(s.write(hundred.data(), 100));
    EXPECT_TRUE(s.write(nullptr, 0));
    s.write_line("");
    s.write_line("ab");
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(s.size, 0u);
    s.close();
    EXPECT_EQ(read_file(tmp / "w.bin"), hundred + "\r\nab\r\n");
    // Appending starts at the end.
    ASSERT_TRUE(s.open_append((tmp / "w.bin").c_str()));
    EXPECT_TRUE(s.write("!", 1));
    s.close();
    EXPECT_EQ(read_file(tmp / "w.bin").back(), '!');

    MemoryBlock* b = block_of("data");
    EXPECT_FALSE(s.open_write(name_of(b).c_str()));
    EXPECT_FALSE(s.open_append(name_of(b).c_str()));
    EXPECT_FALSE(s.write("x", 1));
    memory_block_release(b);
}

TEST(FileStream, OpenWriteReplacesAnEmptyFolderButKeepsAFullOne) {
    TempFolder tmp;
    std::filesystem::create_directory(tmp / "empty");
    std::filesystem::create_directory(tmp / "full");
    write_file(tmp / "full/keep.txt", "k");
    FileStream s{};
    EXPECT_TRUE(s.open_write((tmp / "empty").c_str()));
    s.close();
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "empty"));
    EXPECT_FALSE(s.open_write((tmp / "full").c_str()));
    EXPECT_EQ(read_file(tmp / "full/keep.txt"), "k");
}

namespace {

// The lines of a file as getline reads them, one CR before each line break dropped.
Lines getline_lines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void expect_lines_as_getline_reads_them(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        FileStream s{};
        ASSERT_TRUE(s.open_read(f.c_str())) << f;
        EXPECT_EQ(all_lines(s), getline_lines(f)) << f;
        s.close();
    }
}

}  // namespace

// Text as editors and tools of both worlds save it: LF and CRLF lines, the two mixed, blank lines
// of each kind, no break after the last line, thousands of lines of many lengths across the
// read-ahead, and the repository's own text files.
TEST(FileStream, CrlfAndLfFilesReadAsGetlineReadsThem) {
    TempFolder tmp;
    std::string many;
    std::mt19937 rng(11);
    for (int i = 0; i < 4000; ++i) many += std::string(rng() % 900, char('a' + i % 26)) + (i % 3 ? "\r\n" : "\n");
    const std::pair<const char*, std::string> texts[] = {
        {"lf.txt", "first\n\nthird line\n  indented\n"},
        {"crlf.bat", "@echo off\r\n\r\nrem a comment\r\nset X=1\r\n"},
        {"mixed.txt", "unix\nwindows\r\n\r\n\nunix again\n"},
        {"no_last_break.txt", "one\r\ntwo"},
        {"many.txt", many},
    };
    std::vector<std::string> files;
    for (const auto& [name, bytes] : texts) {
        write_file(tmp / name, bytes);
        files.push_back(tmp / name);
    }
    for (const char* own : {"/README.md", "/CMakeLists.txt", "/.clang-format"})
        files.push_back(TARMINO_SOURCE_DIR + std::string(own));
    expect_lines_as_getline_reads_them(files);
}

// An extra over text files the machine holds (a build tool's batch files in CRLF, the release
// file, a library's readme). It says when it found none.
TEST(FileStream, CrlfAndLfFilesOfTheMachine) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/share", ec)) {
        auto bat = dir.path() / "Modules/SquishRunTestCase.bat";
        if (dir.path().filename().string().rfind("cmake-", 0) == 0 && std::filesystem::exists(bat))
            files.push_back(bat.string());
    }
    for (const char* f : {"/etc/os-release", "/usr/share/doc/libsdl2-2.0-0/README-SDL.txt"})
        if (std::filesystem::exists(f)) files.push_back(f);
    if (files.empty()) std::printf("no text files on this machine: only the generated ones checked\n");
    expect_lines_as_getline_reads_them(files);
}

TEST(FileStream, MixedReadsSkipsAndLinesAgreeWithTheBytesAcrossTheReadAhead) {
    TempFolder tmp;
    std::string bytes(200000, '\0');
    std::mt19937 rng(5);
    for (char& c : bytes) c = static_cast<char>(rng() % 7 == 0 ? '\n' : 'a' + rng() % 26);
    write_file(tmp / "mix.bin", bytes);
    MemoryBlock* b = block_of(bytes);
    FileStream disk{}, mem{};
    ASSERT_TRUE(disk.open_read((tmp / "mix.bin").c_str()));
    ASSERT_TRUE(mem.open_read(name_of(b).c_str()));
    uint64_t expected_pos = 0;
    for (int step = 0; step < 3000 && expected_pos < bytes.size(); ++step) {
        int kind = static_cast<int>(rng() % 4);
        if (kind == 0) {
            int64_t n = 1 + rng() % 9000;  // small and large reads
            std::string a(static_cast<size_t>(n), '\0'), m(static_cast<size_t>(n), '\0');
            bool ok_a = disk.read(a.data(), n), ok_m = mem.read(m.data(), n);
            ASSERT_EQ(ok_a, ok_m);
            if (ok_a) {
                ASSERT_EQ(a, bytes.substr(expected_pos, static_cast<size_t>(n)));
            }
            expected_pos += static_cast<uint64_t>(n);
        } else if (kind == 1) {
            char la[64], lm[64];
            bool ok_a = disk.read_line(la, 64), ok_m = mem.read_line(lm, 64);
            ASSERT_EQ(ok_a, ok_m);
            if (ok_a) {
                ASSERT_STREQ(la, lm);
            }
            expected_pos = mem.position;
        } else if (kind == 2) {
            int64_t n = static_cast<int64_t>(rng() % 100000) - 50000;
            disk.skip(n);
            mem.skip(n);
            expected_pos = mem.position;
        } else {
            uint64_t to = rng() % bytes.size();
            disk.seek(to);
            mem.seek(to);
            expected_pos = to;
        }
        ASSERT_EQ(disk.position, mem.position) << step;
    }
    disk.close();
    mem.close();
    memory_block_release(b);
}

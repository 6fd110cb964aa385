// The slot store: a fixture file as a table of slot results, the exact bytes
// written at exit, numbers, bad slot numbers, over-long texts and lines, and
// files that must not be overwritten.
#include "files/slot_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/fs.h"
#include "tests/support/editor_shapes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/misreported_size.h"
#include "tests/support/random_texts.h"
#include "tests/support/rt_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_permission_override.h"

namespace {

struct Slots : ::testing::Test {
    TempFolder tmp;
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    // Empties the process-wide store without writing it anywhere.
    static void forget() {
        slot_store_instance()->dirty = 0;
        slot_store_instance()->open(nullptr);
    }
    std::string get(const std::string& name, double slot) {
        RtString n = text(name), out;
        slot_store_get_at(&n, slot, &out);
        return str(out);
    }
    void put(const std::string& name, double slot, const std::string& value) {
        RtString n = text(name), v = text(value);
        slot_store_put_at(&n, slot, &v);
    }
};

}  // namespace

TEST_F(Slots, FixtureReadsAsATableOfSlots) {
    write_file(tmp / "save.txt", "100\r\nAlice\n\n42\t\r\n");
    std::string f = tmp / "save.txt";
    struct Case {
        double slot;
        const char* value;
        double result;
        int code;
    } cases[] = {
        {0, "100", 0, 0},        {1, "Alice", 0, 0}, {2, "NO_DATA", 0, 0}, {3, "42", 0, 0},
        {4, "NO_DATA", 0, 0},    {255, "NO_DATA", 0, 0}, {256, "NO_DATA", 7, 7}, {-1, "NO_DATA", 7, 7},
        {NAN, "NO_DATA", 7, 7},  {3.9, "42", 0, 0}, {-0.5, "100", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get(f, c.slot), c.value) << c.slot;
        EXPECT_EQ(last_error_code, c.code) << c.slot;
    }
    EXPECT_EQ(slot_store_instance()->highest, 3);
    RtString out;
    EXPECT_EQ(slot_store_get(f.c_str(), 256, &out), 7.0);
    EXPECT_EQ(slot_store_get(f.c_str(), 3, &out), 0.0);
    RtString n = text(f);
    double d;
    int32_t i;
    slot_store_get_double(&n, 0, &d);
    slot_store_get_int(&n, 3, &i);
    EXPECT_EQ(d, 100.0);
    EXPECT_EQ(i, 42);
    slot_store_get_double(&n, 2, &d);  // "NO_DATA" reads as 0
    EXPECT_EQ(d, 0.0);
}

TEST_F(Slots, MissingFilesAndLetterCaseOfNames) {
    RtString out;
    std::string missing = tmp / "missing.txt";
    EXPECT_EQ(slot_store_get(missing.c_str(), 0, &out), 3.0);
    EXPECT_STREQ(out.data, "NO_FILE");
    EXPECT_EQ(last_error_code, 3);
    EXPECT_EQ(slot_store_get(missing.c_str(), 0, &out), 0.0);  // named and empty now
    EXPECT_STREQ(out.data, "NO_DATA");

    write_file(tmp / "save.txt", "lower\n");
    write_file(tmp / "SAVE.TXT", "upper\n");
    EXPECT_EQ(get(tmp / "save.txt", 0), "lower");
    EXPECT_EQ(get(tmp / "SAVE.TXT", 0), "upper");  // names compare with letter case
}

TEST_F(Slots, WritesReachTheFileAtExitAsCrlfLines) {
    std::string path = tmp / "new.txt";
    EXPECT_EXIT(
        {
            RtString n = text(path);
            RtString v = text("ten");
            slot_store_put_at(&n, 10, &v);
            slot_store_put_number(&n, 1, 2.5);
            slot_store_put_number(&n, 2, 3.0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(path), "\r\n2.5\r\n3\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nten\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);  // no temporary left
}

TEST_F(Slots, ChangingFileWritesTheOldOneBackFirst) {
    write_file(tmp / "a.txt", "1\n2\n3\n");
    put(tmp / "a.txt", 1, "two");
    EXPECT_EQ(get(tmp / "b.txt", 0), "NO_FILE");
    EXPECT_EQ(read_file(tmp / "a.txt"), "1\r\ntwo\r\n3\r\n");
    put(tmp / "c.txt", 300, "x");  // refused: nothing changes, nothing is written
    EXPECT_EQ(last_error_code, 7);
    EXPECT_EQ(slot_store_instance()->dirty, 0);
}

// A text longer than a slot would come back cut, and one ending in control
// bytes would come back without them: both are refused, as a line break is.
TEST_F(Slots, LongLinesKeepLaterSlotsInPlaceAndTextsThatWouldReadBackOtherwiseAreRefused) {
    std::string long_line(3000, 'L');
    write_file(tmp / "long.txt", long_line + "\nsecond\n");
    EXPECT_EQ(get(tmp / "long.txt", 0), std::string(1023, 'L'));
    EXPECT_EQ(get(tmp / "long.txt", 1), "second");
    const std::string path = tmp / "texts.txt";
    struct Case {
        std::string text;
        double result;
    } cases[] = {
        {std::string(1023, 'T'), 0.0},
        {std::string(1024, 'T'), 7.0},
        {std::string(5000, 'T'), 7.0},
        {"caf\xC3\xA9", 0.0},
        {"caf\xC3\xA9\x01\t", 7.0},
        {" lead\rmid\x7F", 0.0},
        {"x\x1F", 7.0},
        {"", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 12)) + " of " + std::to_string(c.text.size()));
        put(path, 0, "old");
        slot_store_instance()->open(nullptr);  // written back
        RtString v = text(c.text);
        EXPECT_EQ(slot_store_put(path.c_str(), 0, &v), c.result);
        slot_store_instance()->open(nullptr);
        const std::string stored = c.result == 0.0 ? c.text : "old";
        EXPECT_EQ(get(path, 0), stored.empty() ? "NO_DATA" : stored);  // from the file again
        forget();
    }
}

// A slot holds 1023 bytes: a longer line loads cut, and writing the file back
// would replace the whole line by the cut one, so such a file is left alone.
TEST_F(Slots, AFileWithALineLongerThanASlotIsNeverWrittenBack) {
    struct Case {
        size_t line_bytes;
        bool written_back;
    } cases[] = {{1023, true}, {1024, false}, {3000, false}};
    for (const Case& c : cases) {
        const std::string before = std::string(c.line_bytes, 'L') + "\nsecond\n";
        write_file(tmp / "long.txt", before);
        put(tmp / "long.txt", 1, "two");
        put(tmp / "other.txt", 0, "x");  // writes long.txt back when it may
        const std::string after = read_file(tmp / "long.txt");
        if (c.written_back) {
            EXPECT_EQ(after, std::string(c.line_bytes, 'L') + "\r\ntwo\r\n") << c.line_bytes;
        } else {
            EXPECT_EQ(after, before) << c.line_bytes;
        }
        forget();
    }
}

// Only 256 lines are slots: a longer file loads its first 256, and writing it back would lose the rest.
TEST_F(Slots, AFileWithMoreLinesThanSlotsIsNeverWrittenBack) {
    struct Case {
        int lines;
        bool written_back;
    } cases[] = {{255, true}, {256, true}, {257, false}, {300, false}};
    for (const Case& c : cases) {
        std::string before;
        for (int n = 0; n < c.lines; ++n) before += "line" + std::to_string(n) + "\r\n";
        write_file(tmp / "many.txt", before);
        put(tmp / "many.txt", 0, "first");
        EXPECT_EQ(get(tmp / "many.txt", 255), c.lines > 255 ? "line255" : "NO_DATA") << c.lines;
        put(tmp / "other.txt", 0, "x");  // writes many.txt back when it may
        const std::string after = read_file(tmp / "many.txt");
        if (c.written_back) {
            EXPECT_EQ(after, "first" + before.substr(5)) << c.lines;
        } else {
            EXPECT_EQ(after, before) << c.lines;
        }
        forget();
    }
}

// Slot files as editors save them: a UTF-8 byte-order mark first (skipped once, so a second one is
// slot 0's text), lines ended by a CR alone, a CR inside a line of a file of LF lines (which stays
// text), and blank lines past the last slot. Each is written back, with a put, as it loaded; only
// lines past the last slot that hold text lock the file.
TEST_F(Slots, FilesAsEditorsSaveThemReadAndWriteBackWhole) {
    const std::string bom = "\xEF\xBB\xBF";
    std::string full;  // every slot used
    for (int n = 0; n < SLOT_COUNT; ++n) full += "s" + std::to_string(n) + "\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> first;  // the first slots as read
        bool written_back;
    } cases[] = {
        {"a byte-order mark", bom + "100\r\nAlice\r\n", {"100", "Alice", "NO_DATA"}, true},
        {"a mark and nothing else", bom, {"NO_DATA", "NO_DATA"}, true},
        {"two marks", bom + bom + "100\n", {bom + "100", "NO_DATA"}, true},
        {"CR-only line ends", "100\rAlice\r\r42", {"100", "Alice", "NO_DATA", "42"}, true},
        {"CR-only with a mark", bom + "100\rAlice\r", {"100", "Alice", "NO_DATA"}, true},
        {"LF lines keep a CR inside a line", "a\rb\nc\n", {"a\rb", "c", "NO_DATA"}, true},
        {"blank lines past the last slot", full + "\r\n\n\t\r\n", {"s0", "s1"}, true},
        {"text past the last slot", full + "\r\nx\r\n", {"s0", "s1"}, false},
        {"a long line of blanks past the last slot", full + std::string(1500, '\t') + "\n", {"s0", "s1"}, false},
    };
    const std::string path = tmp / "shape.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.bytes);
        for (size_t n = 0; n < c.first.size(); ++n) EXPECT_EQ(get(path, static_cast<double>(n)), c.first[n]) << n;
        std::vector<std::string> loaded;
        for (int n = 0; n < SLOT_COUNT; ++n) loaded.push_back(get(path, n));
        EXPECT_EQ(slot_store_instance()->unreadable, c.written_back ? 0 : 1);
        const int32_t highest = slot_store_instance()->highest;
        RtString v = text("put");
        EXPECT_EQ(slot_store_put(path.c_str(), 1, &v), c.written_back ? 0.0 : 3.0);
        loaded[1] = "put";
        slot_store_instance()->open(nullptr);
        if (c.written_back) {
            for (int n = 0; n < SLOT_COUNT; ++n) ASSERT_EQ(get(path, n), loaded[n]) << n;
            EXPECT_EQ(slot_store_instance()->highest, std::max(highest, 1));
            // A mark is written only before a first slot that starts with one.
            EXPECT_EQ(read_file(path).rfind(bom, 0) == 0, loaded[0].rfind(bom, 0) == 0);
        } else {
            EXPECT_EQ(read_file(path), c.bytes);
        }
        forget();
    }
}

// The loader skips one mark at the start, so a first slot whose text starts with one is written
// with a mark before it, and reads back whole.
TEST_F(Slots, AFirstSlotStartingWithAByteOrderMarkReadsBackWhole) {
    const std::string path = tmp / "mark.txt", text0 = "\xEF\xBB\xBFscore";
    RtString v = text(text0);
    EXPECT_EQ(slot_store_put(path.c_str(), 0, &v), 0.0);
    put(path, 1, "\xEF\xBB\xBFsecond");
    slot_store_instance()->open(nullptr);
    EXPECT_EQ(read_file(path), "\xEF\xBB\xBF" + text0 + "\r\n\xEF\xBB\xBFsecond\r\n");
    EXPECT_EQ(get(path, 0), text0);
    EXPECT_EQ(get(path, 1), "\xEF\xBB\xBFsecond");
}

TEST_F(Slots, AFileThatCouldNotBeReadIsNeverReplaced) {
    // A pipe of that name exists and is no file this store can read.
    ASSERT_TRUE(platform_fifo_create((tmp / "held.txt").c_str()));
    put(tmp / "held.txt", 0, "score");
    EXPECT_EQ(get(tmp / "held.txt", 0), "score");  // kept in memory
    put(tmp / "other.txt", 0, "x");  // writing held.txt back is refused
    slot_store_instance()->open(nullptr);
    EXPECT_TRUE(std::filesystem::is_fifo(tmp / "held.txt"));
}

// A file whose size the system misreports loaded only in part must never be
// written back.
TEST_F(Slots, AFileWhoseSizeTheSystemMisreportsIsNeverWrittenBack) {
    const std::vector<std::string> misreported = files_of_misreported_size();
    for (const std::string& f : misreported) ASSERT_NE(std::filesystem::file_size(f), read_file(f).size()) << f;
    for (const std::string& f : misreported) {
        get(f, 0);
        EXPECT_EQ(slot_store_instance()->unreadable, 1) << f;
        put(tmp / "whole.txt", 0, "x");
        EXPECT_EQ(slot_store_instance()->unreadable, 0) << f;
    }
}

// The repository's build file: lines of many lengths, blank ones among them.
TEST_F(Slots, ALineFileNoOneHereWrote) {
    const char* f = TARMINO_SOURCE_DIR "/CMakeLists.txt";
    std::ifstream in(f);
    int n = 0;
    for (std::string line; std::getline(in, line) && n < 256; ++n) {
        while (!line.empty() && static_cast<unsigned char>(line.back()) < 32) line.pop_back();
        EXPECT_EQ(get(f, n), line.empty() ? "NO_DATA" : line) << n;
    }
    EXPECT_EQ(slot_store_instance()->highest, n - 1);
}

// A line break would write extra lines and move every later slot.
TEST_F(Slots, TextsHoldingALineBreakAreRefused) {
    const std::string path = tmp / "names.txt";
    write_file(path, "a\nb\nc\n");
    for (const char* bad : {"x\ny", "x\r\ny", "x\r", "\n", "x\n\n\n"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        RtString v = text(bad);
        EXPECT_EQ(slot_store_put(path.c_str(), 0, &v), 7.0);
        EXPECT_EQ(last_error_code, 7);
        EXPECT_EQ(get(path, 0), "a");
    }
    put(path, 3, "d");
    put(tmp / "other.txt", 0, "x");  // writes names.txt back
    EXPECT_EQ(read_file(path), "a\r\nb\r\nc\r\nd\r\n");
}

// A file that is never written back takes a put only into memory: the put
// says so, as a put that reaches the file does not.
TEST_F(Slots, APutThatWillNotReachTheFileReportsIt) {
    write_file(tmp / "long.txt", std::string(1024, 'L') + "\nsecond\n");
    ASSERT_TRUE(platform_fifo_create((tmp / "held.txt").c_str()));
    for (const std::string& name : {tmp / "long.txt", tmp / "held.txt"}) {
        SCOPED_TRACE(name);
        RtString v = text("two");
        EXPECT_EQ(slot_store_put(name.c_str(), 1, &v), 3.0);
        EXPECT_EQ(last_error_code, 3);
        EXPECT_EQ(get(name, 1), "two");  // kept for this run
        forget();
    }
    // A missing file is made at write-back: that put succeeds.
    RtString v = text("one");
    EXPECT_EQ(slot_store_put((tmp / "new.txt").c_str(), 0, &v), 0.0);
    put(tmp / "other.txt", 0, "x");
    EXPECT_EQ(read_file(tmp / "new.txt"), "one\r\n");
}

namespace {

// What a get answers for a slot holding `text`.
std::string as_read(const std::string& text) { return text.empty() ? "NO_DATA" : text; }

// Whether the loader reads a text back as it was from the one line the writer makes of it:
// written by hand and loaded through the store on a file of its own, apart from the put. The line
// is the file's second, as most are: what the writer does for a first line that would lose a
// byte-order mark to the loader is its own rule, checked by the reads after each write-back.
// A store of its own reads it, so the process-wide one keeps its file loaded between puts; a get
// would answer the line without its trailing control bytes.
bool loader_reads_back(const TempFolder& tmp, const std::string& text) {
    const std::string probe = tmp / "probe.txt";
    write_file(probe, "first\r\n" + text + "\r\n");
    static SlotStore* const store = [] {  // one for every probe: a slot store is 256 KB
        auto* s = new SlotStore;
        s->file_name[0] = '\0';
        s->dirty = 0;
        return s;
    }();
    store->open(nullptr);
    store->open(probe.c_str());
    std::string line = store->lines[1];
    while (!line.empty() && static_cast<unsigned char>(line.back()) < 32) line.pop_back();
    return !store->unreadable && as_read(line) == as_read(text);
}

}  // namespace

// Asserts that the file reads as the model: a get loads it, then every slot holds its text
// exactly, compared in place (a get's answer is that text, or "NO_DATA" for none, as the table
// tests show): a get per slot after every put was most of the test's time under the sanitizers.
#define ASSERT_SLOTS_ARE(path, model)                                                                \
    ASSERT_EQ(get(path, 0), as_read(model[0]));                                                      \
    for (int32_t n = 0; n < SLOT_COUNT; ++n)                                                         \
        if (model[n] != slot_store_instance()->lines[n]) {                                           \
            ASSERT_EQ(get(path, n), as_read(model[n])) << n;                                         \
            ASSERT_EQ(slot_store_instance()->lines[n], model[n]) << n;                               \
        }

// Random puts over every byte: each put the store takes reads back identical from a fresh load
// after the write-back, and the store refuses exactly the puts the loader would read back
// otherwise, changing neither the store nor the file.
TEST_F(Slots, EveryPutTakenReadsBackAndEveryPutRefusedChangesNothing) {
    const uint32_t seed = 20261213;
    const int puts = 3000;
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomTexts rnd(seed);
    const std::unique_ptr<TempFolder> folder = temp_folder_in_memory();
    const std::string path = *folder / "round.txt";
    std::vector<std::string> model(SLOT_COUNT);
    int highest = 0, taken = 0, refused = 0;
    SlotStore* store = slot_store_instance();
    RandomTexts shapes(seed + 1), marks(seed + 2);  // apart, so the puts are the same without them
    int editor_saves = 0;
    std::string editor_file;                        // the file as an editor last saved it
    for (int i = 0; i < puts; ++i) {
        const uint32_t slot = rnd.one_in(50) ? 256 + rnd.below(1000) : rnd.one_in(10) ? rnd.below(256) : rnd.below(24);
        std::string value = rnd.one_in(8) ? "" : rnd.text(1023);
        if (marks.one_in(20)) value.insert(0, "\xEF\xBB\xBF");  // what the loader skips at a file's start
        SCOPED_TRACE("put " + std::to_string(i) + ": slot " + std::to_string(slot) + " " +
                     testing::PrintToString(value));
        const bool expected = slot < SLOT_COUNT && loader_reads_back(*folder, value);
        // What a refused put must leave as it was.
        const std::string file_before = expected ? "" : read_file(path);
        RtString v = text(value);
        RtString out;
        slot_store_get(path.c_str(), 0, &out);  // the store holds the file, as it was
        std::vector<std::string> before;
        if (!expected)
            for (const auto& line : store->lines) before.emplace_back(line);
        const int32_t highest_before = store->highest;
        const double result = slot_store_put(path.c_str(), slot, &v);
        if (expected) {
            ASSERT_EQ(result, 0.0);
            ++taken;
            model[slot] = value;
            highest = std::max(highest, static_cast<int>(slot));
        } else {
            ASSERT_EQ(result, 7.0);
            ASSERT_EQ(last_error_code, 7);
            ++refused;
            for (int32_t n = 0; n < SLOT_COUNT; ++n) ASSERT_EQ(store->lines[n], before[n]) << n;
            ASSERT_EQ(store->highest, highest_before);
            ASSERT_EQ(store->dirty, 0);
        }
        store->open(nullptr);  // writes the file back when the put changed it
        if (!expected) {
            ASSERT_EQ(read_file(path), file_before);
        }
        ASSERT_SLOTS_ARE(path, model);
        ASSERT_EQ(store->unreadable, 0);
        ASSERT_EQ(store->highest, highest);
        // Now and then an editor saves the file again in a shape of its own: it loads as the
        // store's file did (blank lines added at the end are empty slots, or past the last one),
        // and the next put starts from it.
        if (std::filesystem::exists(path) && shapes.one_in(6) && read_file(path) != editor_file) {
            const EditorShape shape = random_editor_shape(shapes, false);
            SCOPED_TRACE("saved by an editor: " + shape.describe());
            editor_file = editor_saved(read_file(path), shape);
            ++editor_saves;
            write_file(path, editor_file);
            highest = std::min(highest + shape.blank_lines_after, SLOT_COUNT - 1);
            store->open(nullptr);
            ASSERT_SLOTS_ARE(path, model);
            ASSERT_EQ(store->unreadable, 0);
            ASSERT_EQ(store->highest, highest);
        }
    }
    std::printf("%d puts taken, %d refused, %d files saved by an editor\n", taken, refused, editor_saves);
    EXPECT_GT(taken, puts / 5);
    EXPECT_GT(refused, puts / 5);
}

// A NUL ends the text of its slot as loaded, so writing the file back would lose the rest of the
// line: a file holding one is never replaced, and the error log says why, naming it.
TEST_F(Slots, AFileHoldingANulIsNeverWrittenBack) {
    PrivateTmpdir log_folder;
    const std::string path = tmp / "nul.txt";
    for (const std::string& bytes : {std::string("a\0b", 3), std::string("100\r\nA\0lice\r\n42\r\n", 17)}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        std::filesystem::remove(log_folder.path() / "ErrorLog.txt");
        write_file(path, bytes);
        EXPECT_EQ(get(path, 0), bytes.substr(0, bytes.find_first_of(std::string("\r\0", 2))));
        EXPECT_EQ(slot_store_instance()->unreadable, 1);
        RtString v = text("c");
        EXPECT_EQ(slot_store_put(path.c_str(), 1, &v), 3.0);  // kept in memory only
        slot_store_instance()->open(nullptr);
        EXPECT_EQ(read_file(path), bytes);
        EXPECT_EQ(log_folder.log(),
                  "slot file exists but could not be read whole; changes not written: " + path + "\n");
    }
}

// A write-back that fails keeps the old file whole and leaves one line in the error log naming
// the file; the program is not told.
TEST_F(Slots, AFailedWriteBackKeepsTheOldFileAndLeavesOneLogLine) {
    PrivateTmpdir log_folder;
    const std::filesystem::path folder = tmp.path() / "read-only";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "save.txt").string();
    write_file(path, "old\n");
    put(path, 0, "new");
    // Neither the folder nor the file may be written: a writable file in a read-only folder is
    // written in place.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        // Root writes past folder permissions unless it gives that up.
        WithoutPermissionOverride as_any_user;
        ASSERT_TRUE(as_any_user.lowered());
        slot_store_instance()->open(nullptr);
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "save.txt");
    EXPECT_EQ(log_folder.log(), "slot file could not be written back; changes not written: " + path + "\n");
}

// A name too long for the store to hold leaves it with no file: a put there would never reach
// one, so it says so and keeps nothing.
TEST_F(Slots, APutToANameTooLongToHoldKeepsNothing) {
    const std::string name = tmp / std::string(1100, 'n');
    RtString v = text("score");
    EXPECT_EQ(slot_store_put(name.c_str(), 0, &v), 3.0);
    EXPECT_EQ(last_error_code, 3);
    EXPECT_EQ(slot_store_instance()->dirty, 0);
    EXPECT_STREQ(slot_store_instance()->lines[0], "");
}

// File and folder commands on a temporary folder: sizes, times, copies
// (including onto itself and into a memory name), wildcard patterns and the
// sorted listing of a folder.
#include "files/file_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/error.h"
#include "tests/support/file_bytes.h"
#include "tests/support/in_folder.h"
#include "tests/support/memory_file.h"
#include "tests/support/rt_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs the test body in another current folder and comes back.

}  // namespace

TEST(FileCommands, SizeOfFilesBlocksAndWhatIsNoFile) {
    TempFolder tmp;
    write_file(tmp / "ten.bin", "0123456789");
    RtString p = text(tmp / "ten.bin");
    EXPECT_EQ(file_size(&p), 10);
    EXPECT_EQ(last_error_code, 0);
    MemoryBlock* b = block_of(std::string(1234, 'b'));
    RtString mem = text(name_of(b));
    EXPECT_EQ(file_size(&mem), 1234);
    memory_block_release(b);
    // The second name is the temporary folder itself with a trailing slash: a folder has no size
    // here. Both give 0, which an empty file would give as well, so the caller needs
    // last_error_code to tell them apart.
    for (const std::string& bad : {tmp / "missing", tmp / ""}) {
        RtString q = text(bad);
        EXPECT_EQ(file_size(&q), 0) << bad;
        EXPECT_EQ(last_error_code, 3) << bad;
    }
}

TEST(FileCommands, TimeOfLastWriteInLocalTime) {
    TempFolder tmp;
    write_file(tmp / "f.txt", "x");
    {
        // The result is in local time, so the zone is fixed for this block. tzset makes the C
        // library read TZ again, and it is called once more after the block, when the variable has
        // been restored.
        ScopedEnv tz("TZ", "UTC");
        tzset();
        // 2015-03-03 14:05:09 UTC.
        auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1425391509}});
        std::filesystem::last_write_time(tmp / "f.txt", when);
        RtString p = text(tmp / "f.txt");
        RtString t = file_get_time(&p);
        EXPECT_STREQ(t.data, "2015-03-03 14:05:09");
        // Past 2038 too: the count is 64-bit.
        std::filesystem::last_write_time(
            tmp / "f.txt", std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{4102444800}}));
        t = file_get_time(&p);
        EXPECT_STREQ(t.data, "2100-01-01 00:00:00");
    }
    tzset();
    for (const std::string& bad : {tmp / "missing", std::string("mem://       1.   1234")}) {
        RtString q = text(bad);
        EXPECT_EQ(file_get_time(&q).length, 0u);
        EXPECT_EQ(last_error_code, 3);
    }
}

TEST(FileCommands, CopyInPiecesAndRefuseWhatWouldLoseData) {
    TempFolder tmp;
    std::string big(10000, '\0');
    // Multiplying by 7 runs through all 256 byte values, zeros included, before repeating. A copy
    // that stopped at a NUL or shifted a piece by a few bytes would differ.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    write_file(tmp / "src.bin", big);
    RtString src = text(tmp / "src.bin"), dst = text(tmp / "dst.bin");
    file_copy(&src, &dst);
    EXPECT_EQ(last_error_code, 0);
    EXPECT_EQ(read_file(tmp / "dst.bin"), big);
    // Onto itself, also by another spelling of the name: nothing touched.
    for (const std::string& self : {tmp / "src.bin", tmp / "./src.bin"}) {
        RtString same = text(self);
        file_copy(&src, &same);
        EXPECT_EQ(last_error_code, 3);
        // Opening the destination for writing first would empty the source, so the match has to be
        // noticed before that, whatever the spelling.
        EXPECT_EQ(read_file(tmp / "src.bin"), big);
    }
    // Into a memory name: refused, nothing made.
    MemoryBlock* b = block_of("blk");
    RtString mem = text(name_of(b));
    file_copy(&src, &mem);
    EXPECT_EQ(last_error_code, 3);
    // From a memory block onto disk.
    RtString from_mem = text(tmp / "from_mem.bin");
    // Only the destination is barred from being a memory name; a live block is a valid source.
    file_copy(&mem, &from_mem);
    EXPECT_EQ(read_file(tmp / "from_mem.bin"), "blk");
    memory_block_release(b);
    // A missing source leaves the destination alone.
    RtString missing = text(tmp / "missing");
    file_copy(&missing, &dst);
    EXPECT_EQ(last_error_code, 3);
    // The destination still holds the first copy, so the missing source was detected before the
    // destination was opened for writing.
    EXPECT_EQ(read_file(tmp / "dst.bin"), big);
}

TEST(FileCommands, DeleteCreateAndCurrentFolder) {
    TempFolder tmp;
    RtString sub = text(tmp / "sub");
    EXPECT_TRUE(dir_create(&sub));
    // A folder that already exists counts as a failure, so false doesn't mean that the folder is
    // absent.
    EXPECT_FALSE(dir_create(&sub));
    EXPECT_TRUE(path_is_dir(&sub));
    EXPECT_FALSE(path_is_file(&sub));
    RtString nested = text(tmp / "a/b");
    EXPECT_FALSE(dir_create(&nested));  // only the last folder is made
    write_file(tmp / "sub/f.txt", "x");
    // A backslash is accepted as a separator here, and the delete below uses the same spelling.
    RtString f = text(tmp / "sub\\f.txt");
    EXPECT_TRUE(path_is_file(&f));
    path_delete(&sub);  // not empty: stays
    EXPECT_TRUE(path_is_dir(&sub));
    path_delete(&f);
    EXPECT_FALSE(path_is_file(&f));
    path_delete(&sub);
    EXPECT_FALSE(path_is_dir(&sub));

    // The current folder belongs to the whole process. This object is declared after tmp and so
    // destroyed before it, which restores the old folder before the temporary one goes.
    InFolder here(tmp.path());
    RtString slashed = text(tmp / "");
    std::filesystem::create_directory(tmp / "Games");
    RtString games = text(tmp / "Games");
    EXPECT_EQ(current_dir_set(&games), 1.0);
    EXPECT_EQ(std::string(games.data).find('/'), std::string::npos);  // the caller's text now uses "\"
    RtString now = current_dir_get();
    // The expected path is canonical because the system reports the current folder with symbolic
    // links resolved. The result ends with a slash and uses forward slashes, unlike the caller's
    // rewritten text.
    EXPECT_EQ(std::string(now.data), std::filesystem::canonical(tmp / "Games").string() + "/");
    RtString nowhere = text(tmp / "nowhere");
    EXPECT_EQ(current_dir_set(&nowhere), 0.0);
    EXPECT_EQ(last_error_code, 3);
    RtString mixed = text("a\\b\\c");
    path_to_forward_slashes(&mixed);
    EXPECT_STREQ(mixed.data, "a/b/c");
}

// Matching ignores case, and a star must be able to grow after a failed attempt: for "a*b" and
// "acb.b" it first stops before the inner b, then has to extend to the last one. "*.*" also
// accepts a name without a dot, while "?" needs exactly one character.
TEST(FileCommands, WildcardPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.png", "ship.png", true},     {"*.png", "SHIP.PNG", true},  {"*.png", "ship.png.bak", false},
        {"a?c", "abc", true},            {"a?c", "a.c", false},        {"*", "anything.at.all", true},
        {"*.*", "no_dot", true},         {"*.", "a.", true},           {"s*p*.png", "ship.png", true},
        {"*p.png", "pp.png", true},      {"a*b", "acb.b", true},       {"a*b", "ab.c", false},
        {"?", "", false},                {"", "", true},               {"abc", "ab", false},
        {"*a*", "banana", true},         {"ship.png", "Ship.Png", true},
    };
    for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileCommands, ListingPutsFoldersFirstThenMatchingFilesSortedWithoutCase) {
    TempFolder tmp;
    for (const char* d : {"b", "A"}) std::filesystem::create_directory(tmp / d);
    for (const char* f : {"x.png", "Y.PNG", "z.txt", "y.png"}) write_file(tmp / f, "");
    InFolder here(tmp.path());
    RtArray<RtString> out;
    RtString pattern = text("*.png");
    // The result packs two counts: folders times 65536 plus files. Here that is ".", "..", "A" and
    // "b", then three files, or 262147. The pattern filters files only, as no folder matches
    // "*.png".
    EXPECT_EQ(dir_list(&pattern, &out), 4 * 65536.0 + 3);
    std::vector<std::string> names;
    for (int32_t i = 0; i < out.count; ++i) names.push_back(out.at(i).data);
    // Y.PNG and y.png are equal without case, so their exact bytes decide, and the capital comes
    // first.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A", "b", "x.png", "Y.PNG", "y.png"}));
    RtString a = text("abc"), b = text("ABD");
    EXPECT_LT(dir_list_compare_names(&a, &b), 0);
    RtString c = text("ABC");
    EXPECT_EQ(dir_list_compare_names(&a, &c), 0);
}

// The repository's own top folder: folders and files of names in both cases and with dots.
TEST(FileCommands, ListingMatchesAFolderNoOneHereMade) {
    const std::filesystem::path folder = TARMINO_SOURCE_DIR;
    // The two dot entries are added by hand because directory_iterator leaves them out, while
    // dir_list reports them.
    std::vector<std::string> folders = {".", ".."}, files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        (e.is_directory() ? folders : files).push_back(e.path().filename().string());
    // Names that differ only in case compare as 0, so the exact bytes break the tie; without that,
    // std::sort could leave such names in either order and the comparison below would be
    // unreliable.
    auto by_case = [](const std::string& x, const std::string& y) {
        RtString a(x.c_str()), b(y.c_str());
        double r = dir_list_compare_names(&a, &b);
        return r != 0 ? r < 0 : x < y;
    };
    std::sort(folders.begin(), folders.end(), by_case);
    std::sort(files.begin(), files.end(), by_case);
    InFolder here(folder);
    RtArray<RtString> out;
    RtString all = text("*");
    EXPECT_EQ(dir_list(&all, &out), folders.size() * 65536.0 + files.size());
    std::vector<std::string> names;
    for (int32_t i = 0; i < out.count; ++i) names.push_back(out.at(i).data);
    // Files follow the folders, each group sorted by itself, to match the order dir_list gives.
    folders.insert(folders.end(), files.begin(), files.end());
    EXPECT_EQ(names, folders);
}

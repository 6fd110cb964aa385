// Publishing a small file whole, reading small files, making folders with
// their parents, and the kernel's random bytes.
#include "platform/machine_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Each test holds its own Folder on the stack, so the files go even when an ASSERT returns early;
// the random number keeps runs side by side apart.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("tarmino_machine_info_" + std::to_string(std::random_device{}()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};
// A file that cannot be opened gives "", the same as an empty one.
std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
size_t entries(const fs::path& p) { return static_cast<size_t>(std::distance(fs::directory_iterator(p), fs::directory_iterator())); }
}  // namespace

TEST(FilePublish, FirstWriterWinsUnlessReplacingAndNoTemporaryStays) {
    Folder f;
    const std::string file = (f.path / "id").string();
    EXPECT_EQ(platform_file_publish(file, "first", false), PublishResult::Written);
    EXPECT_EQ(platform_file_publish(file, "second", false), PublishResult::LostRace);
    EXPECT_EQ(text_of(file), "first");
    EXPECT_EQ(platform_file_publish(file, "third", true), PublishResult::Written);
    EXPECT_EQ(text_of(file), "third");
    // Only "id" may be left: a temporary beside it would make this 2.
    EXPECT_EQ(entries(f.path), 1u);
    // Missing parents are not made for the caller; the count after this would show a new "no"
    // folder.
    EXPECT_EQ(platform_file_publish((f.path / "no/such/folder/id").string(), "x", false), PublishResult::Failed);
    EXPECT_EQ(entries(f.path), 1u);
}

TEST(SmallFileRead, RefusesFoldersMissingFilesAndFilesOverTheLimit) {
    Folder f;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(f.path / "small") << "12345";
    std::string out = "stale";
    EXPECT_TRUE(platform_small_file_read((f.path / "small").string(), 5, out));
    EXPECT_EQ(out, "12345");
    // The limit is inclusive: five bytes pass at 5, but at 4 the read is refused whole, not cut to
    // "1234", and out is emptied.
    EXPECT_FALSE(platform_small_file_read((f.path / "small").string(), 4, out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(platform_small_file_read(f.path.string(), 100, out));
    EXPECT_FALSE(platform_small_file_read((f.path / "missing").string(), 100, out));
}

TEST(DirCreateParents, MakesEveryLevelPrivateAndFailsBelowAFile) {
    Folder f;
    const fs::path deep = f.path / "a/b/c";
    EXPECT_TRUE(platform_dir_create_parents(deep.string(), 0700));
    EXPECT_TRUE(platform_dir_create_parents(deep.string(), 0700));  // already there
    for (const fs::path& p : {f.path / "a", f.path / "a/b", deep}) {
        struct stat st;
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
    std::ofstream(f.path / "file") << "x";
    EXPECT_FALSE(platform_dir_create_parents((f.path / "file/below").string(), 0700));
}

TEST(RandomBytes, FillTheBuffer) {
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(platform_random_bytes(a, sizeof a));
    ASSERT_TRUE(platform_random_bytes(b, sizeof b));
    // Both buffers start zeroed, so a call that returned true without writing would leave them
    // equal. The explicit length keeps zero bytes from ending the strings early.
    EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32), std::string(reinterpret_cast<char*>(b), 32));
}

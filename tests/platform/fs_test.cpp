// File services a save stands on: where a name's links lead, and temporaries whose lock tells
// a live writer's from one a killed writer left.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/in_folder.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

// Links are followed at the end of the name only, a relative one from its own folder, to a
// name that is no link (it may be missing: a dangling link names the file to create).
TEST(Fs, ALinksTargetIsReadFromTheLinksFolder) {
    TempFolder tmp;
    InFolder here(tmp.path());
    fs::create_directories("d/sub");
    write_file("d/sub/file", "");
    fs::create_symlink("sub/file", "d/relative");
    fs::create_symlink(tmp / "d/sub/file", "d/absolute");
    fs::create_symlink("relative", "d/chain");
    fs::create_symlink("sub/missing", "d/dangling");
    fs::create_symlink("d/sub/file", "bare");
    fs::create_symlink("loop-b", "loop-a");
    fs::create_symlink("loop-a", "loop-b");
    struct Case {
        const char* name;
        std::string target;  // "" when refused
    } cases[] = {
        {"d/sub/file", "d/sub/file"}, {"d/none", "d/none"},      {"d/relative", "d/sub/file"},
        {"d/absolute", tmp / "d/sub/file"}, {"d/chain", "d/sub/file"}, {"d\\chain", "d/sub/file"},
        {"d/dangling", "d/sub/missing"}, {"bare", "d/sub/file"}, {"loop-a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[PLATFORM_PATH_MAX];
        EXPECT_EQ(platform_link_target_get(c.name, out), !c.target.empty());
        EXPECT_EQ(std::string(out), c.target);
    }
}

// A temporary is locked from its making until its descriptor closes: a save cleaning up
// removes it only then, whether it was made named or anonymous and named later.
TEST(Fs, ATemporaryIsRemovedAsStaleOnlyOnceItsWriterLetsGo) {
    TempFolder tmp;
    for (const bool anonymous : {false, true}) {
        SCOPED_TRACE(anonymous ? "anonymous" : "named");
        char name[PLATFORM_PATH_MAX];
        int fd = -1;
        if (anonymous) {
            fd = platform_file_create_anonymous(tmp.str().c_str());
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(fs::is_empty(tmp.path()));
            ASSERT_TRUE(platform_file_link_unique(fd, (tmp / "f.new-").c_str(), name, sizeof name));
        } else {
            fd = platform_file_create_unique((tmp / "f.new-").c_str(), name, sizeof name);
            ASSERT_GE(fd, 0);
        }
        EXPECT_TRUE(fs::exists(name));
        EXPECT_FALSE(platform_file_remove_unlocked(name));
        const int kept = platform_file_duplicate(fd);
        platform_file_close(fd);
        EXPECT_FALSE(platform_file_remove_unlocked(name)) << "a duplicate holds the lock too";
        platform_file_close(kept);
        EXPECT_TRUE(platform_file_remove_unlocked(name));
        EXPECT_FALSE(fs::exists(name));
    }
}

// File services a save stands on: where a name's links lead, and temporaries whose lock tells
// a live writer's from one a killed writer left.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

// In a sticky folder anyone may write, a link is followed only when it is the follower's own or
// the folder owner's, as kernels that protect such links rule, whether this one does or not; a
// link refused so says so. Elsewhere any link is followed.
TEST(Fs, ALinkInAStickySharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    const uid_t me = geteuid(), other = me == 65534 ? 65533 : 65534;
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner, link_owner;
        bool followed;
    } cases[] = {
        {"own link, shared folder", 01777, me, me, true},
        {"another user's link, shared folder", 01777, me, other, false},
        {"the folder owner's link, shared folder", 01777, other, other, true},
        {"another user's link, folder not sticky", 0777, me, other, true},
        {"another user's link, sticky folder others may not write", 01775, me, other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        write_file(tmp / "target", "");
        fs::create_directory(tmp / "shared");
        fs::create_symlink("../target", tmp / "shared/link");
        if ((c.folder_owner != me || c.link_owner != me) &&
            (chown((tmp / "shared").c_str(), c.folder_owner, c.folder_owner) != 0 ||
             lchown((tmp / "shared/link").c_str(), c.link_owner, c.link_owner) != 0)) {
            std::printf("%s: skipped, only root can give a file to another user\n", c.what);
            continue;
        }
        ASSERT_EQ(chmod((tmp / "shared").c_str(), c.folder_mode), 0);
        char out[PLATFORM_PATH_MAX];
        bool refused = !c.followed;
        EXPECT_EQ(platform_link_target_get((tmp / "shared/link").c_str(), out, &refused), c.followed);
        EXPECT_EQ(refused, !c.followed);
        EXPECT_EQ(std::string(out), c.followed ? tmp / "shared/../target" : "");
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

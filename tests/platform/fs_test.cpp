// File services a save stands on: where a name's links lead, and temporaries whose lock tells
// a live writer's from one a killed writer left.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// In a folder another user may write (its group or anyone, sticky or not), a link is followed
// only when it is the follower's own or the folder owner's, whether it ends the name or stands
// for one of its folders; a link refused so says so. Where only the folder's owner may write,
// any link is followed.
TEST(Fs, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    const uid_t me = geteuid(), other = me == 65534 ? 65533 : 65534;
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner, link_owner;
        bool followed;
    } cases[] = {
        {"own link, sticky folder anyone writes", 01777, me, me, true},
        {"another user's link, sticky folder anyone writes", 01777, me, other, false},
        {"the folder owner's link, sticky folder anyone writes", 01777, other, other, true},
        {"another user's link, folder anyone writes", 0777, me, other, false},
        {"another user's link, folder its group writes", 0775, me, other, false},
        {"another user's link, sticky folder its group writes", 01770, me, other, false},
        {"the folder owner's link, folder its group writes", 0775, other, other, true},
        {"own link, folder another user owns and its group writes", 0775, other, me, true},
        {"another user's link, folder only its owner writes", 0755, me, other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        write_file(tmp / "target", "");
        fs::create_directory(tmp / "targets");
        fs::create_directory(tmp / "shared");
        fs::create_symlink("../target", tmp / "shared/link");
        fs::create_symlink("../targets", tmp / "shared/folder");
        if ((c.folder_owner != me || c.link_owner != me) &&
            (chown((tmp / "shared").c_str(), c.folder_owner, c.folder_owner) != 0 ||
             lchown((tmp / "shared/link").c_str(), c.link_owner, c.link_owner) != 0 ||
             lchown((tmp / "shared/folder").c_str(), c.link_owner, c.link_owner) != 0)) {
            std::printf("%s: skipped, only root can give a file to another user\n", c.what);
            continue;
        }
        ASSERT_EQ(chmod((tmp / "shared").c_str(), c.folder_mode), 0);
        // The name ends in the link, or runs through it to a file beyond.
        for (const auto& [name, target] : {std::pair{tmp / "shared/link", tmp / "shared/../target"},
                                           {tmp / "shared/folder/f", tmp / "shared/folder/f"}}) {
            SCOPED_TRACE(name);
            char out[PLATFORM_PATH_MAX];
            bool refused = !c.followed;
            EXPECT_EQ(platform_link_target_get(name.c_str(), out, &refused), c.followed);
            EXPECT_EQ(refused, !c.followed);
            EXPECT_EQ(std::string(out), c.followed ? target : "");
        }
    }
}

// The same rule over a seeded draw of folder modes and owners, each judged against the rule as
// stated, for a link that ends the name and one that stands for a folder of it (as root, who can
// give files away; else the saver's own links only).
TEST(Fs, TheLinkRuleHoldsOverDrawnFoldersAndOwners) {
    const uid_t me = geteuid(), others[] = {me == 65534 ? 65533u : 65534u, 65532};
    std::mt19937 draw(51);
    TempFolder tmp;
    write_file(tmp / "target", "");
    int refused_count = 0, judged = 0;
    for (int i = 0; i < 300; ++i) {
        const mode_t mode = 0700 | (draw() & 07077);  // the owner may always enter to make the link
        const uid_t folder_owner = draw() % 3 ? others[draw() % 2] : me, link_owner = draw() % 3 ? others[draw() % 2] : me;
        const fs::path folder = tmp.path() / ("d" + std::to_string(i));
        fs::create_directory(folder);
        fs::create_symlink("../target", folder / "link");
        fs::create_symlink("..", folder / "up");
        if ((folder_owner != me || link_owner != me) &&
            (chown(folder.c_str(), folder_owner, folder_owner) != 0 ||
             lchown((folder / "link").c_str(), link_owner, link_owner) != 0 ||
             lchown((folder / "up").c_str(), link_owner, link_owner) != 0))
            continue;
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        const bool shared = mode & (S_IWGRP | S_IWOTH);
        const bool followed = !shared || link_owner == me || link_owner == folder_owner;
        char out[PLATFORM_PATH_MAX];
        bool refused = false;
        EXPECT_EQ(platform_link_target_get((folder / "link").c_str(), out, &refused), followed)
            << std::oct << mode << std::dec << " folder " << folder_owner << " link " << link_owner;
        EXPECT_EQ(refused, !followed);
        // The same link standing for a folder of the name.
        EXPECT_EQ(platform_link_target_get((folder / "up/target").c_str(), out, &refused), followed)
            << std::oct << mode << std::dec << " folder " << folder_owner << " link " << link_owner;
        EXPECT_EQ(refused, !followed);
        refused_count += !followed;
        ++judged;
    }
    std::printf("links judged: %d, refused: %d\n", judged, refused_count);
    EXPECT_GT(judged, 0);
}

// Every name a draw gives checks against its prefix; of names a person or another program
// chose with the same look, about one in 62 * 62 does (the seeded draw of look-alikes).
TEST(Fs, DrawnNamesCheckAndLookAlikesSeldomDo) {
    TempFolder tmp;
    for (int i = 0; i < 300; ++i) {
        char name[PLATFORM_PATH_MAX];
        const int fd = platform_file_create_unique((tmp / "game.ini.new-").c_str(), name, sizeof name);
        ASSERT_GE(fd, 0);
        platform_file_close(fd);
        const std::string base = fs::path(name).filename();
        ASSERT_TRUE(platform_name_is_drawn("game.ini.new-", base.c_str())) << base;
    }
    std::mt19937 draw(51);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int tries = 200000;
    int checked = 0;
    for (int i = 0; i < tries; ++i) {
        std::string name = "game.ini.new-";
        for (int k = 0; k < 8; ++k) name += letters[draw() % 62];
        checked += platform_name_is_drawn("game.ini.new-", name.c_str());
    }
    std::printf("look-alikes that check: %d of %d\n", checked, tries);
    EXPECT_LT(checked, tries / 1000);
    // Names of another length, letters outside the drawn ones, another prefix: none checks.
    for (const char* name : {"game.ini.new-backup", "game.ini.new-ABCDEFGHI", "game.ini.new-ABC_EFGH", "game.ini.old-ABCDEFGH"})
        EXPECT_FALSE(platform_name_is_drawn("game.ini.new-", name)) << name;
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

// A file opened to be written over is a regular file reached by its own name: a missing one is
// made, a link is not followed, and a pipe (even one a reader holds open) or a device is refused.
TEST(Fs, AFileIsOpenedToBeWrittenOverOnlyWhereItIsARegularFile) {
    TempFolder tmp;
    write_file(tmp / "file", "old");
    fs::create_symlink("file", tmp / "link");
    ASSERT_TRUE(platform_fifo_create((tmp / "pipe").c_str()));
    const int reader = open((tmp / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const bool device = mknod((tmp / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!device) std::printf("a device: skipped, only root can make one\n");
    const std::pair<const char*, bool> cases[] = {{"file", true}, {"missing", true}, {"link", false}, {"pipe", false},
                                                  {"device", false}};
    for (const auto& [name, opened] : cases) {
        SCOPED_TRACE(name);
        if (std::string(name) == "device" && !device) continue;
        const int fd = platform_file_open_over((tmp / name).c_str());
        EXPECT_EQ(fd >= 0, opened);
        platform_file_close(fd);
    }
    close(reader);
    EXPECT_EQ(read_file(tmp / "file"), "old");
    EXPECT_TRUE(fs::is_regular_file(tmp / "missing"));
}

// Saves in folders other users share, by users made for the test (setpriv runs each save as
// its user): the high-score layout a group of players shares, a folder anyone may write, and a
// folder whose default ACL names the users who may save. A link someone else planted there
// must never send a save to a file of the saver's (or make one), and a save must leave the
// users an ACL names their rights.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/store_shapes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

// The file's own namespace: a unity build compiles it with other test files.
namespace shared_folder_saves {

namespace fs = std::filesystem;

// The users and the group of the shapes: numbers only, no accounts needed.
constexpr uid_t ROOT = 0, MEMBER = 4251, PLAYER = 4252, OWNER = 4253, NAMED = 4254;
constexpr gid_t GAMES = 4250;

TEST_CHILD_ENTRY(save_as_a_user) {
    save_value(std::getenv("SAVE_KIND"), std::getenv("SAVE_NAME"), std::getenv("SAVE_VALUE"));
    return 0;
}

TEST_CHILD_ENTRY(start_as_a_user) { return 0; }

// A child run as `uid` (its own group too, and the games group for the players), its error log
// in a folder of that user's.
TestChildRun as_user(const std::string& entry, uid_t uid, const fs::path& logs) {
    TestChildRun run(entry, {{"TMPDIR", logs.string()}});
    if (uid != ROOT) {
        const std::string id = std::to_string(uid);
        const bool player = uid == MEMBER || uid == PLAYER;
        run.wrapper = {platform_program_find("setpriv", ""), "--reuid=" + id, "--regid=" + id,
                       player ? "--groups=" + std::to_string(GAMES) : std::string("--clear-groups")};
    }
    run.time_limit_s = 60;
    return run;
}

// A fresh folder every user may reach: TMPDIR may be a private 0700 folder, so the first of the
// machine's temporary folders whose every folder above lets others through takes it.
std::unique_ptr<TempFolder> folder_others_reach() {
    for (const fs::path& place : {fs::temp_directory_path(), fs::path("/tmp"), fs::path("/var/tmp"), fs::path("/dev/shm")}) {
        bool open = true;
        for (fs::path p = place; open; p = p.parent_path()) {
            struct stat st {};
            open = stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IXOTH);
            if (p == p.parent_path()) break;
        }
        if (!open) continue;
        ScopedEnv tmpdir("TMPDIR", place.c_str());
        auto folder = std::make_unique<TempFolder>("tarmino-shared-");
        if (!folder->path().empty() && chmod(folder->path().c_str(), 0755) == 0) return folder;
    }
    return nullptr;
}

void give(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
}

void make_folder(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
    fs::create_directories(path);
    give(path, uid, gid, mode);
}

void make_file(const fs::path& path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) {
    write_file(path, bytes);
    give(path, uid, gid, mode);
}

void make_link(const std::string& to, const fs::path& at, uid_t uid, gid_t gid) {
    fs::create_symlink(to, at);
    give(at, uid, gid, 0);
}

// Whether the ACL could be set (false on a file system that keeps none).
bool set_acl(const fs::path& path, const char* which, const std::string& acl) {
    return setxattr(path.c_str(), which, acl.data(), acl.size(), 0) == 0;
}

// The high-score layout: a folder "games" of root's that the games group writes, and a
// player's home folder holding a store file of the player's.
void high_scores(const fs::path& d, const std::string& old) {
    make_folder(d / "games", ROOT, GAMES, 0775);
    make_folder(d / "home/player", PLAYER, PLAYER, 0755);
    make_file(d / "home/player/profile", old, PLAYER, PLAYER, 0644);
}

// A folder of the owner's that a named user may write too, by an ACL that its new files take.
bool family_folder(const fs::path& d) {
    make_folder(d / "family", OWNER, OWNER, 0770);
    const std::string acl = acl_value({{0x01, 7}, {0x02, 7, NAMED}, {0x04, 5}, {0x10, 7}, {0x20, 0}});
    return set_acl(d / "family", "system.posix_acl_access", acl) &&
           set_acl(d / "family", "system.posix_acl_default", acl);
}

struct Save {
    uid_t uid;
    std::string name;  // relative to the shape's folder
    std::string value;
};

struct SharedShape {
    const char* what;
    // Lays the shape out as root; false where this file system cannot hold it (no ACLs).
    std::function<bool(const fs::path& dir, const std::string& old)> make;
    std::vector<Save> saves;
    std::string holds;  // the file that then holds each save's value; "" where each is refused
};

std::vector<SharedShape> shared_shapes() {
    return {
        {"high scores: a games member's link to a player's file",
         [](auto& d, auto& old) {
             high_scores(d, old);
             make_link("../home/player/profile", d / "games/scores", MEMBER, GAMES);
             return true;
         },
         {{PLAYER, "games/scores", "new"}}, ""},
        {"high scores: a games member's link to a player's file of two names",
         [](auto& d, auto& old) {
             high_scores(d, old);
             fs::create_hard_link(d / "home/player/profile", d / "home/player/profile2");
             make_link("../home/player/profile", d / "games/scores", MEMBER, GAMES);
             return true;
         },
         {{PLAYER, "games/scores", "new"}}, ""},
        {"high scores: a games member's link for a folder of the name",
         [](auto& d, auto& old) {
             high_scores(d, old);
             make_link("../home/player", d / "games/levels", MEMBER, GAMES);
             return true;
         },
         {{PLAYER, "games/levels/profile", "new"}}, ""},
        {"high scores: a games member's dangling link into a player's folder",
         [](auto& d, auto& old) {
             high_scores(d, old);
             make_link("../home/player/made", d / "games/scores", MEMBER, GAMES);
             return true;
         },
         {{PLAYER, "games/scores", "new"}}, ""},
        {"high scores: the scores file, saved by two players in turn",
         [](auto& d, auto& old) {
             high_scores(d, old);
             make_file(d / "games/scores", old, ROOT, GAMES, 0664);
             return true;
         },
         {{PLAYER, "games/scores", "one"}, {MEMBER, "games/scores", "two"}}, "games/scores"},
        {"high scores: the folder owner's link",
         [](auto& d, auto& old) {
             high_scores(d, old);
             make_file(d / "games/all", old, ROOT, GAMES, 0664);
             make_link("all", d / "games/scores", ROOT, GAMES);
             return true;
         },
         {{PLAYER, "games/scores", "new"}}, "games/all"},
        {"high scores: the player's own link",
         [](auto& d, auto& old) {
             high_scores(d, old);
             make_link("../home/player/profile", d / "games/mine", PLAYER, PLAYER);
             return true;
         },
         {{PLAYER, "games/mine", "new"}}, "home/player/profile"},
        {"a folder anyone writes: another user's link to root's 0600 file",
         [](auto& d, auto& old) {
             make_folder(d / "open", ROOT, ROOT, 0777);
             make_file(d / "secret", old, ROOT, ROOT, 0600);
             make_link("../secret", d / "open/f", MEMBER, MEMBER);
             return true;
         },
         {{ROOT, "open/f", "new"}}, ""},
        {"a folder anyone writes: another user's dangling link",
         [](auto& d, auto&) {
             make_folder(d / "open", ROOT, ROOT, 0777);
             make_link("../made", d / "open/f", MEMBER, MEMBER);
             return true;
         },
         {{ROOT, "open/f", "new"}}, ""},
        {"a default ACL: a named user saving after the owner, in turn",
         [](auto& d, auto& old) {
             if (!family_folder(d)) return false;
             write_file(d / "family/f", old);  // takes the folder's ACL
             EXPECT_EQ(chown((d / "family/f").c_str(), OWNER, OWNER), 0);
             return true;
         },
         {{OWNER, "family/f", "one"}, {NAMED, "family/f", "two"}, {OWNER, "family/f", "three"},
          {NAMED, "family/f", "four"}},
         "family/f"},
        {"a default ACL: the owner makes the file and saves it, a named user saves next",
         [](auto& d, auto&) { return family_folder(d); },
         {{OWNER, "family/new", "one"}, {OWNER, "family/new", "two"}, {NAMED, "family/new", "three"}}, "family/new"},
        {"an ACL the file has of its own: a named user saving after the owner",
         [](auto& d, auto& old) {
             make_folder(d / "family", OWNER, OWNER, 0770);
             make_file(d / "family/f", old, OWNER, OWNER, 0640);
             return set_acl(d / "family", "system.posix_acl_access",
                            acl_value({{0x01, 7}, {0x02, 7, NAMED}, {0x04, 0}, {0x10, 7}, {0x20, 0}})) &&
                    set_acl(d / "family/f", "system.posix_acl_access",
                            acl_value({{0x01, 6}, {0x02, 6, NAMED}, {0x04, 4}, {0x10, 6}, {0x20, 0}}));
         },
         {{OWNER, "family/f", "one"}, {NAMED, "family/f", "two"}}, "family/f"},
        {"a default ACL given after the file was made: the file keeps having none",
         [](auto& d, auto& old) {
             fs::create_directories(d / "family");
             make_file(d / "family/f", old, OWNER, OWNER, 0640);
             return family_folder(d);
         },
         {{OWNER, "family/f", "new"}}, "family/f"},
    };
}

// Each shape is laid out as root, saved by its users one after the other, and must then hold
// each save's value in the file the save was meant for, or, where a link someone else planted
// would send the save elsewhere, refuse it with a line. Nothing else in the folder changes: no
// byte of another file, no mode, owner, link or ACL, and no file is made but the one saved.
TEST(SharedFolderSaves, ALinkOthersPlantedIsRefusedAndAnAclKeepsItsUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make other users' files and save as them";
    if (platform_program_find("setpriv", "").empty()) GTEST_SKIP() << "no setpriv to run a save as another user";
    const auto base = folder_others_reach();
    if (!base) GTEST_SKIP() << "no temporary folder that other users may reach";
    // Root in a user namespace that maps no other user cannot give a file away.
    if (lchown(base->path().c_str(), MEMBER, GAMES) != 0 || lchown(base->path().c_str(), ROOT, ROOT) != 0)
        GTEST_SKIP() << "no other users to give files to here (a user namespace that maps none)";
    std::map<uid_t, fs::path> logs;
    for (const uid_t uid : {ROOT, MEMBER, PLAYER, OWNER, NAMED}) {
        logs[uid] = base->path() / ("logs-" + std::to_string(uid));
        make_folder(logs[uid], uid, uid, 0700);
    }
    const ChildOutcome probe = run_test_child(as_user("start_as_a_user", PLAYER, logs[PLAYER]), logs[ROOT]);
    if (probe.status != 0) GTEST_SKIP() << "this test program is where other users may not run it: " << probe.err;
    const mode_t before_mask = umask(022);
    int saves = 0;
    for (const std::string kind : {"ini", "slot"}) {
        for (const SharedShape& shape : shared_shapes()) {
            SCOPED_TRACE(kind + ": " + shape.what);
            const fs::path dir = base->path() / "shape";
            fs::remove_all(dir);
            make_folder(dir, ROOT, ROOT, 0755);
            if (!shape.make(dir, store_text(kind, "old"))) {
                std::printf("%s: %s: skipped, this file system keeps no ACLs\n", kind.c_str(), shape.what);
                continue;
            }
            const auto before = shape_of(dir, true, shape.holds);
            for (const Save& save : shape.saves) {
                SCOPED_TRACE(std::to_string(save.uid) + " saves " + save.value);
                TestChildRun run = as_user("save_as_a_user", save.uid, logs[save.uid]);
                run.env.insert(run.env.end(), {{"SAVE_KIND", kind}, {"SAVE_NAME", dir / save.name}, {"SAVE_VALUE", save.value}});
                const ChildOutcome saved = run_test_child(run, logs[ROOT]);
                ASSERT_EQ(saved.status, 0) << saved.err;
                ++saves;
                if (!shape.holds.empty()) {
                    EXPECT_EQ(read_value(kind, dir / save.name), save.value);
                }
            }
            std::string log;
            for (const auto& [uid, folder] : logs) {
                log += read_file(folder / "ErrorLog.txt");
                fs::remove(folder / "ErrorLog.txt");
            }
            const bool refused = shape.holds.empty();
            EXPECT_EQ(log.find("a link another user made in a shared folder is not followed; changes not written") !=
                          std::string::npos,
                      refused)
                << log;
            if (!refused) {
                EXPECT_EQ(log, "");
                EXPECT_EQ(read_value(kind, dir / shape.holds), shape.saves.back().value);
            }
            auto after = shape_of(dir, true, shape.holds);
            if (!refused && !before.count(shape.holds)) {
                EXPECT_TRUE(fs::is_regular_file(dir / shape.holds));
                after.erase(shape.holds);
            }
            EXPECT_EQ(after, before);
        }
    }
    umask(before_mask);
    std::printf("saves as other users: %d\n", saves);
}

// A replacement carries any ACL over byte for byte, over a seeded draw of ACLs: named users and
// groups (none to three of each), their rights, the owning group's and the mask, saved by the
// file's owner (any user may set ACLs on its own files). The mode the file shows stays too.
TEST(SharedFolderSaves, AReplacementKeepsDrawnAclsAsTheyWere) {
    std::mt19937 draw(57);
    PrivateTmpdir tmp;
    const fs::path path = tmp.path() / "f";
    write_file(path, "");
    const std::string probe = acl_value({{0x01, 6}, {0x02, 6, 4000}, {0x04, 4}, {0x10, 6}, {0x20, 0}});
    if (setxattr(path.c_str(), "system.posix_acl_access", probe.data(), probe.size(), 0) != 0) {
        GTEST_SKIP() << (errno == EOPNOTSUPP ? "this file system keeps no POSIX ACLs"
                                             : "no other users to name in an ACL here (a user namespace that maps none)");
    }
    int kept = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(fs::remove(path));
        write_file(path, store_text("ini", "old"));
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        std::vector<AclEntry> entries;
        auto named = [&](uint16_t tag) {
            std::set<uint32_t> ids;
            for (int n = static_cast<int>(draw() % 4); n > 0; --n) ids.insert(4000 + draw() % 100);
            for (const uint32_t id : ids) entries.push_back({tag, static_cast<uint16_t>(draw() % 8), id});
            return !ids.empty();
        };
        entries.push_back({0x01, static_cast<uint16_t>(6 | (draw() % 2))});  // the owner may always read and write
        bool any = named(0x02);
        entries.push_back({0x04, static_cast<uint16_t>(draw() % 8)});
        any = named(0x08) || any;
        if (any || draw() % 2) entries.push_back({0x10, static_cast<uint16_t>(draw() % 8)});
        entries.push_back({0x20, static_cast<uint16_t>(draw() % 8)});
        const std::string acl = acl_value(entries);
        ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << "draw " << i;
        struct stat before {}, after {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const std::string was = access_acl(path);
        save_value("ini", path, "new" + std::to_string(i));
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        SCOPED_TRACE("draw " + std::to_string(i));
        EXPECT_EQ(read_value("ini", path), "new" + std::to_string(i));
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(access_acl(path), was);
        kept += !was.empty();
    }
    EXPECT_EQ(tmp.log(), "");
    std::printf("drawn ACLs kept: %d (the rest as plain as a mode)\n", kept);
}

}  // namespace shared_folder_saves

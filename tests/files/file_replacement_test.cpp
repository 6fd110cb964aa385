// Replacing a file whole: a temporary of the writer's own, removed when the
// write fails; two programs writing back the same store file at once, which
// must leave exactly one writer's whole file; a save over every shape a
// player's file takes, which must change nothing but the text (or refuse a
// planted link); writers killed midway, which must leave nothing to clean;
// and a file written over in place on a full disk, which must stay as it was.
#include "files/file_replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/ini_store.h"
#include "files/slot_store.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_unlocked.h"
#include "tests/support/refused_calls.h"
#include "tests/support/rt_text.h"
#include "tests/support/store_shapes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"
#include "tests/support/without_permission_override.h"

namespace {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// One writer's store, filled with text of its own letter: an INI file of about 1 MB, or every
// slot of a slot file full. The two writers' files differ in every line and in length.
void fill_store(const std::string& kind, const std::string& path, char letter) {
    const size_t width = letter == 'a' ? 1000 : 900;
    RtString name = text(path);
    if (kind == "ini") {
        ini_open(&name);
        RtString section("data");
        for (int i = 0; i < 1000; ++i) {
            std::string k = "k";
            k += std::to_string(i);  // GCC 12 at -O3 warns, wrongly, on "k" + std::to_string(i)
            RtString key = text(k), value = text(std::string(width, letter));
            ini_put(&section, &key, &value);
        }
    } else {
        for (uint32_t slot = 0; slot < SLOT_COUNT; ++slot) {
            RtString value = text(std::string(width, letter));
            slot_store_put(path.c_str(), slot, &value);
        }
    }
}

void write_store_back(const std::string& kind) {
    if (kind == "ini") {
        RtString none("");
        ini_open(&none);
    } else {
        slot_store_instance()->open(nullptr);
    }
}

// A writer: fills its store, says so, waits for the go file, then writes the store back.
TEST_CHILD_ENTRY(store_writer) {
    const std::string kind = std::getenv("STORE_KIND"), path = std::getenv("STORE_FILE");
    const std::string go = std::getenv("STORE_GO");
    fill_store(kind, path, std::getenv("STORE_LETTER")[0]);
    std::printf("ready\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(go)) {
        if (std::chrono::steady_clock::now() > deadline) return 2;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    write_store_back(kind);
    return 0;
}

TestChildRun writer_run(const std::string& kind, const std::string& path, const std::string& go, char letter) {
    TestChildRun run("store_writer",
                     {{"STORE_KIND", kind}, {"STORE_FILE", path}, {"STORE_GO", go}, {"STORE_LETTER", {letter}}});
    run.time_limit_s = 120;
    return run;
}

}  // namespace

// A fresh store file for a round: none, or (written in place) an empty file with a second name.
void lay_store_file(const std::string& path, bool in_place) {
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".link");
    if (!in_place) return;
    write_file(path, "");
    std::filesystem::create_hard_link(path, path + ".link");
}

// Both writers are ready before either may start writing, so their write-backs overlap; each
// round must leave one writer's file, byte for byte, and no temporary. A file written in place
// (a hard link) is written by one writer after the other, and neither refuses its save.
TEST(FileReplacement, TwoProgramsWritingBackAtOnceLeaveOneWritersWholeFile) {
    const int rounds = 6;
    for (const std::string kind : {"ini", "slot"}) {
        for (const bool in_place : {false, true}) {
            SCOPED_TRACE(kind + (in_place ? " in place" : " replaced"));
            TempFolder tmp;
            const std::filesystem::path logs = tmp.path() / "logs", files = tmp.path() / "files";
            std::filesystem::create_directories(logs / "a");
            std::filesystem::create_directories(logs / "b");
            std::filesystem::create_directory(files);
            const std::string path = (files / "save").string(), go = (tmp.path() / "go").string();
            const std::vector<std::string> names = in_place ? std::vector<std::string>{"save", "save.link"}
                                                            : std::vector<std::string>{"save"};
            auto writer = [&](char letter) {
                TestChildRun run = writer_run(kind, path, go, letter);
                run.env.emplace_back("TMPDIR", (logs / std::string(1, letter)).string());
                return run;
            };
            // Each writer alone, for its whole file.
            write_file(go, "");
            std::string whole[2];
            for (int w = 0; w < 2; ++w) {
                lay_store_file(path, in_place);
                const ChildOutcome alone = run_test_child(writer("ab"[w]), logs / "a");
                ASSERT_EQ(alone.status, 0) << alone.err;
                whole[w] = read_file(path);
            }
            ASSERT_GT(whole[0].size(), kind == "ini" ? 1000000u : 250000u);
            ASSERT_NE(whole[0].size(), whole[1].size());
            int a_won = 0, b_won = 0;
            for (int round = 0; round < rounds; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                lay_store_file(path, in_place);
                std::filesystem::remove(go);
                TestChild a(writer('a'), logs / "a"), b(writer('b'), logs / "b");
                ASSERT_TRUE(a.await_output("ready")) << a.err();
                ASSERT_TRUE(b.await_output("ready")) << b.err();
                write_file(go, "");
                ASSERT_EQ(a.finish().status, 0);
                ASSERT_EQ(b.finish().status, 0);
                const std::string result = read_file(path);
                const bool is_a = result == whole[0], is_b = result == whole[1];
                ASSERT_TRUE(is_a || is_b) << "a mix of " << result.size() << " bytes";
                a_won += is_a;
                b_won += is_b;
                EXPECT_EQ(names_in(files), names);
            }
            for (const char* w : {"a", "b"}) EXPECT_EQ(read_file(logs / w / "ErrorLog.txt"), "") << w;
            std::printf("%s%s: a's file %d times, b's %d times\n", kind.c_str(), in_place ? " in place" : "", a_won,
                        b_won);
        }
    }
}

// A write-back that fails removes its temporary and keeps the old file; one that succeeds
// leaves only the new file. Each writer's temporary is its own, so a stale temporary of
// any name is never taken over.
TEST(FileReplacement, AFailedWriteRemovesItsTemporaryAndKeepsTheOldFile) {
    TempFolder tmp;
    const std::string path = tmp / "f.txt";
    write_file(path, "old");
    write_file(tmp / "f.txt.new", "stale");
    struct Case {
        const char* what;
        bool written;
        const char* after;
    } cases[] = {{"a write failed", false, "old"}, {"every write done", true, "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileReplacement r;
        ASSERT_TRUE(file_replacement_begin(&r, path.c_str()));
        // The temporary has no name while it is written.
        EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"f.txt", "f.txt.new"}));
        EXPECT_TRUE(r.out.write("new", 3));
        EXPECT_EQ(file_replacement_finish(&r, c.written), c.written);
        EXPECT_EQ(read_file(path), c.after);
        EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"f.txt", "f.txt.new"}));
        EXPECT_EQ(read_file(tmp / "f.txt.new"), "stale");
    }
    // No temporary can be made in a folder that does not exist, and a file the writer may not
    // write stays as it is, though its folder would take a temporary: nothing is written.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    for (const std::string& name : {tmp / "none/f.txt", path}) {
        SCOPED_TRACE(name);
        WithoutPermissionOverride as_any_user;
        ASSERT_TRUE(as_any_user.lowered());
        FileReplacement r;
        EXPECT_FALSE(file_replacement_begin(&r, name.c_str()));
        EXPECT_FALSE(file_replacement_finish(&r, true));
    }
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"f.txt", "f.txt.new"}));
}

// A file made by a save gets the permissions a plainly created file gets (0666 less the umask):
// a temporary made private would make every new store file private.
TEST(FileReplacement, TheNewFileHasThePermissionsOfAPlainlyCreatedOne) {
    TempFolder tmp;
    const std::string path = tmp / "f.txt";
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        std::filesystem::remove(path);
        const mode_t before = umask(mask);
        FileReplacement r;
        const bool begun = file_replacement_begin(&r, path.c_str());
        const bool replaced = begun && r.out.write("x", 1) && file_replacement_finish(&r, true);
        umask(before);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(static_cast<mode_t>(std::filesystem::status(path).permissions()), 0666 & ~mask) << std::oct << mask;
    }
}

namespace {

namespace fs = std::filesystem;

// An unprivileged user and group for saves as someone else.
constexpr uid_t NOBODY = 65534;

void make_file(const fs::path& path, const std::string& bytes, mode_t mode) {
    write_file(path, bytes);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Who must run a shape's save.
enum class Saver {
    this_process,
    unprivileged,      // as root: a child that gives up root's rights; else this process
    root_only,         // the shape needs root to make (another user's file)
    not_owner,         // root makes the file, a child without root's rights saves it
    no_unnamed_files,  // a child whose file system makes no unnamed temporaries
    no_locks,          // a child whose file system has neither unnamed temporaries nor locks
};

struct Shape {
    const char* what;
    std::string name;   // saved under, relative to the shape's folder
    std::string also;   // another name that must then read the value the save leaves ("" none)
    std::string made;   // a file the save must create ("" none)
    Saver saver;
    std::function<void(const fs::path& dir, const std::string& old)> make;
    bool refused = false;  // the save must be refused, with a line, and change nothing
};

// A file "f" with a second name "g".
void make_hard_linked(const fs::path& dir, const std::string& old) {
    make_file(dir / "f", old, 0644);
    fs::create_hard_link(dir / "f", dir / "g");
}

// A folder like /tmp: sticky, anyone may write it.
void make_shared_folder(const fs::path& dir, uid_t owner) {
    fs::create_directories(dir);
    ASSERT_EQ(chown(dir.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
}

// A link at `link` to `to`, owned by `owner`.
void make_link_of(const fs::path& to, const fs::path& link, uid_t owner) {
    fs::create_symlink(to, link);
    ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
}

// The long name: 255 bytes, with two-byte letters across where a temporary's name is cut.
const std::string LONG_NAME = "x" + [] {
    std::string s;
    for (int i = 0; i < 125; ++i) s += "\xC3\xA9";
    return s;
}() + ".ini";

std::vector<Shape> file_shapes() {
    return {
        {"mode 0600", "f", "", "", Saver::this_process, [](auto& d, auto& old) { make_file(d / "f", old, 0600); }},
        {"mode 0640", "f", "", "", Saver::this_process, [](auto& d, auto& old) { make_file(d / "f", old, 0640); }},
        {"mode 0664", "f", "", "", Saver::this_process, [](auto& d, auto& old) { make_file(d / "f", old, 0664); }},
        {"another user's file, saved by root", "f", "", "", Saver::root_only,
         [](auto& d, auto& old) {
             make_file(d / "f", old, 0640);
             ASSERT_EQ(chown((d / "f").c_str(), NOBODY, NOBODY), 0);
         }},
        {"a relative link from another folder", "links/f", "targets/f", "", Saver::this_process,
         [](auto& d, auto& old) {
             fs::create_directories(d / "links");
             fs::create_directories(d / "targets");
             make_file(d / "targets/f", old, 0644);
             fs::create_symlink("../targets/f", d / "links/f");
         }},
        {"an absolute link to a relative link", "a", "targets/f", "", Saver::this_process,
         [](auto& d, auto& old) {
             fs::create_directories(d / "targets");
             make_file(d / "targets/f", old, 0644);
             fs::create_symlink("targets/f", d / "b");
             fs::create_symlink(d / "b", d / "a");
         }},
        {"a dangling link", "links/f", "targets/f", "targets/f", Saver::this_process,
         [](auto& d, auto&) {
             fs::create_directories(d / "links");
             fs::create_directories(d / "targets");
             fs::create_symlink("../targets/f", d / "links/f");
         }},
        {"a hard link", "f", "g", "", Saver::this_process,
         make_hard_linked},
        {"a writable file in a folder the saver cannot write", "ro/f", "", "", Saver::unprivileged,
         [](auto& d, auto& old) {
             fs::create_directories(d / "ro");
             make_file(d / "ro/f", old, 0666);
             ASSERT_EQ(chmod((d / "ro").c_str(), 0555), 0);
         }},
        {"root's writable file in a folder anyone writes", "shared/f", "", "", Saver::not_owner,
         [](auto& d, auto& old) {
             fs::create_directories(d / "shared");
             ASSERT_EQ(chmod((d / "shared").c_str(), 0777), 0);
             make_file(d / "shared/f", old, 0666);
         }},
        {"a name of 255 bytes", LONG_NAME, "", "", Saver::this_process,
         [](auto& d, auto& old) { make_file(d / LONG_NAME, old, 0644); }},
        {"a file system without unnamed temporaries", "f", "", "", Saver::no_unnamed_files,
         [](auto& d, auto& old) { make_file(d / "f", old, 0640); }},
        {"a file system without locks", "f", "", "", Saver::no_locks,
         [](auto& d, auto& old) { make_file(d / "f", old, 0640); }},
        {"a hard link on a file system without locks", "f", "g", "", Saver::no_locks,
         make_hard_linked, true},
        {"the saver's own link in a sticky folder anyone writes", "tmp/f", "targets/f", "", Saver::this_process,
         [](auto& d, auto& old) {
             make_shared_folder(d / "tmp", geteuid());
             fs::create_directories(d / "targets");
             make_file(d / "targets/f", old, 0644);
             fs::create_symlink("../targets/f", d / "tmp/f");
         }},
        {"the sticky folder's owner's link", "tmp/f", "targets/f", "", Saver::root_only,
         [](auto& d, auto& old) {
             make_shared_folder(d / "tmp", NOBODY);
             fs::create_directories(d / "targets");
             make_file(d / "targets/f", old, 0644);
             make_link_of("../targets/f", d / "tmp/f", NOBODY);
         }},
        {"a link another user planted in a sticky folder anyone writes", "tmp/f", "secret", "", Saver::root_only,
         [](auto& d, auto& old) {
             make_shared_folder(d / "tmp", geteuid());
             make_file(d / "secret", old, 0600);
             make_link_of("../secret", d / "tmp/f", NOBODY);
         },
         true},
        {"a dangling link another user planted in a sticky folder", "tmp/f", "", "", Saver::root_only,
         [](auto& d, auto&) {
             make_shared_folder(d / "tmp", geteuid());
             make_link_of("../made", d / "tmp/f", NOBODY);
         },
         true},
    };
}

// A save as the unprivileged user, from inside the shape's folder (its parents need not be
// open to that user).
TEST_CHILD_ENTRY(unprivileged_save) {
    if (chdir(std::getenv("SHAPE_DIR")) != 0) return 2;
    if (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 || setresuid(NOBODY, NOBODY, NOBODY) != 0)
        return 77;  // a namespace without that user
    save_value(std::getenv("SHAPE_KIND"), std::getenv("SHAPE_NAME"), "new");
    return 0;
}

// A save on a file system that lacks unnamed temporaries (FUSE, NFS, SMB), and locks too.
TEST_CHILD_ENTRY(save_with_refused_calls) {
    if (chdir(std::getenv("SHAPE_DIR")) != 0) return 2;
    if (!refuse_calls({true, std::getenv("SHAPE_NO_LOCKS") != nullptr})) return 77;
    save_value(std::getenv("SHAPE_KIND"), std::getenv("SHAPE_NAME"), "new");
    return 0;
}

bool saved_by_child(Saver saver, bool root) {
    return (saver == Saver::unprivileged && root) || saver == Saver::not_owner || saver == Saver::no_unnamed_files ||
           saver == Saver::no_locks;
}

}  // namespace

// Each shape a player's file takes is saved, read back, and must have changed nothing but the
// text: mode, owner, group, links and the files beside it stay, and a second name of the same
// file (a link's target, a hard link) reads the new value too.
TEST(FileReplacement, ASaveKeepsTheFilesModeOwnerAndLinks) {
    // Root in a user namespace that maps no other user cannot give a file away; it then saves
    // the unprivileged shapes without its rights over permissions.
    const bool root = geteuid() == 0 && [] {
        TempFolder probe;
        write_file(probe / "f", "");
        return chown((probe / "f").c_str(), NOBODY, NOBODY) == 0;
    }();
    const mode_t before_mask = umask(022);
    for (const std::string kind : {"ini", "slot"}) {
        for (const Shape& shape : file_shapes()) {
            SCOPED_TRACE(kind + ": " + shape.what);
            if ((shape.saver == Saver::root_only || shape.saver == Saver::not_owner) && !root) {
                std::printf("%s: %s: skipped, only root with another user can make it\n", kind.c_str(), shape.what);
                continue;
            }
            PrivateTmpdir tmp;
            ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
            const fs::path dir = tmp.path() / "shape";
            fs::create_directory(dir);
            shape.make(dir, store_text(kind, "old"));
            std::map<std::string, std::string> expected = shape_of(dir);
            if (saved_by_child(shape.saver, root)) {
                fs::create_directory(tmp.path() / "logs");
                const bool refused_calls = shape.saver == Saver::no_unnamed_files || shape.saver == Saver::no_locks;
                TestChildRun run(refused_calls ? "save_with_refused_calls" : "unprivileged_save",
                                 {{"SHAPE_DIR", dir.string()}, {"SHAPE_KIND", kind}, {"SHAPE_NAME", shape.name}});
                if (shape.saver == Saver::no_locks) run.env.emplace_back("SHAPE_NO_LOCKS", "1");
                run.time_limit_s = 30;
                const ChildOutcome saved = run_test_child(run, tmp.path() / "logs");
                if (saved.status == 77) {
                    std::printf("%s: %s: skipped, %s\n", kind.c_str(), shape.what,
                                refused_calls ? "no seccomp filter to refuse calls" : "no other user to save as");
                    continue;
                }
                ASSERT_EQ(saved.status, 0) << saved.err;
            } else {
                std::optional<WithoutPermissionOverride> as_any_user;
                if (shape.saver == Saver::unprivileged) as_any_user.emplace();
                save_value(kind, (dir / shape.name).string(), "new");
            }
            const std::string left = shape.refused ? "old" : "new";
            if (!shape.refused) {
                EXPECT_EQ(read_value(kind, (dir / shape.name).string()), left);
            }
            if (!shape.also.empty()) {
                EXPECT_EQ(read_value(kind, (dir / shape.also).string()), left);
            }
            EXPECT_EQ(tmp.log().find("changes not written") != std::string::npos, shape.refused) << tmp.log();
            if (!shape.made.empty()) {
                struct stat st {};
                ASSERT_EQ(lstat((dir / shape.made).c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_uid, geteuid());
                expected[shape.made] = shape_of(dir)[shape.made];
            }
            EXPECT_EQ(shape_of(dir), expected);
            chmod((dir / "ro").c_str(), 0755);
        }
    }
    umask(before_mask);
}

namespace {

// A store of about a megabyte (INI) or every slot full, saved over and over until the
// process is killed. Each save changes every value (to "v" or "w" by turns), so a file written
// over in place that was cut midway reads as neither, and a round number.
TEST_CHILD_ENTRY(saving_until_killed) {
    const std::string kind = std::getenv("STORE_KIND"), path = std::getenv("STORE_FILE");
    const int rounds = std::atoi(std::getenv("STORE_ROUNDS"));
    RtString name = text(path), section("data");
    if (kind == "ini") ini_open(&name);
    auto fill = [&](char letter) {
        RtString value = text(std::string(1000, letter));
        for (int i = 0; i < 1000 && kind == "ini"; ++i) {
            RtString key = text("k" + std::to_string(i));
            ini_put(&section, &key, &value);
        }
        for (uint32_t slot = 1; slot < SLOT_COUNT && kind != "ini"; ++slot) slot_store_put(path.c_str(), slot, &value);
    };
    fill('v');
    std::printf("ready\n");
    for (int round = 0; round < rounds; ++round) {
        fill("vw"[round % 2]);
        char number[32];
        std::snprintf(number, sizeof number, "round%06d", round);
        RtString key("round"), value(number);
        if (kind == "ini") {
            ini_put(&section, &key, &value);
            ini_open(&name);  // writes back, then loads it again
        } else {
            slot_store_put(path.c_str(), 0, &value);
            slot_store_save_at_exit();
        }
    }
    return 0;
}

// The store's text with its round number taken out: every whole save of a letter reads the same.
std::string without_round(const std::string& bytes) {
    return std::regex_replace(bytes, std::regex("round[0-9]{6}"), "round000000");
}

}  // namespace

// Writers killed at random points of their saves (a seeded draw) leave the store whole, the
// old or the new, and nothing beside it, except a temporary that was whole and about to be
// renamed (the one call between naming it and the rename), which the next save removes. A
// store written over in place (a hard link) is whole once its writer's helper is done.
TEST(FileReplacement, AKilledSaveLeavesNothingBesideTheStore) {
    std::mt19937 draw(40);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    int leftovers = 0;
    for (const std::string kind : {"ini", "slot"}) {
        for (const bool in_place : {false, true}) {
            SCOPED_TRACE(kind + (in_place ? " in place" : " replaced"));
            const auto tmp = temp_folder_in_memory();
            const fs::path files = tmp->path() / "files", logs = tmp->path() / "logs";
            fs::create_directory(files);
            fs::create_directory(logs);
            const std::string path = (files / "save").string();
            auto saver = [&](int rounds) {
                TestChildRun run("saving_until_killed",
                                 {{"STORE_KIND", kind}, {"STORE_FILE", path}, {"STORE_ROUNDS", std::to_string(rounds)}});
                run.time_limit_s = 120;
                return run;
            };
            std::string whole[2];
            for (int rounds : {1, 2}) {
                const ChildOutcome once = run_test_child(saver(rounds), logs);
                ASSERT_EQ(once.status, 0) << once.err;
                whole[rounds - 1] = without_round(read_file(path));
            }
            ASSERT_GT(whole[0].size(), 250000u);
            std::vector<std::string> names = {"save"};
            if (in_place) {
                fs::create_hard_link(path, path + ".link");
                names.push_back("save.link");
            }
            for (int kill = 0; kill < 12; ++kill) {
                SCOPED_TRACE("kill " + std::to_string(kill));
                {
                    TestChild child(saver(1000000), logs);
                    ASSERT_TRUE(child.await_output("ready")) << child.err();
                    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(draw)));
                }  // killed here
                ASSERT_TRUE(await_file_unlocked(path)) << "a helper still writes";
                const std::string left = without_round(read_file(path));
                EXPECT_TRUE(left == whole[0] || left == whole[1]) << "a torn file of " << left.size() << " bytes";
                for (const std::string& name : names_in(files)) {
                    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
                    ++leftovers;
                    EXPECT_FALSE(in_place) << name;
                    EXPECT_EQ(name.rfind("save.new-", 0), 0u) << name;
                    const std::string temporary = without_round(read_file(files / name));
                    EXPECT_TRUE(temporary == whole[0] || temporary == whole[1]) << name << " is no whole temporary";
                }
            }
            const ChildOutcome last = run_test_child(saver(1), logs);
            ASSERT_EQ(last.status, 0) << last.err;
            EXPECT_EQ(names_in(files), names);
        }
    }
    std::printf("temporaries left by a kill between naming and renaming: %d\n", leftovers);
}

namespace {

// A temporary this runtime drew for the file, left as a killed writer leaves it; with
// `hold`, its descriptor stays open (and its lock held) until the test closes it.
std::string drawn_temporary(const std::string& prefix, int* hold = nullptr) {
    char name[PLATFORM_PATH_MAX];
    const int fd = platform_file_create_unique(prefix.c_str(), name, sizeof name);
    EXPECT_GE(fd, 0);
    if (hold) {
        *hold = fd;
    } else {
        platform_file_close(fd);
    }
    return fs::path(name).filename();
}

}  // namespace

// A save removes the temporaries of its file that no writer holds any more, and nothing else:
// not a live writer's (it holds the temporary's lock), not names that only look alike (a
// user's "backup", another program's temporary, letters that do not check), not a drawn name
// that is a folder or a file of two names, not another file's. A name cut to fit the file
// system's limit is cut at a letter's start.
TEST(FileReplacement, ASaveRemovesOnlyTheTemporariesKilledWritersLeft) {
    for (const std::string& name : {std::string("f.ini"), LONG_NAME}) {
        SCOPED_TRACE(name.size());
        TempFolder tmp;
        const std::string cut = name.size() > 242 ? name.substr(0, 241) : name, mark = cut + ".new-";
        write_file(tmp / name, "old");
        const std::vector<std::string> stale = {drawn_temporary(tmp / mark), drawn_temporary(tmp / mark)};
        int live = -1;
        std::vector<std::string> kept = {name, drawn_temporary(tmp / mark, &live), drawn_temporary(tmp / "g.ini.new-")};
        // Look-alikes: the drawn letters changed so that they no longer check.
        std::string unchecked = drawn_temporary(tmp / mark);
        fs::rename(tmp / unchecked, tmp / (unchecked.substr(0, unchecked.size() - 2) + "zz"));
        unchecked = unchecked.substr(0, unchecked.size() - 2) + "zz";
        if (platform_name_is_drawn(mark.c_str(), unchecked.c_str())) unchecked.back() = 'y';
        ASSERT_FALSE(platform_name_is_drawn(mark.c_str(), unchecked.c_str()));
        for (const std::string& n : {mark + "backup", mark + "A1b2C3", mark + "ABCdef.bak", unchecked}) {
            if (n.size() > 255) continue;
            write_file(tmp / n, "kept");
            kept.push_back(n);
        }
        const std::string folder = drawn_temporary(tmp / mark), linked = drawn_temporary(tmp / mark);
        fs::remove(tmp / folder);
        fs::create_directory(tmp / folder);
        fs::create_hard_link(tmp / linked, tmp / "second name");
        kept.insert(kept.end(), {folder, linked, "second name"});
        FileReplacement r;
        ASSERT_TRUE(file_replacement_begin(&r, (tmp / name).c_str()));
        EXPECT_TRUE(r.out.write("new", 3));
        EXPECT_TRUE(file_replacement_finish(&r, true));
        platform_file_close(live);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(names_in(tmp.path()), kept);
        EXPECT_EQ(read_file(tmp / name), "new");
        for (const std::string& n : stale) EXPECT_FALSE(fs::exists(tmp / n)) << n;
    }
}

namespace {

// Mounts a file alone over another in a mount namespace of its own (as a container holds a
// single file) and saves there. 77 when this process may not mount.
TEST_CHILD_ENTRY(save_in_a_single_file_mount) {
    const std::string dir = std::getenv("MOUNT_DIR"), kind = std::getenv("STORE_KIND");
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (mount((dir + "/source").c_str(), (dir + "/f").c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
    if (rename((dir + "/source").c_str(), (dir + "/f").c_str()) == 0 || errno != EBUSY) return 4;
    save_value(kind, dir + "/f", "new");
    return read_value(kind, dir + "/f") == "new" ? 0 : 5;
}

}  // namespace

// Where the rename over a file is refused (a file mounted alone answers EBUSY), the finished
// text is written into the file itself, and the temporary goes.
TEST(FileReplacement, AFileMountedAloneIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can mount a file here";
    for (const std::string kind : {"ini", "slot"}) {
        SCOPED_TRACE(kind);
        TempFolder tmp;
        const fs::path dir = tmp.path() / "mount", logs = tmp.path() / "logs";
        fs::create_directory(dir);
        fs::create_directory(logs);
        write_file(dir / "source", store_text(kind, "old"));
        write_file(dir / "f", "under the mount");
        TestChildRun run("save_in_a_single_file_mount", {{"MOUNT_DIR", dir.string()}, {"STORE_KIND", kind}});
        run.time_limit_s = 30;
        const ChildOutcome saved = run_test_child(run, logs);
        if (saved.status == 77) GTEST_SKIP() << "this process may not mount";
        ASSERT_EQ(saved.status, 0) << saved.err;
        EXPECT_EQ(read_file(dir / "source"), store_text(kind, "new"));
        EXPECT_EQ(read_file(dir / "f"), "under the mount");
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"f", "source"}));
    }
}

// A pipe, a device and a folder are no file a save may replace: each is refused and stays.
TEST(FileReplacement, ASaveRefusesWhatIsNoFile) {
    TempFolder tmp;
    ASSERT_TRUE(platform_fifo_create((tmp / "pipe").c_str()));
    fs::create_directory(tmp / "folder");
    std::vector<std::string> names = {"pipe", "folder"};
    if (mknod((tmp / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        names.push_back("device");
    } else {
        std::printf("a device: skipped, only root can make one\n");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto kind = fs::symlink_status(tmp / name).type();
        FileReplacement r;
        EXPECT_FALSE(file_replacement_begin(&r, (tmp / name).c_str()));
        EXPECT_FALSE(r.out.write("new", 3));
        EXPECT_FALSE(file_replacement_finish(&r, true));
        EXPECT_EQ(fs::symlink_status(tmp / name).type(), kind);
    }
    EXPECT_EQ(names_in(tmp.path()).size(), names.size());
}

// A file written in place waits for another program's in-place write of it (the file's
// lock); one refused after waiting says so and leaves the file as it was.
TEST(FileReplacement, AnInPlaceSaveRefusedForAnotherWriterSaysSo) {
    TempFolder tmp;
    const std::string path = tmp / "f";
    write_file(path, "old");
    fs::create_hard_link(path, tmp / "g");
    const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    FileReplacement r;
    r.lock_wait_ms = 50;
    ASSERT_TRUE(file_replacement_begin(&r, path.c_str()));
    EXPECT_EQ(r.way, ReplacementWay::in_place);
    EXPECT_TRUE(r.out.write("new", 3));
    EXPECT_FALSE(file_replacement_finish(&r, true));
    EXPECT_EQ(r.failure, ReplacementFailure::busy);
    EXPECT_STREQ(file_replacement_failure_text(&r), "another program is writing the file; changes not written");
    EXPECT_EQ(read_file(path), "old");
    close(other);
    ASSERT_TRUE(file_replacement_begin(&r, path.c_str()));
    EXPECT_TRUE(r.out.write("new", 3));
    EXPECT_TRUE(file_replacement_finish(&r, true));
    EXPECT_EQ(r.failure, ReplacementFailure::none);
    EXPECT_EQ(read_file(tmp / "g"), "new");
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"f", "g"}));
}

namespace {

// A store written big: twenty values of 900 bytes, more than the page a small file takes.
void save_big(const std::string& kind, const std::string& name, char letter) {
    const std::string value(900, letter);
    RtString v = text(value), file = text(name), section("S"), none("");
    if (kind == "ini") ini_open(&file);
    for (int i = 0; i < 20; ++i) {
        RtString key = text("k" + std::to_string(i));
        if (kind == "ini") {
            ini_put(&section, &key, &v);
        } else {
            slot_store_put(name.c_str(), static_cast<uint32_t>(i), &v);
        }
    }
    if (kind == "ini") {
        ini_open(&none);
    } else {
        slot_store_save_at_exit();
    }
}

// A mount namespace of this process's own, as root or through a user namespace.
bool own_mount_namespace() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0 && unshare(CLONE_NEWNS) == 0) return true;
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto put = [](const char* file, const std::string& line) {
        const int fd = open(file, O_WRONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (fd >= 0) close(fd);
        return ok;
    };
    put("/proc/self/setgroups", "deny");
    return put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Fills a file system until a write fails for want of room.
void fill_up(const fs::path& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
}

// An in-place shape made on a small disk of its own, filled up, and saved bigger: the save
// must leave the old file byte for byte and nothing beside it, and log that there was no
// room; once room is made, the next save writes it. 77 where no such disk can be had, 78
// where no other user can save.
TEST_CHILD_ENTRY(save_on_a_full_disk) {
    const std::string kind = std::getenv("STORE_KIND"), shape = std::getenv("SHAPE");
    std::string dir = std::getenv("DISK_DIR");
    const bool real_root = geteuid() == 0;
    if (!own_mount_namespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    // The test's folder may lie in one only its user can enter (a private TMPDIR): for a save as
    // another user, the disk and the log go where every user can reach them, a folder mounted
    // over /tmp in this process's own mount namespace.
    if (shape == "another user's file") {
        if (mount("tmpfs", "/tmp", "tmpfs", 0, "size=1m,mode=0755") != 0) return 79;
        dir = "/tmp/disk";
        fs::create_directory(dir);
        fs::create_directory("/tmp/logs");
        if (chmod("/tmp/logs", 0777) != 0 || setenv("TMPDIR", "/tmp/logs", 1) != 0) return 79;
    }
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) return 77;
    const fs::path d = dir;
    std::string name = dir + "/f";
    const std::string old = store_text(kind, "old");
    write_file(name, old);
    if (shape == "a hard link") fs::create_hard_link(name, d / "g");
    // The file mounted alone comes from a disk of its own, which fills up; its folder has room.
    fs::path filler = d / "filler";
    if (shape == "a file mounted alone") {
        fs::create_directory(d / "store");
        if (mount("tmpfs", (d / "store").c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) return 77;
        write_file(d / "store/source", old);
        if (mount((d / "store/source").c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
        filler = d / "store/filler";
    }
    if (shape == "a folder the saver cannot write" || shape == "another user's file") {
        fs::create_directory(d / "ro");
        name = dir + "/ro/f";
        write_file(name, old);
        chmod(name.c_str(), 0666);
        chmod((d / "ro").c_str(), shape == "another user's file" ? 0777 : 0555);
    }
    fill_up(filler);
    const auto before = fs::exists(d / "ro") ? names_in(d / "ro") : names_in(d);
    {
        std::optional<WithoutPermissionOverride> as_any_user;
        if (shape == "a folder the saver cannot write") as_any_user.emplace();
        if (shape == "another user's file") {
            if (!real_root || setresgid(NOBODY, NOBODY, NOBODY) != 0 || setresuid(NOBODY, NOBODY, NOBODY) != 0) return 78;
        }
        save_big(kind, name, 'n');
        if (read_file(name) != old) std::fprintf(stderr, "the old file changed: %zu bytes\n", read_file(name).size());
        if ((fs::exists(d / "ro") ? names_in(d / "ro") : names_in(d)) != before) std::fprintf(stderr, "names changed\n");
        const std::string log = read_file(fs::path(std::getenv("TMPDIR")) / "ErrorLog.txt");
        if (log.find("could not be written back; no room on the disk; changes not written") == std::string::npos)
            std::fprintf(stderr, "log: %s\n", log.c_str());
        if (shape == "another user's file") return 0;  // the filler is not this user's to remove
    }
    fs::remove(filler);
    save_big(kind, name, 'n');
    if (read_file(name).find(std::string(900, 'n')) == std::string::npos) std::fprintf(stderr, "no save once room was made\n");
    return 0;
}

}  // namespace

// Each shape written in place, on a full disk: the old file stays whole and the log says no
// room was found, not that the file was cut.
TEST(FileReplacement, AnInPlaceSaveOnAFullDiskKeepsTheOldFile) {
    for (const std::string kind : {"ini", "slot"}) {
        for (const char* shape : {"a hard link", "a folder the saver cannot write", "a file mounted alone",
                                  "another user's file"}) {
            SCOPED_TRACE(kind + ": " + shape);
            TempFolder tmp;
            ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
            fs::create_directory(tmp.path() / "disk");
            fs::create_directory(tmp.path() / "logs");
            ASSERT_EQ(chmod((tmp.path() / "logs").c_str(), 0777), 0);
            TestChildRun run("save_on_a_full_disk", {{"DISK_DIR", tmp / "disk"}, {"STORE_KIND", kind}, {"SHAPE", shape},
                                                     {"TMPDIR", tmp / "logs"}});
            run.time_limit_s = 60;
            const ChildOutcome saved = run_test_child(run, tmp.path() / "logs");
            if (saved.status == 77 || saved.status == 78 || saved.status == 79) {
                std::printf("%s: %s: skipped, %s\n", kind.c_str(), shape,
                            saved.status == 77   ? "no small disk of its own to be had"
                            : saved.status == 78 ? "only root can save as another user"
                                                 : "no folder another user can reach to be had");
                continue;
            }
            EXPECT_EQ(saved.status, 0);
            EXPECT_EQ(saved.err, "");
        }
    }
}

// Under an ACL a file's group bits show the ACL's mask, which may grant the owning group more
// than its own entry (or less). A replacement carries the ACL over as it was: its entries, its
// mask and so the group bits the mode shows.
TEST(FileReplacement, AReplacementKeepsTheFilesAcl) {
    struct Case {
        uint16_t group, mask;  // rights: 4 read, 2 write
        mode_t shown;          // the group bits, before the save and after it
    } cases[] = {{4, 6, 060}, {6, 4, 040}, {6, 6, 060}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + " within " + std::to_string(c.mask));
        TempFolder tmp;
        const std::string path = tmp / "f";
        make_file(path, store_text("ini", "old"), 0640);
        const std::string acl = acl_value({{0x01, 6}, {0x02, 6, NOBODY}, {0x04, c.group}, {0x10, c.mask}, {0x20, 0}});
        if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << (errno == EOPNOTSUPP ? "this file system keeps no POSIX ACLs"
                                                 : "no other user to name in an ACL here (a user namespace that maps none)");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_EQ(st.st_mode & 070, c.shown) << "the mask shows as the group's bits";
        const ino_t before = st.st_ino;
        save_value("ini", path, "new");
        EXPECT_EQ(read_value("ini", path), "new");
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_NE(st.st_ino, before) << "replaced, not written in place";
        EXPECT_EQ(st.st_mode & 0777, 0600u | c.shown);
        EXPECT_EQ(access_acl(path), acl);
    }
}

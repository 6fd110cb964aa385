// Replacing a file whole: a temporary of the writer's own, removed when the
// write fails; two programs writing back the same store file at once, which
// must leave exactly one writer's whole file; a save over every shape a
// player's file takes, which must change nothing but the text; and writers
// killed midway, which must leave nothing to clean.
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
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/ini_store.h"
#include "files/slot_store.h"
#include "tests/support/file_bytes.h"
#include "tests/support/rt_text.h"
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

// Both writers are ready before either may start writing, so their write-backs overlap; each
// round must leave one writer's file, byte for byte, and no temporary.
TEST(FileReplacement, TwoProgramsWritingBackAtOnceLeaveOneWritersWholeFile) {
    const int rounds = 6;
    for (const std::string kind : {"ini", "slot"}) {
        SCOPED_TRACE(kind);
        TempFolder tmp;
        const std::filesystem::path logs = tmp.path() / "logs", files = tmp.path() / "files";
        std::filesystem::create_directories(logs / "a");
        std::filesystem::create_directories(logs / "b");
        std::filesystem::create_directory(files);
        const std::string path = (files / "save").string(), go = (tmp.path() / "go").string();
        // Each writer alone, for its whole file.
        write_file(go, "");
        std::string whole[2];
        for (int w = 0; w < 2; ++w) {
            std::filesystem::remove(path);
            const ChildOutcome alone = run_test_child(writer_run(kind, path, go, "ab"[w]), logs / "a");
            ASSERT_EQ(alone.status, 0) << alone.err;
            whole[w] = read_file(path);
        }
        ASSERT_GT(whole[0].size(), kind == "ini" ? 1000000u : 250000u);
        ASSERT_NE(whole[0].size(), whole[1].size());
        int a_won = 0, b_won = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            std::filesystem::remove(path);
            std::filesystem::remove(go);
            TestChild a(writer_run(kind, path, go, 'a'), logs / "a"), b(writer_run(kind, path, go, 'b'), logs / "b");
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
            EXPECT_EQ(names_in(files), std::vector<std::string>{"save"});
        }
        std::printf("%s: a's file %d times, b's %d times\n", kind.c_str(), a_won, b_won);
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

// A store file holding one value, saved and read back through the store's own commands.
std::string store_text(const std::string& kind, const std::string& value) {
    return kind == "ini" ? "[S]\r\nk=" + value + "\r\n" : value + "\r\n";
}

void save_value(const std::string& kind, const std::string& name, const std::string& value) {
    RtString v = text(value);
    if (kind == "ini") {
        RtString file = text(name), section("S"), key("k"), none("");
        ini_open(&file);
        ini_put(&section, &key, &v);
        ini_open(&none);
    } else {
        slot_store_put(name.c_str(), 0, &v);
        slot_store_save_at_exit();
    }
}

std::string read_value(const std::string& kind, const std::string& name) {
    RtString out;
    if (kind == "ini") {
        RtString file = text(name), section("S"), key("k"), none(""), fallback("none");
        ini_open(&file);
        out = ini_get(&section, &key, &fallback);
        ini_open(&none);
    } else {
        slot_store_get(name.c_str(), 0, &out);
        slot_store_save_at_exit();
    }
    return str(out);
}

// Everything a save could change in a folder besides the text: each entry's kind, link text,
// mode, owner and group, and, for a file of several names, which file it is.
std::map<std::string, std::string> shape_of(const fs::path& folder) {
    std::map<std::string, std::string> shape;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                            std::to_string(st.st_gid) + " links " + std::to_string(st.st_nlink);
        if (S_ISLNK(st.st_mode)) facts += " -> " + fs::read_symlink(entry.path()).string();
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) facts += " file " + std::to_string(st.st_ino);
        shape[entry.path().lexically_relative(folder).string()] = facts;
    }
    return shape;
}

void make_file(const fs::path& path, const std::string& bytes, mode_t mode) {
    write_file(path, bytes);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Who must run a shape's save.
enum class Saver {
    this_process,
    unprivileged,  // as root: a child that gives up root's rights; else this process
    root_only,     // the shape needs root to make (another user's file)
    not_owner,     // root makes the file, a child without root's rights saves it
};

struct Shape {
    const char* what;
    std::string name;   // saved under, relative to the shape's folder
    std::string also;   // another name that must then read the new value ("" none)
    std::string made;   // a file the save must create ("" none)
    Saver saver;
    std::function<void(const fs::path& dir, const std::string& old)> make;
};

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
         [](auto& d, auto& old) {
             make_file(d / "f", old, 0644);
             fs::create_hard_link(d / "f", d / "g");
         }},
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
            TempFolder tmp;
            ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
            const fs::path dir = tmp.path() / "shape";
            fs::create_directory(dir);
            shape.make(dir, store_text(kind, "old"));
            std::map<std::string, std::string> expected = shape_of(dir);
            if ((shape.saver == Saver::unprivileged && root) || shape.saver == Saver::not_owner) {
                fs::create_directory(tmp.path() / "logs");
                TestChildRun run("unprivileged_save", {{"SHAPE_DIR", dir.string()}, {"SHAPE_KIND", kind}, {"SHAPE_NAME", shape.name}});
                run.time_limit_s = 30;
                const ChildOutcome saved = run_test_child(run, tmp.path() / "logs");
                if (saved.status == 77) {
                    std::printf("%s: %s: skipped, no other user to save as\n", kind.c_str(), shape.what);
                    continue;
                }
                ASSERT_EQ(saved.status, 0) << saved.err;
            } else {
                std::optional<WithoutPermissionOverride> as_any_user;
                if (shape.saver == Saver::unprivileged) as_any_user.emplace();
                save_value(kind, (dir / shape.name).string(), "new");
            }
            EXPECT_EQ(read_value(kind, (dir / shape.name).string()), "new");
            if (!shape.also.empty()) {
                EXPECT_EQ(read_value(kind, (dir / shape.also).string()), "new");
            }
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

// A store of about a megabyte (INI) or every slot full, whose one changing value is a round
// number, saved over and over until the process is killed.
TEST_CHILD_ENTRY(saving_until_killed) {
    const std::string kind = std::getenv("STORE_KIND"), path = std::getenv("STORE_FILE");
    const int rounds = std::atoi(std::getenv("STORE_ROUNDS"));
    RtString name = text(path), section("data");
    if (kind == "ini") {
        ini_open(&name);
        for (int i = 0; i < 1000; ++i) {
            RtString key = text("k" + std::to_string(i)), value = text(std::string(1000, 'v'));
            ini_put(&section, &key, &value);
        }
    } else {
        for (uint32_t slot = 1; slot < SLOT_COUNT; ++slot) {
            RtString value = text(std::string(1000, 'v'));
            slot_store_put(path.c_str(), slot, &value);
        }
    }
    std::printf("ready\n");
    for (int round = 0; round < rounds; ++round) {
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

// The store's text with its round number taken out: every whole save reads the same.
std::string without_round(const std::string& bytes) {
    return std::regex_replace(bytes, std::regex("round[0-9]{6}"), "round000000");
}

}  // namespace

// Writers killed at random points of their saves (a seeded draw) leave the store whole and
// nothing beside it, except a temporary that was whole and about to be renamed (the one call
// between naming it and the rename), which the next save removes.
TEST(FileReplacement, AKilledSaveLeavesNothingBesideTheStore) {
    std::mt19937 draw(40);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    int leftovers = 0;
    for (const std::string kind : {"ini", "slot"}) {
        SCOPED_TRACE(kind);
        const auto tmp = temp_folder_in_memory();
        const fs::path files = tmp->path() / "files", logs = tmp->path() / "logs";
        fs::create_directory(files);
        fs::create_directory(logs);
        const std::string path = (files / "save").string();
        auto saver = [&](int rounds) {
            TestChildRun run("saving_until_killed", {{"STORE_KIND", kind}, {"STORE_FILE", path}, {"STORE_ROUNDS", std::to_string(rounds)}});
            run.time_limit_s = 120;
            return run;
        };
        const ChildOutcome once = run_test_child(saver(1), logs);
        ASSERT_EQ(once.status, 0) << once.err;
        const std::string whole = without_round(read_file(path));
        ASSERT_GT(whole.size(), 250000u);
        for (int kill = 0; kill < 12; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            {
                TestChild child(saver(1000000), logs);
                ASSERT_TRUE(child.await_output("ready")) << child.err();
                std::this_thread::sleep_for(std::chrono::microseconds(delay_us(draw)));
            }  // killed here
            EXPECT_EQ(without_round(read_file(path)), whole);
            for (const std::string& name : names_in(files)) {
                if (name == "save") continue;
                ++leftovers;
                EXPECT_EQ(name.rfind("save.new-", 0), 0u) << name;
                EXPECT_EQ(without_round(read_file(files / name)), whole) << name << " is no whole temporary";
            }
        }
        const ChildOutcome last = run_test_child(saver(1), logs);
        ASSERT_EQ(last.status, 0) << last.err;
        EXPECT_EQ(names_in(files), std::vector<std::string>{"save"});
    }
    std::printf("temporaries left by a kill between naming and renaming: %d\n", leftovers);
}

// A save removes the temporaries of its file that no writer holds any more, and nothing else:
// not a live writer's (it holds the temporary's lock), not names that only look alike, not
// another file's. A name cut to fit the file system's limit is cut at a letter's start.
TEST(FileReplacement, ASaveRemovesOnlyTheTemporariesKilledWritersLeft) {
    for (const std::string& name : {std::string("f.ini"), LONG_NAME}) {
        SCOPED_TRACE(name.size());
        TempFolder tmp;
        const std::string cut = name.size() > 244 ? name.substr(0, 243) : name;
        const std::vector<std::string> stale = {cut + ".new-ABCdef", cut + ".new-000000"};
        std::vector<std::string> kept = {name, cut + ".new-live00", cut + ".new-ABC", cut + ".new-ABCdef.bak",
                                         cut + ".new-AB_def", "g.ini.new-ABCdef", cut + ".new-folder"};
        std::erase_if(kept, [](const std::string& n) { return n.size() > 255; });  // could not exist
        for (const std::string& n : stale) write_file(tmp / n, "stale");
        for (const std::string& n : kept) write_file(tmp / n, "kept");
        fs::remove(tmp / (cut + ".new-folder"));
        fs::create_directory(tmp / (cut + ".new-folder"));
        const int live = open((tmp / (cut + ".new-live00")).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(live, 0);
        ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
        FileReplacement r;
        ASSERT_TRUE(file_replacement_begin(&r, (tmp / name).c_str()));
        EXPECT_TRUE(r.out.write("new", 3));
        EXPECT_TRUE(file_replacement_finish(&r, true));
        close(live);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(names_in(tmp.path()), kept);
        EXPECT_EQ(read_file(tmp / name), "new");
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

// Saves beside other writers of the same file: two programs saving where the
// file system keeps no locks, which must never leave a mix (a save that
// cannot take its turn says so); a loader started while another program
// writes the file in place, whose own save must land; and writers killed at
// every step of an in-place write, alone or with their program, after which
// the file must read as the old text or the new, whole, and be that text
// byte for byte once it was opened again.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/ini_store.h"
#include "files/slot_store.h"
#include "platform/file_overwrite.h"
#include "tests/support/file_bytes.h"
#include "tests/support/overwrite_cut_off.h"
#include "tests/support/refused_calls.h"
#include "tests/support/rt_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace {

namespace fs = std::filesystem;

// A store filled with one letter: `keys` INI values (or slots) of `width` letters each, then
// written back. The text a store writes depends on these alone.
void save_filled(const std::string& kind, const std::string& path, char letter, int width, int keys) {
    RtString name = text(path), section("data"), none(""), value = text(std::string(static_cast<size_t>(width), letter));
    if (kind == "ini") {
        ini_open(&name);
        for (int i = 0; i < keys; ++i) {
            RtString key = text("k" + std::to_string(i));
            ini_put(&section, &key, &value);
        }
        ini_open(&none);
    } else {
        for (int i = 0; i < keys && i < SLOT_COUNT; ++i) slot_store_put(path.c_str(), static_cast<uint32_t>(i), &value);
        slot_store_save_at_exit();
    }
}

// The text such a save leaves, made once in a file of its own.
std::string filled_text(const std::string& kind, char letter, int width, int keys) {
    TempFolder scratch;
    save_filled(kind, scratch / "f", letter, width, keys);
    return read_file(scratch / "f");
}

// The file through the store's own loader (which puts back a write cut off midway): its
// values as one text, "unreadable" where the store would never write it back.
std::string loaded_values(const std::string& kind, const std::string& path, int keys) {
    std::string values;
    RtString name = text(path), section("data"), none(""), fallback("-");
    if (kind == "ini") {
        ini_open(&name);
        if (ini_instance()->unreadable) values = "unreadable";
        for (int i = 0; i < keys; ++i) {
            RtString key = text("k" + std::to_string(i));
            values += str(ini_get(&section, &key, &fallback)) + "\n";
        }
        ini_open(&none);
    } else {
        for (int i = 0; i < keys; ++i) {
            RtString out;
            slot_store_get(path.c_str(), static_cast<uint32_t>(i), &out);
            if (i == 0 && slot_store_instance()->unreadable) values = "unreadable";
            values += str(out) + "\n";
        }
        slot_store_save_at_exit();
    }
    return values;
}

std::string whole_values(char letter, int width, int keys) {
    std::string values;
    for (int i = 0; i < keys; ++i) values += std::string(static_cast<size_t>(width), letter) + "\n";
    return values;
}

// A store file written in place: it has a second name.
void lay_linked_file(const std::string& path, const std::string& bytes) {
    fs::remove(path);
    fs::remove(path + ".link");
    write_file(path, bytes);
    fs::create_hard_link(path, path + ".link");
}

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// Waits (bounded) for the file `go` to exist.
bool await_go(const std::string& go) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(go)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A program saving its filled store once the go file exists; with SAVE_NO_LOCKS, on a file
// system whose locks fail (and that has no unnamed temporaries, as NFS).
TEST_CHILD_ENTRY(save_writers_filled_save) {
    const std::string kind = env_or("SAVE_KIND", ""), path = env_or("SAVE_FILE", ""), go = env_or("SAVE_GO", "");
    if (std::getenv("SAVE_NO_LOCKS") && !refuse_calls({true, true})) return 77;
    const char letter = env_or("SAVE_LETTER", "x")[0];
    const int width = std::atoi(env_or("SAVE_WIDTH", "100").c_str()), keys = std::atoi(env_or("SAVE_KEYS", "10").c_str());
    std::printf("ready\n");
    if (!await_go(go)) return 2;
    save_filled(kind, path, letter, width, keys);
    return 0;
}

TestChildRun filled_save(const std::string& kind, const std::string& path, const std::string& go, char letter, int width,
                         int keys, const fs::path& logs) {
    TestChildRun run("save_writers_filled_save", {{"SAVE_KIND", kind}, {"SAVE_FILE", path}, {"SAVE_GO", go},
                                                  {"SAVE_LETTER", std::string(1, letter)},
                                                  {"SAVE_WIDTH", std::to_string(width)},
                                                  {"SAVE_KEYS", std::to_string(keys)}, {"TMPDIR", logs.string()}});
    run.time_limit_s = 120;
    return run;
}

}  // namespace

// Two programs save one file at once where locks fail. A file of one name is still replaced
// whole through a temporary of each, so one program's file wins, whole; a file that must be
// written in place (a hard link) is not written by either, each logging that its changes were
// not written, rather than both writing at once into a mix.
TEST(SaveWriters, TwoProgramsSavingWhereLocksFailNeverTearTheFile) {
    const int keys = 300, rounds = 5;
    for (const std::string kind : {"ini", "slot"}) {
        const std::string whole_a = filled_text(kind, 'a', 1000, keys), whole_b = filled_text(kind, 'b', 900, keys);
        const std::string old = filled_text(kind, 'o', 950, keys);
        for (const bool in_place : {false, true}) {
            SCOPED_TRACE(kind + (in_place ? ": a hard link" : ": a file of one name"));
            TempFolder tmp;
            const fs::path files = tmp.path() / "files";
            fs::create_directory(files);
            const std::string path = (files / "save").string(), go = tmp / "go";
            for (int round = 0; round < rounds; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                if (in_place) {
                    lay_linked_file(path, old);
                } else {
                    fs::remove(path);
                    write_file(path, old);
                }
                fs::remove(go);
                std::vector<fs::path> logs;
                std::vector<std::unique_ptr<TestChild>> savers;
                for (const char letter : {'a', 'b'}) {
                    logs.push_back(tmp.path() / ("logs" + std::string(1, letter) + std::to_string(round)));
                    fs::create_directory(logs.back());
                    TestChildRun run = filled_save(kind, path, go, letter, letter == 'a' ? 1000 : 900, keys, logs.back());
                    run.env.emplace_back("SAVE_NO_LOCKS", "1");
                    savers.push_back(std::make_unique<TestChild>(run, logs.back()));
                }
                for (auto& saver : savers) ASSERT_TRUE(saver->await_output("ready")) << saver->err();
                write_file(go, "");
                for (auto& saver : savers) {
                    const ChildOutcome done = saver->finish();
                    if (done.status == 77) GTEST_SKIP() << "no seccomp filter to make locks fail";
                    ASSERT_EQ(done.status, 0) << done.err;
                }
                const std::string result = read_file(path);
                if (in_place) {
                    EXPECT_TRUE(result == old) << "written in place without a lock: " << result.size() << " bytes";
                    for (const fs::path& log : logs)
                        EXPECT_NE(read_file(log / "ErrorLog.txt").find("keeps no locks to write it alone; changes not written"),
                                  std::string::npos) << read_file(log / "ErrorLog.txt");
                } else {
                    EXPECT_TRUE(result == whole_a || result == whole_b) << "a mix of " << result.size() << " bytes";
                    for (const fs::path& log : logs) EXPECT_EQ(read_file(log / "ErrorLog.txt"), "");
                }
            }
        }
    }
}

namespace {

// A program that loads the store once the go file exists, puts a value of its own and saves.
TEST_CHILD_ENTRY(save_writers_loader) {
    const std::string kind = env_or("SAVE_KIND", ""), path = env_or("SAVE_FILE", ""), go = env_or("SAVE_GO", "");
    std::printf("ready\n");
    if (!await_go(go)) return 2;
    std::printf("loading\n");
    RtString name = text(path), section("data"), key("loader"), value("was here"), none("");
    if (kind == "ini") {
        ini_open(&name);
        ini_put(&section, &key, &value);
        ini_open(&none);
    } else {
        slot_store_put(path.c_str(), SLOT_COUNT - 1, &value);
        slot_store_save_at_exit();
    }
    return 0;
}

// The writer's hook: after PAUSE_AT_STEP steps of its in-place write it waits for the file
// PAUSE_RESUME to exist. It runs in the writer's helper: system calls only.
int pause_at_step = -1, steps_taken = 0;
char resume_path[1024];

__attribute__((no_sanitize("address", "thread", "undefined"))) void pause_at_a_step() {
    if (steps_taken++ != pause_at_step) return;
    const timespec pause{0, 1000000};
    while (::syscall(SYS_faccessat, AT_FDCWD, resume_path, F_OK) != 0) ::syscall(SYS_nanosleep, &pause, nullptr);
}

TEST_CHILD_ENTRY(save_writers_paused_writer) {
    const std::string kind = env_or("SAVE_KIND", ""), path = env_or("SAVE_FILE", "");
    pause_at_step = std::atoi(env_or("PAUSE_AT_STEP", "-1").c_str());
    std::snprintf(resume_path, sizeof resume_path, "%s", env_or("PAUSE_RESUME", "").c_str());
    platform_file_overwrite_set_step_hook(pause_at_a_step);
    save_filled(kind, path, 'w', 1000, 256);
    return 0;
}

// Whether the process holds the file open (any descriptor of it).
bool holds_open(int pid, const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return false;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    bool found = false;
    while (dir && !found) {
        const dirent* e = readdir(dir);
        if (!e) break;
        struct stat st {};
        found = stat((folder + "/" + e->d_name).c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
    }
    if (dir) closedir(dir);
    return found;
}

}  // namespace

// A program loads a store while another writes it in place: the loader waits for the writer,
// so it loads the writer's whole file and its own save lands beside the writer's values. Once
// with the writer stopped at a step of its write until the loader has the file open, then
// with the loader started 0 to 30 ms after the writer began (on a disk, where the write waits
// on the disk).
TEST(SaveWriters, ALoaderStartedBesideAnInPlaceWriterKeepsItsSave) {
    const int keys = 256;
    for (const std::string kind : {"ini", "slot"}) {
        const std::string old = filled_text(kind, 'o', 900, keys), written = whole_values('w', 1000, keys - 1);
        for (const bool on_disk : {false, true}) {
            const std::unique_ptr<TempFolder> tmp = on_disk ? std::make_unique<TempFolder>() : temp_folder_in_memory();
            const fs::path logs = tmp->path() / "logs";
            fs::create_directory(logs);
            const std::string path = *tmp / "save", go = *tmp / "go", go_loader = *tmp / "go loader";
            const std::string resume = *tmp / "resume";
            auto loader_run = [&] {
                TestChildRun l("save_writers_loader", {{"SAVE_KIND", kind}, {"SAVE_FILE", path}, {"SAVE_GO", go_loader},
                                                       {"TMPDIR", logs.string()}});
                l.time_limit_s = 120;
                return l;
            };
            auto check = [&] {
                EXPECT_EQ(read_file(logs / "ErrorLog.txt"), "");
                fs::remove(logs / "ErrorLog.txt");
                RtString out;
                if (kind == "ini") {
                    RtString name = text(path), section("data"), key("loader"), fallback("lost"), none("");
                    ini_open(&name);
                    out = ini_get(&section, &key, &fallback);
                    ini_open(&none);
                } else {
                    slot_store_get(path.c_str(), SLOT_COUNT - 1, &out);
                    slot_store_save_at_exit();
                }
                EXPECT_EQ(str(out), "was here") << "the loader's save was lost";
                EXPECT_EQ(loaded_values(kind, path, keys - 1), written) << "not the writer's values";
            };
            auto began = [&](TestChild& writer) {
                return eventually([&] { return fs::file_size(path) != old.size() || writer.ended(); });
            };
            for (const int step : {1, 4, 8}) {
                if (on_disk) break;
                SCOPED_TRACE(kind + ": the writer stopped at step " + std::to_string(step));
                lay_linked_file(path, old);
                fs::remove(go_loader);
                fs::remove(resume);
                TestChildRun w("save_writers_paused_writer", {{"SAVE_KIND", kind}, {"SAVE_FILE", path},
                                                              {"PAUSE_AT_STEP", std::to_string(step)},
                                                              {"PAUSE_RESUME", resume}, {"TMPDIR", logs.string()}});
                w.time_limit_s = 120;
                TestChild writer(w, logs);
                ASSERT_TRUE(began(writer));
                TestChild loader(loader_run(), tmp->path());
                ASSERT_TRUE(loader.await_output("ready"));
                write_file(go_loader, "");
                ASSERT_TRUE(eventually([&] { return holds_open(loader.pid(), path) || loader.ended(); }));
                write_file(resume, "");
                EXPECT_EQ(writer.finish().status, 0);
                EXPECT_EQ(loader.finish().status, 0);
                check();
            }
            for (int offset_ms = 0; offset_ms <= 30 && on_disk; offset_ms += 3) {
                SCOPED_TRACE(kind + ": the loader started " + std::to_string(offset_ms) + " ms after the writer");
                lay_linked_file(path, old);
                fs::remove(go);
                fs::remove(go_loader);
                TestChild writer(filled_save(kind, path, go, 'w', 1000, keys, logs), logs);
                TestChild loader(loader_run(), tmp->path());
                ASSERT_TRUE(writer.await_output("ready"));
                ASSERT_TRUE(loader.await_output("ready"));
                write_file(go, "");
                ASSERT_TRUE(began(writer));
                std::this_thread::sleep_for(std::chrono::milliseconds(offset_ms));
                write_file(go_loader, "");
                EXPECT_EQ(writer.finish().status, 0);
                EXPECT_EQ(loader.finish().status, 0);
                check();
            }
        }
    }
}

namespace {

TEST_CHILD_ENTRY(save_writers_killed_save) {
    const std::string kind = env_or("SAVE_KIND", ""), path = env_or("SAVE_FILE", "");
    // The writer killed alone (by name, say), or with its program.
    overwrite_cut::cut_off_writes_at(std::atoi(env_or("KILL_AT_STEP", "-1").c_str()),
                                     std::getenv("KILL_PROGRAM") ? CutOff::program_killed : CutOff::helper_killed);
    save_filled(kind, path, env_or("SAVE_LETTER", "x")[0], std::atoi(env_or("SAVE_WIDTH", "100").c_str()), 256);
    return 0;
}

}  // namespace

// The seeded kill generator: saves written in place, each of its own letter and length (longer
// or shorter than the last), whose writer is killed at a drawn step of the write (or not at
// all), alone or with its program. After each kill the store loads as one whole save's values,
// the last whole one's or the killed one's, and that load leaves the file the text of that
// save byte for byte; a save started on a file whose writer was killed (no load between)
// puts the old text back first, so it too leaves only whole saves.
TEST(SaveWriters, AWriterKilledAtAnyStepLeavesTheOldOrTheNewWhole) {
    std::mt19937 draw(57);
    const int rounds = 60;
    int killed = 0, alone = 0, with_program = 0, loaded_after_kill = 0;
    for (const std::string kind : {"ini", "slot"}) {
        SCOPED_TRACE(kind);
        const auto tmp = temp_folder_in_memory();
        const fs::path logs = tmp->path() / "logs";
        fs::create_directory(logs);
        const std::string path = *tmp / "save";
        struct Version {
            char letter;
            int width;
        };
        std::vector<Version> may_hold = {{'a', 500}};
        lay_linked_file(path, filled_text(kind, 'a', 500, 256));
        for (int round = 0; round < rounds; ++round) {
            const Version now{static_cast<char>('b' + round % 25), std::uniform_int_distribution<int>(300, 1000)(draw)};
            const int step = std::uniform_int_distribution<int>(-1, 15)(draw);
            const bool program_too = draw() % 2 == 0, load_after = draw() % 3 != 0;
            SCOPED_TRACE("round " + std::to_string(round) + ": step " + std::to_string(step) +
                         (program_too ? ", the program too" : ", the writer alone"));
            TestChildRun run("save_writers_killed_save", {{"SAVE_KIND", kind}, {"SAVE_FILE", path},
                                                          {"SAVE_LETTER", std::string(1, now.letter)},
                                                          {"SAVE_WIDTH", std::to_string(now.width)},
                                                          {"KILL_AT_STEP", std::to_string(step)}, {"TMPDIR", logs.string()}});
            if (program_too) run.env.emplace_back("KILL_PROGRAM", "1");
            run.time_limit_s = 120;
            const ChildOutcome saved = run_test_child(run, logs);
            const bool whole_save = saved.status == 0 && read_file(logs / "ErrorLog.txt").empty();
            fs::remove(logs / "ErrorLog.txt");
            if (whole_save) {
                may_hold = {now};
            } else {
                ++killed;
                ++(program_too ? with_program : alone);
                ASSERT_TRUE(saved.status == 0 || saved.status == 128 + SIGKILL) << saved.status << saved.err;
                may_hold.push_back(now);
            }
            // A writer killed alone leaves its program to put the old text back at once.
            if (!program_too) {
                const std::string bytes = read_file(path);
                bool whole = false;
                for (const Version& v : may_hold) whole = whole || bytes == filled_text(kind, v.letter, v.width, 256);
                EXPECT_TRUE(whole) << "its program left a file of " << bytes.size() << " bytes";
            }
            if (!load_after && round + 1 < rounds) continue;
            loaded_after_kill += !whole_save;
            const std::string values = loaded_values(kind, path, 256), bytes = read_file(path);
            bool found = false;
            for (const Version& v : may_hold) {
                if (values != whole_values(v.letter, v.width, 256)) continue;
                found = true;
                EXPECT_EQ(bytes, filled_text(kind, v.letter, v.width, 256)) << "loaded whole, but the file is not";
                may_hold = {v};
                break;
            }
            ASSERT_TRUE(found) << "the store loads as no whole save: " << values.substr(0, 200);
        }
    }
    std::printf("kills: %d (the writer alone %d, with its program %d), loaded right after: %d\n", killed, alone,
                with_program, loaded_after_kill);
    EXPECT_GT(killed, 0);
}

// Tests that need a process of their own run this test binary again as a
// child. The child runs a registered entry straight from main(), before
// GoogleTest lists or runs anything, so it never shows up as a test; and a
// test starts it one way only: in a session of its own, with its streams in
// files, under a time limit past which its whole process group and its
// private X server are killed and the test fails with what it printed. The
// child writes unbuffered, so a kill loses nothing it printed, and its group
// is ended after every run, so nothing it started outlives the test.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/private_x_server.h"

// ---- The child side ------------------------------------------------------------

using TestChildEntry = int (*)();

// Names the entry a child runs; set for the child only, never for its own children.
inline constexpr const char* TEST_CHILD_VARIABLE = "TARMINO_TEST_CHILD";

inline std::map<std::string, TestChildEntry>& test_child_entries() {
    static std::map<std::string, TestChildEntry> entries;
    return entries;
}

inline bool register_test_child_entry(const char* name, TestChildEntry entry) {
    test_child_entries()[name] = entry;
    return true;
}

// Whether this process was started to run the named entry; also true during
// static initialisation, before main() has run the entry.
inline bool is_test_child(const char* entry) {
    const char* v = std::getenv(TEST_CHILD_VARIABLE);
    return v && std::string(v) == entry;
}

// TEST_CHILD_ENTRY(name) { ...; return status; } defines an entry; what it
// returns becomes the child's exit status.
#define TEST_CHILD_ENTRY(name)                                                                                    \
    static int name##_test_child();                                                                               \
    [[maybe_unused]] static const bool name##_test_child_registered = register_test_child_entry(#name, name##_test_child); \
    static int name##_test_child()

// The first step of every test binary's main(). No test may open a message box
// nobody will click, here or in any process started from here, so the box's
// switch goes into the environment they all inherit. When this process is a
// child, runs its entry and gives the status to exit with.
inline std::optional<int> run_test_child_if_asked() {
    setenv("TARMINO_NO_MESSAGE_BOXES", "1", 1);
    const char* v = std::getenv(TEST_CHILD_VARIABLE);
    if (!v) return std::nullopt;
    const std::string name = v;
    unsetenv(TEST_CHILD_VARIABLE);
    // Its streams are files, fully buffered by default: a child killed at its
    // time limit would take unflushed lines with it, and with them the reason.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    const auto it = test_child_entries().find(name);
    if (it == test_child_entries().end()) {
        std::fprintf(stderr, "no child entry \"%s\" in this test binary\n", name.c_str());
        return 125;
    }
    // Also a child that a runtime function started, which no test can time,
    // ends by itself at the latest when ctest would give up on its test.
    alarm(1200);
    return it->second();
}

// ---- The test side ---------------------------------------------------------------

struct TestChildRun {
    TestChildRun(std::string entry_name, std::vector<std::pair<std::string, std::string>> values = {})
        : entry(std::move(entry_name)), env(std::move(values)) {}

    std::string entry;
    std::vector<std::pair<std::string, std::string>> env;  // set or replaced in the child
    std::vector<std::string> wrapper;  // programs in front of the binary, e.g. a tracer and its options
    int x_width = 0, x_height = 0;     // when set, an X server of this size is the child's DISPLAY
    // Only a hang reaches it: under the sanitizers on a loaded machine a child takes
    // minutes where a quiet one takes a second.
    int time_limit_s = 600;
};

struct ChildOutcome {
    int status = -1;  // as platform_process_wait; -1 when it never started
    std::string out, err;
};

// A running child; killed with its process group when the object goes.
class TestChild {
public:
    // Starts it; `dir` (which must exist) takes its standard streams and its
    // X server's files.
    TestChild(const TestChildRun& run, const std::filesystem::path& dir)
        : entry_(run.entry), out_path_(dir / "child_out.txt"), err_path_(dir / "child_err.txt"),
          limit_s_(run.time_limit_s), deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(run.time_limit_s)) {
        ProcessRun p;
        p.args = run.wrapper;
        p.args.push_back(platform_self_exe());
        // The leak checker refuses to run under a tracer, and a child ending
        // through exit() leaves what it still holds, which is no leak.
        p.env = {{TEST_CHILD_VARIABLE, run.entry}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        if (run.x_width > 0) {
            x_ = std::make_unique<PrivateXServer>(dir, run.x_width, run.x_height, run.time_limit_s + 10);
            if (x_->display().empty()) {
                ADD_FAILURE() << "Xvfb could not be started for the child \"" << entry_ << "\"";
                return;
            }
            p.env.emplace_back("DISPLAY", x_->display());
        }
        for (const auto& [name, value] : run.env) {
            bool replaced = false;
            for (auto& [n, v] : p.env)
                if (n == name) v = value, replaced = true;
            if (!replaced) p.env.emplace_back(name, value);
        }
        p.stdout_path = out_path_.string();
        p.stderr_path = err_path_.string();
        // A session of its own is a process group of its own, so the limit
        // reaches whatever the child started too.
        p.new_session = true;
        SpawnedProcess s;
        if (platform_spawn(p, s)) pid_ = s.pid;
        else ADD_FAILURE() << "the child \"" << entry_ << "\" could not be started";
    }
    ~TestChild() {
        if (pid_ > 0) kill_group();
    }
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    int pid() const { return pid_; }
    std::string out() const { return read_file(out_path_); }
    std::string err() const { return read_file(err_path_); }

    // Whether the child has ended (or never started), so a wait on its
    // output can end at once instead of at its bound.
    bool ended() const { return pid_ <= 0 || ended_unreaped(); }

    // Moves the time limit to `seconds` from now: a test of the limit itself lets the
    // child get ready first, however long its start takes.
    void limit_from_now(int seconds) {
        limit_s_ = seconds;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    }

    // Waits until the standard output holds `text`; false when the child
    // ended first or the time limit passed.
    bool await_output(const std::string& text) {
        while (out().find(text) == std::string::npos) {
            if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline_ || ended_unreaped())
                return out().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Waits for the end, at most until the time limit, then ends what is left
    // of the child's group: a child that ended in time may still leave a
    // process running in the background.
    ChildOutcome finish() {
        ChildOutcome r;
        if (pid_ > 0) {
            bool ended = false;
            while (!(ended = ended_unreaped()) && std::chrono::steady_clock::now() < deadline_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            r.status = kill_group();
            r.out = out();
            r.err = err();
            if (!ended)
                ADD_FAILURE() << "the child \"" << entry_ << "\" still ran after " << limit_s_
                              << " s and was killed; it printed:\n--- stdout\n" << r.out << "--- stderr\n" << r.err;
        }
        return r;
    }

private:
    // Whether the child has ended, leaving it to be reaped by finish().
    bool ended_unreaped() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    }

    // Kills the group (resumed first, should it be stopped), reaps the child
    // and gives its status. Until it is reaped, the child holds its process
    // group's number, so the kill cannot reach a group that took it over.
    int kill_group() {
        kill(-pid_, SIGCONT);
        kill(-pid_, SIGKILL);
        const int status = platform_process_wait(pid_);
        pid_ = -1;
        x_.reset();
        return status;
    }

    std::string entry_;
    std::filesystem::path out_path_, err_path_;
    int limit_s_;
    std::chrono::steady_clock::time_point deadline_;
    std::unique_ptr<PrivateXServer> x_;
    int pid_ = -1;
};

// Runs the child to its end (or its time limit).
inline ChildOutcome run_test_child(const TestChildRun& run, const std::filesystem::path& dir) {
    return TestChild(run, dir).finish();
}

// Helpers of the network game's load and flow tests, whose host runs in a
// process of its own so its memory can be read from /proc: the host process
// itself, its memory figures and the figures of its result line.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "tests/net/net_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = kThreadSanitized;
#endif

// A "VmXxx:" figure of this process in kB, 0 when absent.
inline long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// Limits this process's address space to `bytes`; false when refused.
inline bool limit_address_space(rlim_t bytes) {
    rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// A figure from a result line ("name=value"); -1 when absent.
inline double result_figure(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(name + "=");
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + name.size() + 1);
}

// A host program, this binary again as the child entry `name`, its script in
// the environment variable `variable`, under a time limit. The quarantine of
// freed memory would count against the host.
inline TestChildRun netgame_host_child_run(const char* name, const char* variable, const std::string& script,
                                           int time_limit_s) {
    TestChildRun run(name, {{variable, script}, {"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=1"}});
    run.time_limit_s = time_limit_s;
    return run;
}

// How long a host program of a test runs at most before it calls its test
// hung: a test moves a hundred megabytes through it, minutes on a loaded
// sanitizer build.
inline constexpr int kHostHangMs = 900000;

// The host process: this binary again, started with a script as its
// netgame_peer entry, its "ready" line read. It runs under the test's time
// limit.
class NetgameHostProcess {
public:
    explicit NetgameHostProcess(const std::string& script) : child_(run_of(script), dir_.path()) {
        ready = line(30000);
    }
    // Scripts name it with "DIR"; a file made there is a signal to the host.
    NetgameHostProcess(const std::string& script, bool) : child_(run_of(with_dir(script)), dir_.path()) {
        ready = line(30000);
    }
    void signal(const char* name) { std::ofstream(dir_.path() / name).put('\n'); }
    // The next line within the wait; "" when none came, at once when the
    // host ended without it.
    std::string line(int wait_ms) {
        const double end = platform_clock_ms() + wait_ms;
        std::string got;
        eventually(
            [&] {
                // Looked at before the output, so a last line is still read.
                const bool ended = child_.ended();
                const std::string out = child_.out();
                const std::size_t at = out.find('\n', read_);
                if (at == std::string::npos) return ended;
                got = out.substr(read_, at - read_);
                read_ = at + 1;
                return true;
            },
            end - platform_clock_ms());
        return got;
    }
    // Whether the host process has ended.
    bool ended() const { return child_.ended(); }
    // The exit status once it ended (within the child's time limit).
    int wait_exit() { return child_.finish().status; }
    std::string ready;

private:
    std::string with_dir(std::string script) const { return script.replace(script.find("DIR"), 3, dir_.str()); }
    static TestChildRun run_of(const std::string& script) {
        return netgame_host_child_run("netgame_peer", "TARMINO_NETGAME_PEER", script, kHostHangMs / 1000 + 60);
    }
    TempFolder dir_{"netgame_host_"};
    TestChild child_;
    std::size_t read_ = 0;
};

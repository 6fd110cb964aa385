// Whether a process, or any process of a group, still runs, as /proc tells it.
// One that has ended but is not yet reaped (a zombie) runs no more: where
// nobody reaps orphans, as under a test binary or ctest that is the first
// process of a container without an init, what was killed stays a zombie, and
// kill(pid, 0) still answers for it.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"

struct ProcessStat {
    char state = 0;  // 0 when the process is gone
    long group = 0;
    bool runs() const { return state != 0 && state != 'Z' && state != 'X'; }
};

// The state and process group of /proc/<pid>/stat; the fields follow the
// last ')', since the command's name between parentheses may hold any byte.
inline ProcessStat process_stat(long pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    ProcessStat s;
    if (close == std::string::npos || close + 2 >= stat.size()) return s;
    s.state = stat[close + 2];
    char* end = nullptr;
    std::strtol(stat.c_str() + close + 3, &end, 10);  // parent
    s.group = std::strtol(end, nullptr, 10);
    return s;
}

inline bool process_runs(long pid) { return process_stat(pid).runs(); }

// A /proc of another PID namespace names other processes than kill() does;
// then, or without a /proc, the kill's answer alone counts (a zombie runs).
inline bool process_group_runs(long group) {
    if (kill(static_cast<pid_t>(-group), 0) != 0 && errno == ESRCH) return false;
    if (std::atol(read_file("/proc/self/stat").c_str()) != long(getpid())) return true;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const ProcessStat s = process_stat(std::atol(name.c_str()));
        if (s.group == group && s.runs()) return true;
    }
    return bool(ec);
}

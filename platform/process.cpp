// Processes over posix_spawn and waitpid: no shell between the caller and
// the program, so arguments arrive exactly as given; the program search and
// the child's start-up state are ours, not the shell's.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// Starts child programs, collects their exit status and reads what they answer through a pipe. A
// spawn resolves the program, builds its argument and environment arrays, lists the descriptor
// changes and signal state for the child, and hands back a pid with an optional pipe end. That pid
// is then waited for, polled until it ends, or released to a background thread. Ending a child by
// any of these reaps it, so its pid must not be used afterwards.
extern char** environ;

namespace {

// Inherited entries come first, without those that `run.env` sets, and the caller's own pairs are
// appended after them.
std::vector<std::string> merged_environment(const ProcessRun& run) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : run.env) {
            // The "=" is part of the comparison, so setting "AB" replaces "AB=1" but leaves
            // "ABC=1" alone.
            if (entry.compare(0, name.size() + 1, name + "=") == 0) {
                replaced = true;
                break;
            }
        }
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [name, value] : run.env) env.push_back(name + "=" + value);
    return env;
}

// Gives the null-terminated array that posix_spawn expects. The pointers borrow from `strings`,
// which must outlive the result and stay unchanged while it is in use.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// A folder can pass the X_OK test too, hence the check for a regular file.
bool is_executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137, the number a shell would report.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string platform_program_find(const std::string& name, const std::string& first_folder) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
    if (!first_folder.empty() && is_executable_file(first_folder + "/" + name)) return first_folder + "/" + name;
    const char* path = std::getenv("PATH");
    // The fallback list serves only an unset PATH. One that is set but empty yields a single empty
    // folder, which is skipped, so nothing is found.
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // For "/a:/b" (size 5) the folders start at 0 and 3, then `start` becomes 6 and the loop ends.
    // Once the last folder is done, `start` is always past the size.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        // Empty and relative entries name the current folder (or one below
        // it): a document folder must never supply the program.
        if (!folder.empty() && folder[0] == '/' && is_executable_file(folder + "/" + name))
            return folder + "/" + name;
        start = end + 1;
    }
    return {};
}

bool platform_spawn(const ProcessRun& run, SpawnedProcess& out) {
    out = SpawnedProcess{};
    if (run.args.empty()) return false;
    std::string program = platform_program_find(run.args[0], run.first_folder);
    if (program.empty()) return false;
    // These copies own the characters behind `argv` and `envp` and must live until posix_spawn
    // returns. The child sees args[0] as the caller wrote it, while the resolved path in `program`
    // picks the file to run.
    std::vector<std::string> args = run.args;
    std::vector<std::string> env = merged_environment(run);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    int answer[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of children that other threads start meanwhile.
    if (run.answer_pipe && pipe2(answer, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so a later one wins for the same descriptor. A
    // stdout path therefore overrides the answer pipe, which overrides `streams`.
    if (run.streams == ChildStreams::Null) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (run.stderr_null) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The copy on descriptor 1 does not carry the close-on-exec flag. It has to be made before
    // descriptors from 3 up are closed, since the original write end is normally among them.
    if (run.answer_pipe) posix_spawn_file_actions_adddup2(&actions, answer[1], 1);
    if (!run.stdout_path.empty())
        posix_spawn_file_actions_addopen(&actions, 1, run.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!run.stderr_path.empty())
        posix_spawn_file_actions_addopen(&actions, 2, run.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Open files, sockets and the GL driver's descriptors stay ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Ignored signals and the blocked mask would otherwise pass through exec to the child, which
    // could then miss a SIGTERM or SIGPIPE.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (run.new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's copy of the write end must go, or the reader would never see end of file after
    // the child exits.
    if (run.answer_pipe) close(answer[1]);
    if (rc != 0) {
        if (run.answer_pipe) close(answer[0]);
        return false;
    }
    out.pid = pid;
    out.answer_fd = run.answer_pipe ? answer[0] : -1;
    return true;
}

int platform_process_wait(int pid) {
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handler may interrupt the wait while the child still runs, so only other errors
        // end it.
        if (errno != EINTR) return -1;
    }
    return decode_status(status);
}

bool platform_process_poll(int pid, int& status) {
    if (pid <= 0) return false;
    int raw = 0;
    pid_t r = waitpid(pid, &raw, WNOHANG);
    if (r == pid) {
        status = decode_status(raw);
        return true;
    }
    // With no such child left to collect, the poll reports an end with status -1, so a caller
    // polling in a loop does not spin for ever.
    if (r < 0 && errno == ECHILD) {
        status = -1;
        return true;
    }
    return false;
}

void platform_process_release(int pid) {
    if (pid <= 0) return;
    // The thread blocks in the wait and takes the exit status, so the caller must not wait for or
    // poll this pid again.
    std::thread([pid] { platform_process_wait(pid); }).detach();
}

std::string platform_answer_read_line(int fd, size_t limit) {
    std::string line;
    bool line_done = false;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Once the line is complete the outer loop keeps reading but stores nothing. With a limit
        // of 3, "abcde\nxyz" gives "abc".
        for (ssize_t i = 0; i < n && !line_done; ++i) {
            if (buf[i] == '\n') line_done = true;
            else if (line.size() < limit) line += buf[i];
        }
    }
    close(fd);
    // Drops the CR of a CR LF line end; it is still there only if it fitted within the limit.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int platform_process_run_and_wait(const ProcessRun& run) {
    SpawnedProcess child;
    if (!platform_spawn(run, child)) return -1;
    return platform_process_wait(child.pid);
}

std::string platform_self_exe() {
    char buf[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string platform_self_exe_folder() {
    std::string exe = platform_self_exe();
    size_t cut = exe.rfind('/');
    // "/usr/bin/app" gives "/usr/bin". An unknown path has no slash and gives "".
    return cut == std::string::npos ? std::string() : exe.substr(0, cut);
}

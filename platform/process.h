// Running other programs: one spawner over posix_spawn, with no shell between
// the caller and the program, so arguments arrive exactly as given. Children
// start with default signal handling, an empty signal mask and no descriptor
// of ours above 2, whatever the runtime holds open at the time.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Where a child's standard streams go.
enum class ChildStreams {
    Shared,   // the caller's own
    Null,     // all three on /dev/null
};

struct ProcessRun {
    std::vector<std::string> args;  // program first: a path, or a bare name to search
    std::vector<std::pair<std::string, std::string>> env;  // set (or replace) these
    std::string stdout_path;  // empty: as `streams` says
    std::string stderr_path;  // empty: as `streams` says
    ChildStreams streams = ChildStreams::Shared;
    bool stderr_null = false;   // only stderr to /dev/null
    bool answer_pipe = false;   // stdout into a pipe the caller reads
    bool new_session = false;   // the child leaves our terminal (setsid)
    // A bare program name is looked for in this folder first, then in the
    // absolute folders of PATH; never in the current folder.
    std::string first_folder;
};

struct SpawnedProcess {
    int pid = -1;
    int answer_fd = -1;  // read end of the answer pipe, when asked for
};

// Path of the program a bare name stands for, "" when there is none. A name
// with a "/" is taken as it is (relative to the current folder).
std::string platform_program_find(const std::string& name, const std::string& first_folder);

// Starts the program; false (nothing started) when it cannot be found or
// started.
bool platform_spawn(const ProcessRun& run, SpawnedProcess& out);

// Waits without limit. The exit status 0..255, 128 + the signal for a killed
// process, -1 when there is no such child.
int platform_process_wait(int pid);
// Without blocking: true with the status when the child has ended.
bool platform_process_poll(int pid, int& status);
// Leaves the child to a background reaper, so it never stays a zombie.
void platform_process_release(int pid);

// Reads the first line of the answer pipe (at most `limit` bytes of it kept,
// the line end dropped), drains the rest so the child never blocks on a full
// pipe, and closes the descriptor.
std::string platform_answer_read_line(int fd, size_t limit);

// Spawns and waits: the exit status as `platform_process_wait`, -1 when the
// program could not be started.
int platform_process_run_and_wait(const ProcessRun& run);

// Path of the running executable ("" when unknown), and its folder.
std::string platform_self_exe();
std::string platform_self_exe_folder();

// An in-place write cut off at a chosen step, as a kill of its writer leaves it: the writer's
// step hook ends the helper there in one of three ways.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/file_overwrite.h"
#include "platform/fs.h"

enum class CutOff {
    helper_ends,     // the helper leaves; its program lives on and leaves the file as it is
    helper_killed,   // the helper alone is killed (by name, say); its program lives on
    program_killed,  // the program first, then the helper (the out-of-memory killer ends both)
};

namespace overwrite_cut {

inline int end_at_step = -1, steps_seen = 0;
inline CutOff how = CutOff::helper_ends;
inline long program = 0;

// Runs in the helper, which shares the program's memory: system calls only.
__attribute__((no_sanitize("address", "thread", "undefined"))) inline void end_at_a_step() {
    if (steps_seen++ != end_at_step) return;
    const long self = ::syscall(SYS_getpid);
    if (how == CutOff::program_killed && program != self) ::syscall(SYS_kill, program, SIGKILL);
    if (how != CutOff::helper_ends) ::syscall(SYS_kill, self, SIGKILL);
    ::syscall(SYS_exit, 0);
}

// From now on every in-place write of this process is cut off so at `step` (-1: never).
inline void cut_off_writes_at(int step, CutOff cut) {
    end_at_step = step;
    steps_seen = 0;
    how = cut;
    program = static_cast<long>(getpid());
    platform_file_overwrite_set_step_hook(end_at_a_step);
}

}  // namespace overwrite_cut

// Writes `now` over the file at `path`, the helper ending at `step` (-1: never); false when the
// file could not be opened or locked.
inline bool overwrite_cut_off_at(const std::string& path, const std::string& now, int step,
                                 CutOff cut = CutOff::helper_ends) {
    const int to = platform_file_open_over(path.c_str());
    const int from = platform_file_create_in_memory();
    const bool ready = to >= 0 && from >= 0 && platform_file_write(from, now.data(), now.size()) &&
                       platform_file_lock_wait(to, 0) == FileLockWait::held;
    if (ready) {
        overwrite_cut::cut_off_writes_at(step, cut);
        platform_file_overwrite(to, from);
        platform_file_overwrite_set_step_hook(nullptr);
    }
    platform_file_close(from);
    platform_file_close(to);
    return ready;
}

// Overwriting a file from a helper that outlives a kill of its program: made as
// posix_spawn makes its child (sharing memory, the caller waiting), it leaves
// the process group first, so a kill of the group no longer reaches it, and
// then makes system calls only, as a child sharing its parent's memory must.
#include "platform/file_overwrite.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

FileLockWait platform_file_lock_wait(int fd, int wait_ms) {
    const timespec pause{0, 10 * 1000 * 1000};
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLockWait::held;
        if (errno != EWOULDBLOCK && errno != EINTR) return FileLockWait::no_service;
        if (waited >= wait_ms) return FileLockWait::busy;
        ::nanosleep(&pause, nullptr);
    }
}

namespace {

struct OverwriteJob {
    int to, from;
    uint64_t size, old_size;
    OverwriteResult result;
};

// What follows runs in the helper: system calls only, never the sanitizers' hooks.
#define HELPER_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

// Copies n bytes of the new file from offset `at` to the same offset of the old one, in the
// kernel (no mapping of the bytes, whose unmapping would stop every processor the helper ran on).
HELPER_CODE bool put_all(const OverwriteJob& job, uint64_t at, uint64_t n) {
    if (::syscall(SYS_lseek, job.to, at, SEEK_SET) < 0) return false;
    off_t from = static_cast<off_t>(at);
    while (n > 0) {
        const uint64_t want = n > (uint64_t{1} << 30) ? (uint64_t{1} << 30) : n;
        const long put = ::syscall(SYS_sendfile, job.to, job.from, &from, want);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        n -= static_cast<uint64_t>(put);
    }
    return true;
}

HELPER_CODE bool flushed(int fd) { return ::syscall(SYS_fsync, fd) == 0; }

HELPER_CODE OverwriteResult overwrite_steps(const OverwriteJob& job) {
    if (job.size > job.old_size) {
        // The room first: the new bytes past the old end, on the disk, before an old one changes.
        const uint64_t tail = job.size - job.old_size;
        if (!put_all(job, job.old_size, tail) || !flushed(job.to)) {
            const int why = errno;
            if (::syscall(SYS_ftruncate, job.to, job.old_size) != 0) return OverwriteResult::damaged;
            return why == ENOSPC || why == EDQUOT || why == EFBIG ? OverwriteResult::no_room : OverwriteResult::untouched;
        }
    }
    const uint64_t head = job.size < job.old_size ? job.size : job.old_size;
    if (!put_all(job, 0, head)) return OverwriteResult::damaged;
    if (job.size < job.old_size && ::syscall(SYS_ftruncate, job.to, job.size) != 0) return OverwriteResult::damaged;
    return flushed(job.to) ? OverwriteResult::written : OverwriteResult::damaged;
}

HELPER_CODE int helper_main(void* context) {
    auto* job = static_cast<OverwriteJob*>(context);
    ::syscall(SYS_setsid);
    // A handler of the program must never run here, on memory the program shares; and no
    // signal but a kill aimed at the helper itself may end it midway.
    const uint64_t all = ~uint64_t{0};
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, nullptr, sizeof all);
    job->result = overwrite_steps(*job);
    ::syscall(SYS_exit, 0);
    return 0;
}

}  // namespace

OverwriteResult platform_file_overwrite(int to, int from) {
    struct stat old_st, new_st;
    if (::fstat(to, &old_st) != 0 || ::fstat(from, &new_st) != 0) return OverwriteResult::untouched;
    OverwriteJob job{to, from, static_cast<uint64_t>(new_st.st_size), static_cast<uint64_t>(old_st.st_size),
                     OverwriteResult::untouched};
    // The helper's stack is this process's memory, which lives on with the helper.
    std::vector<unsigned char> stack(size_t{64} << 10);
    const pid_t pid = ::clone(helper_main, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &job);
    if (pid > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    } else {
        job.result = overwrite_steps(job);  // no helper to be had: written from here
    }
    return job.result;
}

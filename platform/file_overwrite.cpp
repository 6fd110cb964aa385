// Overwriting a file from a helper that outlives a kill of its program: made as
// posix_spawn makes its child (sharing memory, the caller waiting), it leaves
// the process group first, so a kill of the group no longer reaches it, and
// then makes system calls only, as a child sharing its parent's memory must.
// What kills the helper itself (the out-of-memory killer, which ends every
// process of the memory it shares, a container stopping, a kill by name) is
// met by the undo record: the old bytes the write covers are kept past the
// file's end, behind a trailer written first, so a file cut off midway is
// always one a reader can recognise and put back.
#include "platform/file_overwrite.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/fs.h"

FileLockWait platform_file_lock_wait(int fd, int wait_ms, bool shared) {
    const timespec pause{0, 10 * 1000 * 1000};
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return FileLockWait::held;
        if (errno != EWOULDBLOCK && errno != EINTR) return FileLockWait::no_service;
        if (waited >= wait_ms) return FileLockWait::busy;
        ::nanosleep(&pause, nullptr);
    }
}

namespace {

std::atomic<OverwriteStepHook> step_hook{nullptr};

// The undo record: the kept bytes at `at`, then zeros up to the trailer, which starts at a
// multiple of its size (so one write of it never spans two pages, and a kill leaves all of it
// or none) and ends the file.
constexpr char UNDO_MAGIC[16] = {'t', 'a', 'r', 'm', 'i', 'n', 'o', ' ', 'u', 'n', 'd', 'o', '\0', '\1', '\r', '\n'};
constexpr uint64_t TRAILER_SIZE = 64;

struct UndoTrailer {
    uint64_t old_size = 0;  // the file's size before the write
    uint64_t kept = 0;      // bytes of its start kept
    uint64_t at = 0;        // where they are kept
    uint64_t kept_hash = 0;
};

// FNV-1a over eight bytes at a time (then the bytes left): kept bytes are hashed on every save in
// place, so a megabyte takes a tenth of a millisecond, not a millisecond.
uint64_t hash_of(const unsigned char* bytes, size_t n) {
    uint64_t h = 14695981039346656037ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }
    for (; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h ^ n;
}

void put_u64(unsigned char* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t get_u64(const unsigned char* at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

void encode_trailer(const UndoTrailer& t, unsigned char* out) {
    memset(out, 0, TRAILER_SIZE);
    memcpy(out, UNDO_MAGIC, sizeof UNDO_MAGIC);
    put_u64(out + 16, t.old_size);
    put_u64(out + 24, t.kept);
    put_u64(out + 32, t.at);
    put_u64(out + 40, t.kept_hash);
    put_u64(out + 56, hash_of(out, 56));
}

// The trailer ending a file of `size` bytes, when those bytes are one and it fits the file.
bool decode_trailer(const unsigned char* in, uint64_t size, UndoTrailer* t) {
    if (memcmp(in, UNDO_MAGIC, sizeof UNDO_MAGIC) != 0 || get_u64(in + 56) != hash_of(in, 56)) return false;
    t->old_size = get_u64(in + 16);
    t->kept = get_u64(in + 24);
    t->at = get_u64(in + 32);
    t->kept_hash = get_u64(in + 40);
    const uint64_t start = size - TRAILER_SIZE;
    return t->kept <= t->old_size && t->old_size <= t->at && t->at <= start && t->kept <= start - t->at &&
           start - t->at - t->kept < TRAILER_SIZE;
}

uint64_t trailer_start(uint64_t at, uint64_t kept) { return (at + kept + TRAILER_SIZE - 1) / TRAILER_SIZE * TRAILER_SIZE; }

struct OverwriteJob {
    int to, from;
    uint64_t size, old_size;
    const unsigned char* kept;  // the old bytes the write covers
    const unsigned char* trailer;
    OverwriteStepHook hook;
    OverwriteResult result;
    // How far the helper got, for its program should the helper be killed: 1 once the record is
    // in the file, 2 once the cut has dropped it.
    mutable volatile uint8_t stage;
};

// What follows runs in the helper: system calls only, never the sanitizers' hooks.
#define HELPER_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

// Bytes changed in one step: a kill between steps meets every stage of a write.
constexpr uint64_t STEP_BYTES = uint64_t{64} << 10;

HELPER_CODE void before_step(const OverwriteJob& job) {
    if (job.hook) job.hook();
}

// Copies n bytes of the new file from offset `at` to the same offset of the old one, in the
// kernel (no mapping of the bytes, whose unmapping would stop every processor the helper ran on).
HELPER_CODE bool put_all(const OverwriteJob& job, uint64_t at, uint64_t n) {
    if (::syscall(SYS_lseek, job.to, at, SEEK_SET) < 0) return false;
    off_t from = static_cast<off_t>(at);
    while (n > 0) {
        before_step(job);
        const uint64_t want = n > STEP_BYTES ? STEP_BYTES : n;
        const long put = ::syscall(SYS_sendfile, job.to, job.from, &from, want);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        n -= static_cast<uint64_t>(put);
    }
    return true;
}

// Writes n bytes of memory at offset `at` of the old file.
HELPER_CODE bool put_bytes(const OverwriteJob& job, const unsigned char* bytes, uint64_t at, uint64_t n, bool steps) {
    while (n > 0) {
        if (steps) before_step(job);
        const uint64_t want = n > STEP_BYTES ? STEP_BYTES : n;
        const long put = ::syscall(SYS_pwrite64, job.to, bytes, want, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        at += static_cast<uint64_t>(put);
        n -= static_cast<uint64_t>(put);
    }
    return true;
}

HELPER_CODE bool flushed(const OverwriteJob& job) {
    before_step(job);
    return ::syscall(SYS_fsync, job.to) == 0;
}

HELPER_CODE bool cut(const OverwriteJob& job, uint64_t size) {
    before_step(job);
    return ::syscall(SYS_ftruncate, job.to, size) == 0;
}

// A step before any old byte changed failed: the file goes back to its old size.
HELPER_CODE OverwriteResult back_before_overwrite(const OverwriteJob& job, int why) {
    if (::syscall(SYS_ftruncate, job.to, job.old_size) != 0) return OverwriteResult::damaged;
    return why == ENOSPC || why == EDQUOT || why == EFBIG ? OverwriteResult::no_room : OverwriteResult::untouched;
}

// A step after old bytes changed failed: the kept ones go back, then the old size.
HELPER_CODE OverwriteResult back_after_overwrite(const OverwriteJob& job) {
    const uint64_t kept = job.size < job.old_size ? job.size : job.old_size;
    if (!put_bytes(job, job.kept, 0, kept, false) || ::syscall(SYS_ftruncate, job.to, job.old_size) != 0 ||
        ::syscall(SYS_fsync, job.to) != 0)
        return OverwriteResult::damaged;
    return OverwriteResult::untouched;
}

HELPER_CODE OverwriteResult overwrite_steps(const OverwriteJob& job) {
    const uint64_t kept = job.size < job.old_size ? job.size : job.old_size;
    const uint64_t at = job.size > job.old_size ? job.size : job.old_size;
    // The trailer first: from then on the file ends in it, and a reader finds the record. Then
    // the kept bytes, and the new bytes past the old end (the room the new text takes).
    before_step(job);
    job.stage = 1;
    if (!put_bytes(job, job.trailer, trailer_start(at, kept), TRAILER_SIZE, false) ||
        !put_bytes(job, job.kept, at, kept, true) ||
        (job.size > job.old_size && !put_all(job, job.old_size, job.size - job.old_size)))
        return back_before_overwrite(job, errno);
    // Growing, the room is made sure of on the disk too (some file systems report a full disk
    // only when flushing); a save no longer than the old text takes room for the record only.
    if (job.size > job.old_size && !flushed(job)) return back_before_overwrite(job, errno);
    // Then the old bytes, and the cut that drops the record: the new text is whole.
    if (!put_all(job, 0, kept) || !cut(job, job.size)) return back_after_overwrite(job);
    job.stage = 2;
    return flushed(job) ? OverwriteResult::written : OverwriteResult::damaged;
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

bool read_all(int fd, unsigned char* out, uint64_t n, uint64_t at) {
    return platform_file_pread(fd, out, n, at) == static_cast<int64_t>(n);
}

// The record a file open on fd ends in; false when it ends in none.
bool undo_record_of(int fd, UndoTrailer* t) {
    struct stat st;
    unsigned char trailer[TRAILER_SIZE];
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<uint64_t>(st.st_size);
    return size >= TRAILER_SIZE && size % TRAILER_SIZE == 0 && read_all(fd, trailer, TRAILER_SIZE, size - TRAILER_SIZE) &&
           decode_trailer(trailer, size, t);
}

// Puts the record's kept bytes back (when they are whole: else the write never reached the old
// ones) and cuts the file to its old size. Done twice, it does the same.
bool undo(int fd, const UndoTrailer& t) {
    std::vector<unsigned char> kept(t.kept);
    if (!read_all(fd, kept.data(), t.kept, t.at)) return false;
    if (hash_of(kept.data(), kept.size()) == t.kept_hash) {
        for (uint64_t done = 0; done < t.kept;) {
            const ssize_t put = ::pwrite(fd, kept.data() + done, t.kept - done, static_cast<off_t>(done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += static_cast<uint64_t>(put);
        }
        if (::fsync(fd) != 0) return false;
    }
    return ::ftruncate(fd, static_cast<off_t>(t.old_size)) == 0 && ::fsync(fd) == 0;
}

}  // namespace

void platform_file_overwrite_set_step_hook(OverwriteStepHook hook) { step_hook = hook; }

UndoCheck platform_file_undo_check(int fd) {
    UndoTrailer t;
    if (!undo_record_of(fd, &t)) return UndoCheck::none;
    // Another reader may hold the lock shared meanwhile; the repair waits for it, as a writer does.
    if (platform_file_lock_wait(fd, 10000) == FileLockWait::busy) return UndoCheck::failed;
    char again[32];
    std::snprintf(again, sizeof again, "/proc/self/fd/%d", fd);
    int rw;
    do {
        rw = ::open(again, O_RDWR | O_CLOEXEC);
    } while (rw < 0 && errno == EINTR);
    struct stat a, b;
    const bool same = rw >= 0 && ::fstat(fd, &a) == 0 && ::fstat(rw, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // Read again under the exclusive lock: another reader may have put it back first.
    const bool done = same && (!undo_record_of(rw, &t) || undo(rw, t));
    if (rw >= 0) ::close(rw);
    return done ? UndoCheck::restored : UndoCheck::failed;
}

OverwriteResult platform_file_overwrite(int to, int from) {
    if (platform_file_undo_check(to) == UndoCheck::failed) return OverwriteResult::untouched;
    struct stat old_st, new_st;
    if (::fstat(to, &old_st) != 0 || ::fstat(from, &new_st) != 0) return OverwriteResult::untouched;
    const auto size = static_cast<uint64_t>(new_st.st_size), old_size = static_cast<uint64_t>(old_st.st_size);
    // The old bytes the new ones cover, kept in the record before they change.
    std::vector<unsigned char> kept(size < old_size ? size : old_size);
    if (!read_all(to, kept.data(), kept.size(), 0)) return OverwriteResult::untouched;
    UndoTrailer t;
    t.old_size = old_size;
    t.kept = kept.size();
    t.at = size > old_size ? size : old_size;
    t.kept_hash = hash_of(kept.data(), kept.size());
    unsigned char trailer[TRAILER_SIZE];
    encode_trailer(t, trailer);
    OverwriteJob job{to, from, size, old_size, kept.data(), trailer, step_hook.load(), OverwriteResult::untouched, 0};
    // The helper's stack is this process's memory, which lives on with the helper.
    std::vector<unsigned char> stack(size_t{64} << 10);
    const pid_t pid = ::clone(helper_main, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &job);
    if (pid > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A helper killed midway: its record goes back at once, not at the file's next open.
        if (WIFSIGNALED(status) && job.stage == 1)
            job.result = platform_file_undo_check(to) == UndoCheck::failed ? OverwriteResult::damaged : OverwriteResult::untouched;
        if (WIFSIGNALED(status) && job.stage == 2)
            job.result = ::fsync(to) == 0 ? OverwriteResult::written : OverwriteResult::damaged;
    } else {
        job.result = overwrite_steps(job);  // no helper to be had: written from here
    }
    return job.result;
}

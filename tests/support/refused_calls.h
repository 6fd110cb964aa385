// A process that meets a file system's missing features on any machine: a seccomp filter
// answers the calls a FUSE, NFS or SMB mount refuses with the error such a mount gives, so a
// test takes that path through the real calls where no such mount can be had. It holds for
// the process and its children from then on.
#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

struct RefusedCalls {
    bool unnamed_files = false;  // open with O_TMPFILE: EOPNOTSUPP, as file systems without them answer
    bool locks = false;          // flock: ENOLCK, as NFS without its lock service answers
};

// False when the filter could not be installed (a kernel without seccomp filters).
inline bool refuse_calls(const RefusedCalls& refused) {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr unsigned no_flag = 0xFFFFFFFFu;  // matched by no call's flags
    const unsigned tmpfile_bit = refused.unnamed_files ? unsigned{__O_TMPFILE} : no_flag;
    const unsigned flock_nr = refused.locks ? unsigned{__NR_flock} : no_flag;
    const unsigned flags_low = offsetof(seccomp_data, args) + 2 * sizeof(__u64);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, flock_nr, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_low),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, tmpfile_bit),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, tmpfile_bit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

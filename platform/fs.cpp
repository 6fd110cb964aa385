// Files and folders over POSIX calls. Every call loops on EINTR and short
// transfers, opens with O_CLOEXEC, and takes its name through one bounded copy.
#include "platform/fs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

bool platform_path_copy(const char* name, char* out) {
    out[0] = '\0';
    if (!name) return false;
    size_t n = strnlen(name, PLATFORM_PATH_MAX);
    if (n >= PLATFORM_PATH_MAX) return false;
    for (size_t i = 0; i < n; ++i) out[i] = name[i] == '\\' ? '/' : name[i];
    out[n] = '\0';
    return true;
}

namespace {

// The bounded copy every call makes of its name; empty names fail too.
struct SysPath {
    char text[PLATFORM_PATH_MAX];
    bool ok;
    explicit SysPath(const char* name) { ok = platform_path_copy(name, text) && text[0] != '\0'; }
};

int open_retry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

PathKind platform_path_kind(const char* name) {
    SysPath p(name);
    if (!p.ok) return PathKind::missing;
    struct stat st;
    if (::stat(p.text, &st) != 0) return PathKind::missing;
    if (S_ISDIR(st.st_mode)) return PathKind::folder;
    if (S_ISREG(st.st_mode)) return PathKind::file;
    return PathKind::other;
}

int platform_file_open_read(const char* name) {
    SysPath p(name);
    if (!p.ok) return -1;
    // O_NONBLOCK keeps a pipe from stalling the open; fstat then refuses it.
    int fd = open_retry(p.text, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int platform_file_open_write(const char* name) {
    SysPath p(name);
    if (!p.ok) return -1;
    struct stat st;
    if (::stat(p.text, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (::rmdir(p.text) != 0) return -1;
    }
    return open_retry(p.text, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

int platform_file_open_append(const char* name) {
    SysPath p(name);
    if (!p.ok) return -1;
    int fd = open_retry(p.text, O_WRONLY | O_CREAT, 0666);
    if (fd >= 0 && ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int platform_file_create_new(const char* name) {
    SysPath p(name);
    if (!p.ok) return -1;
    return open_retry(p.text, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

namespace {

const char DRAWN_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t DRAWN_RANDOM = 6;

// The two letters that close a drawn name: a hash of the name's last part (its folder left
// out) up to them, so a name a person or another program chose seldom ends in them.
void check_letters(const char* base, size_t n, char* out) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(base[i])) * 16777619u;
    out[0] = DRAWN_LETTERS[h % (sizeof DRAWN_LETTERS - 1)];
    out[1] = DRAWN_LETTERS[(h / (sizeof DRAWN_LETTERS - 1)) % (sizeof DRAWN_LETTERS - 1)];
}

const char* last_part(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Draws names prefix + six letters and digits + two check letters into out until `take`
// accepts one (it answers 1 when taken, 0 for a name in use, -1 to give up). A name taken
// already (a stale file, another writer's) is drawn again; 62^6 names make a hundred draws in
// a row that all meet one as good as impossible.
template <class Take>
bool draw_unique_name(const char* prefix, char* out, size_t size, Take take) {
    SysPath p(prefix);
    const size_t n = p.ok ? strlen(p.text) : 0;
    if (size > 0) out[0] = '\0';
    if (!p.ok || n + PLATFORM_DRAWN_LETTERS + 1 > size || n + PLATFORM_DRAWN_LETTERS >= PLATFORM_PATH_MAX) return false;
    memcpy(out, p.text, n);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char draw[DRAWN_RANDOM];
        ssize_t got;
        do {
            got = ::getrandom(draw, sizeof draw, 0);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof draw)) break;
        for (size_t i = 0; i < DRAWN_RANDOM; ++i) out[n + i] = DRAWN_LETTERS[draw[i] % (sizeof DRAWN_LETTERS - 1)];
        const char* base = last_part(out);
        check_letters(base, static_cast<size_t>(out + n + DRAWN_RANDOM - base), out + n + DRAWN_RANDOM);
        out[n + PLATFORM_DRAWN_LETTERS] = '\0';
        const int taken = take(out);
        if (taken > 0) return true;
        if (taken < 0) break;
    }
    out[0] = '\0';
    return false;
}

// 0 once the lock is held, else the error: EWOULDBLOCK while another open holds it; any
// other where the file system keeps no locks (NFS without its lock service answers ENOLCK).
int lock_error(int fd) {
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

bool lock_now(int fd) { return lock_error(fd) == 0; }

// Whether name is, without following a link, the file open on fd.
bool names_open_file(int fd, const char* name) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::lstat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int platform_file_create_unique(const char* prefix, char* out, size_t size) {
    int fd = -1;
    draw_unique_name(prefix, out, size, [&fd](const char* name) {
        fd = open_retry(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0) return errno == EEXIST ? 0 : -1;
        // Until the lock is taken, a save cleaning up may take the file for a dead writer's
        // and remove it: then it is no longer ours, and another name is drawn.
        // Where the file system keeps no locks, no save can take it for a dead writer's either.
        const int locked = lock_error(fd);
        if (locked != EWOULDBLOCK && names_open_file(fd, name)) return 1;
        ::close(fd);
        fd = -1;
        return 0;
    });
    return fd;
}

int platform_file_create_anonymous(const char* folder) {
    SysPath p(folder);
    if (!p.ok) return -1;
    const int fd = open_retry(p.text, O_RDWR | O_TMPFILE, 0666);
    if (fd >= 0 && !lock_now(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool platform_file_link_unique(int fd, const char* prefix, char* out, size_t size) {
    char proc_name[64];
    std::snprintf(proc_name, sizeof proc_name, "/proc/self/fd/%d", fd);
    return draw_unique_name(prefix, out, size, [&](const char* name) {
        // Through /proc any user may link the file; without /proc only a process allowed to
        // open any file by its descriptor may.
        int r = ::linkat(AT_FDCWD, proc_name, AT_FDCWD, name, AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT) r = ::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH);
        if (r == 0) return 1;
        return errno == EEXIST ? 0 : -1;
    });
}

bool platform_file_lock_try(int fd) { return fd >= 0 && lock_now(fd); }

bool platform_name_is_drawn(const char* prefix, const char* name) {
    const size_t n = strlen(prefix);
    if (strncmp(name, prefix, n) != 0 || strlen(name) != n + PLATFORM_DRAWN_LETTERS) return false;
    for (size_t i = 0; i < PLATFORM_DRAWN_LETTERS; ++i)
        if (!strchr(DRAWN_LETTERS, name[n + i])) return false;
    char check[2];
    check_letters(name, n + DRAWN_RANDOM, check);
    return memcmp(check, name + n + DRAWN_RANDOM, 2) == 0;
}

bool platform_file_remove_unlocked(const char* name) {
    SysPath p(name);
    if (!p.ok) return false;
    const int fd = open_retry(p.text, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // The lock is checked on the file the name still gives, so a writer's file that took a
    // removed one's name is never removed for it. A temporary has one name: a file of several
    // is someone's.
    const bool removable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && lock_now(fd) &&
                           names_open_file(fd, p.text) && ::unlink(p.text) == 0;
    ::close(fd);
    return removable;
}

namespace {

// Whether the link at path may be followed. In a folder another user may write (its group or
// anyone, sticky or not), a link is followed only when it is the follower's own or the folder
// owner's: anyone else who may add names there could otherwise send a save to a file of the
// follower's. Under an ACL the folder's group bits are its mask, which any named user's write
// right shows in.
bool link_may_be_followed(const char* path) {
    char folder[PLATFORM_PATH_MAX];
    const char* slash = strrchr(path, '/');
    const size_t n = !slash ? 0 : slash == path ? 1 : static_cast<size_t>(slash - path);
    memcpy(folder, n ? path : ".", n ? n : 1);
    folder[n ? n : 1] = '\0';
    struct stat link, dir;
    if (::lstat(path, &link) != 0 || ::stat(folder, &dir) != 0) return false;
    const bool shared = dir.st_mode & (S_IWGRP | S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Whether each link among the folders of path (every name but the last) may be followed, as a
// folder replaced by a link sends the save elsewhere as surely as the file replaced by one.
bool folder_links_may_be_followed(const char* path) {
    const char* last = strrchr(path, '/');
    if (!last || last == path) return true;  // a name in the current folder, or in "/"
    char prefix[PLATFORM_PATH_MAX];
    const size_t folder_length = static_cast<size_t>(last - path);
    memcpy(prefix, path, folder_length);
    prefix[folder_length] = '\0';
    // Most names run through no link at all: one open that follows none tells so at once.
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    if (const long fd = ::syscall(SYS_openat2, AT_FDCWD, prefix, &how, sizeof how); fd >= 0) {
        ::close(static_cast<int>(fd));
        return true;
    }
    for (const char* slash = path[0] ? strchr(path + 1, '/') : nullptr; slash; slash = strchr(slash + 1, '/')) {
        const size_t n = static_cast<size_t>(slash - path);
        memcpy(prefix, path, n);
        prefix[n] = '\0';
        struct stat st;
        if (::lstat(prefix, &st) == 0 && S_ISLNK(st.st_mode) && !link_may_be_followed(prefix)) return false;
    }
    return true;
}

}  // namespace

bool platform_link_target_get(const char* name, char* out, bool* refused) {
    char path[PLATFORM_PATH_MAX];
    if (refused) *refused = false;
    if (!platform_path_copy(name, path) || !path[0]) {
        out[0] = '\0';
        return false;
    }
    // As many links as the system follows in one name before it calls it a loop.
    for (int hop = 0; hop < 40; ++hop) {
        if (!folder_links_may_be_followed(path)) {
            if (refused) *refused = true;
            break;
        }
        char target[PLATFORM_PATH_MAX];
        const ssize_t n = ::readlink(path, target, sizeof target);
        if (n < 0) {
            // Not a link (or missing): the name itself is where the file goes.
            if (errno != EINVAL && errno != ENOENT && errno != ENOTDIR) break;
            memcpy(out, path, strlen(path) + 1);
            return true;
        }
        if (n == 0 || static_cast<size_t>(n) >= sizeof target) break;
        if (!link_may_be_followed(path)) {
            if (refused) *refused = true;
            break;
        }
        target[n] = '\0';
        // A relative link is read from its own folder.
        const char* slash = strrchr(path, '/');
        const size_t keep = target[0] == '/' || !slash ? 0 : static_cast<size_t>(slash - path) + 1;
        if (keep + static_cast<size_t>(n) >= sizeof path) break;
        memcpy(path + keep, target, static_cast<size_t>(n) + 1);
    }
    out[0] = '\0';
    return false;
}

bool platform_file_facts(const char* name, PlatformFileFacts* out) {
    *out = PlatformFileFacts{};
    SysPath p(name);
    struct stat st;
    if (!p.ok || ::lstat(p.text, &st) != 0) return false;
    out->exists = true;
    out->regular = S_ISREG(st.st_mode);
    out->folder = S_ISDIR(st.st_mode);
    out->mode = st.st_mode & 07777;
    out->owner = st.st_uid;
    out->group = st.st_gid;
    out->links = st.st_nlink;
    return true;
}

bool platform_path_writable(const char* name) {
    SysPath p(name);
    return p.ok && ::faccessat(AT_FDCWD, p.text, W_OK, AT_EACCESS) == 0;
}

bool platform_file_set_owner(int fd, uint32_t owner, uint32_t group) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (st.st_uid == owner && st.st_gid == group) return true;
    return ::fchown(fd, st.st_uid == owner ? static_cast<uid_t>(-1) : owner,
                    st.st_gid == group ? static_cast<gid_t>(-1) : group) == 0;
}

bool platform_file_set_mode(int fd, uint32_t mode) { return ::fchmod(fd, mode & 07777) == 0; }

bool platform_file_copy_acl(const char* from, int to) {
    static const char ACCESS_ACL[] = "system.posix_acl_access";
    SysPath p(from);
    if (!p.ok) return false;
    std::vector<unsigned char> acl;
    // The ACL may grow between asking its size and reading it; a few tries see it settle.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(p.text, ACCESS_ACL, nullptr, 0);
        if (size <= 0) {
            // None on `from` (or a file system without ACLs): `to` keeps none either, not even
            // one its folder's default gave it.
            if (size < 0 && errno != ENODATA && errno != EOPNOTSUPP) return false;
            return ::fremovexattr(to, ACCESS_ACL) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
        }
        acl.resize(static_cast<size_t>(size));
        const ssize_t got = ::lgetxattr(p.text, ACCESS_ACL, acl.data(), acl.size());
        if (got > 0) return ::fsetxattr(to, ACCESS_ACL, acl.data(), static_cast<size_t>(got), 0) == 0;
        if (got < 0 && errno != ERANGE) return false;
    }
    return false;
}

int platform_file_create_in_memory() { return ::memfd_create("save", MFD_CLOEXEC); }

int platform_file_open_over(const char* name) {
    SysPath p(name);
    if (!p.ok) return -1;
    // O_NONBLOCK keeps a pipe from stalling the open; fstat then refuses it.
    // Read too: the writer keeps the bytes it covers before they change.
    const int fd = open_retry(p.text, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int platform_file_duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void platform_file_close(int fd) {
    if (fd >= 0) ::close(fd);
}

bool platform_file_close_checked(int fd) {
    if (fd < 0) return false;
    // The descriptor is gone after close even when it reports EINTR, so no
    // retry; a writer then treats the file as not written.
    return ::close(fd) == 0;
}

int64_t platform_file_pread(int fd, void* buf, uint64_t n, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    uint64_t done = 0;
    auto* out = static_cast<unsigned char*>(buf);
    while (done < n) {
        size_t want = n - done > (1u << 30) ? (1u << 30) : static_cast<size_t>(n - done);
        ssize_t got = ::pread(fd, out + done, want, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool platform_file_write(int fd, const void* buf, uint64_t n) {
    uint64_t done = 0;
    auto* in = static_cast<const unsigned char*>(buf);
    while (done < n) {
        size_t want = n - done > (1u << 30) ? (1u << 30) : static_cast<size_t>(n - done);
        ssize_t put = ::write(fd, in + done, want);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        done += static_cast<uint64_t>(put);
    }
    return true;
}

bool platform_file_seek(int fd, int64_t offset, bool from_end) {
    return ::lseek(fd, static_cast<off_t>(offset), from_end ? SEEK_END : SEEK_SET) >= 0;
}

int64_t platform_file_size(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool platform_file_same(int fd_a, int fd_b) {
    struct stat a, b;
    if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool platform_file_sync(int fd) { return ::fsync(fd) == 0; }

bool platform_path_remove(const char* name) {
    SysPath p(name);
    if (!p.ok) return false;
    struct stat st;
    if (::lstat(p.text, &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return ::rmdir(p.text) == 0;
    return ::unlink(p.text) == 0;
}

bool platform_dir_remove(const char* name) {
    SysPath p(name);
    return p.ok && ::rmdir(p.text) == 0;
}

bool platform_dir_create(const char* name) {
    SysPath p(name);
    return p.ok && ::mkdir(p.text, 0777) == 0;
}

bool platform_path_rename(const char* from, const char* to) {
    SysPath a(from), b(to);
    return a.ok && b.ok && ::rename(a.text, b.text) == 0;
}

bool platform_path_mtime(const char* name, int64_t* seconds) {
    SysPath p(name);
    struct stat st;
    if (!p.ok || ::stat(p.text, &st) != 0) return false;
    *seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    return true;
}

bool platform_local_time(int64_t seconds, PlatformLocalTime* out) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (!::localtime_r(&t, &tm)) return false;
    *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

bool platform_current_dir_get(char* out, size_t size) {
    if (size == 0) return false;
    if (!::getcwd(out, size)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool platform_current_dir_set(const char* name) {
    SysPath p(name);
    return p.ok && ::chdir(p.text) == 0;
}

bool platform_dir_list(const char* folder, PlatformDirVisit visit, void* context) {
    SysPath p(folder);
    if (!p.ok) return false;
    int dfd = open_retry(p.text, O_RDONLY | O_DIRECTORY);
    if (dfd < 0) return false;
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return false;
    }
    while (struct dirent* e = ::readdir(dir)) {
        bool is_folder = false;
        if (e->d_type == DT_DIR) {
            is_folder = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            is_folder = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        visit(context, e->d_name, is_folder);
    }
    ::closedir(dir);
    return true;
}

bool platform_private_dir_create(const char* prefix, char* out, size_t size) {
    SysPath p(prefix);
    if (!p.ok) return false;
    size_t n = strlen(p.text);
    if (n + 7 > size) return false;
    memcpy(out, p.text, n);
    memcpy(out + n, "XXXXXX", 7);
    if (!::mkdtemp(out)) {  // mode 0700, made atomically with a fresh name
        out[0] = '\0';
        return false;
    }
    return true;
}

bool platform_exe_path_get(char* out, size_t size) {
    if (size == 0) return false;
    ssize_t n = ::readlink("/proc/self/exe", out, size - 1);
    if (n <= 0) {
        out[0] = '\0';
        return false;
    }
    out[n] = '\0';
    return static_cast<size_t>(n) < size - 1;
}

bool platform_path_copy_mode(const char* from, const char* to) {
    SysPath a(from), b(to);
    struct stat st;
    if (!a.ok || !b.ok || ::stat(a.text, &st) != 0) return false;
    return ::chmod(b.text, st.st_mode & 07777) == 0;
}

bool platform_file_is_path(int fd, const char* name) {
    SysPath p(name);
    struct stat a, b;
    if (!p.ok || ::fstat(fd, &a) != 0 || ::stat(p.text, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool platform_fifo_create(const char* name) {
    SysPath p(name);
    return p.ok && ::mkfifo(p.text, 0600) == 0;
}

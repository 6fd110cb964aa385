// Files and folders of the machine: thin POSIX calls for the files layer.
// Names arrive as the runtime writes them ("/" or "\" separators); each call
// copies the name into a bounded buffer with "\" turned into "/" and refuses
// names of 1024 bytes or more instead of cutting them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t PLATFORM_PATH_MAX = 1024;

// Copies name into out (PLATFORM_PATH_MAX bytes) with every "\" as "/".
// False for a null or over-long name (out then holds the empty text).
bool platform_path_copy(const char* name, char* out);

// What a path names, following symbolic links.
enum class PathKind { missing, file, folder, other };
PathKind platform_path_kind(const char* name);

// Opens an existing regular file for reading (folders, devices and pipes are
// refused without blocking). Returns a descriptor, or -1.
int platform_file_open_read(const char* name);
// Creates or truncates a file for reading and writing. An empty folder of the
// name is removed first; an existing file is truncated in place, never
// deleted first, so a failed create loses nothing. -1 on failure.
int platform_file_open_write(const char* name);
// Opens or creates a file for writing at its end. -1 on failure.
int platform_file_open_append(const char* name);
// Creates a new file that must not exist yet (no link followed), mode 0600.
int platform_file_create_new(const char* name);
// Letters a unique name adds to its prefix: six drawn, then two that check
// them against the name's last part, so a cleanup knows its own files.
constexpr size_t PLATFORM_DRAWN_LETTERS = 8;
// Creates a new file named prefix + the drawn letters that no
// other file has (made exclusively, no link followed, mode 0666 less the
// umask, as a plainly created file gets) and holds its lock (see
// platform_file_lock_try) from before any other program could take it for a
// dead writer's; where the file system keeps no locks it holds none, and none
// is ever removed as a dead writer's. Out (size bytes) gets the name. A
// descriptor for reading and writing, or -1 (out then empty).
int platform_file_create_unique(const char* prefix, char* out, size_t size);
// Creates a file in the folder that no name gives yet (so a writer killed
// before naming it leaves nothing behind), mode 0666 less the umask, and
// holds its lock. A descriptor for reading and writing, or -1 where the
// folder cannot hold one (not writable, or a file system without them).
int platform_file_create_anonymous(const char* folder);
// Gives such a file the name prefix + the drawn letters that no other file has; out (size bytes) gets it. False when it cannot be named.
bool platform_file_link_unique(int fd, const char* prefix, char* out, size_t size);
// Takes this open file's exclusive lock without waiting: false when another
// open of the file holds it. Held until every descriptor of this open (and
// its duplicates) is closed, or the process ends, killed or not.
bool platform_file_lock_try(int fd);
// Whether name (a last part, no folder) is prefix + drawn letters that check.
bool platform_name_is_drawn(const char* prefix, const char* name);
// Removes a regular file of one name (no link followed) whose lock no open
// holds, as a writer killed midway leaves its temporary; false when it is
// held, where the file system keeps no locks, for a file of several names or
// no regular file, or when it cannot be removed.
bool platform_file_remove_unlocked(const char* name);
// A file in memory with no name, for reading and writing; -1 on failure.
int platform_file_create_in_memory();
// Opens a regular file for reading and writing over it in place: not
// truncated, no link followed, made (0666 less the umask) when missing. -1 for a pipe, device or
// folder, or when it cannot be opened.
int platform_file_open_over(const char* name);
// A second descriptor of the same open (sharing its lock and position), or -1.
int platform_file_duplicate(int fd);

// The path a write to name lands in: symbolic links at the end of the name
// followed (a relative one from its link's folder) up to one that is no
// link; that one may be missing, as a dangling link names the file an open
// would create. A link in a folder another user may write (its group or
// anyone, sticky or not), at the end of the name or among its folders, is
// followed only when it is the process's own or the folder owner's. False
// (out empty) for a loop of links, a path too long, or a link refused so
// (*refused, when given, then true).
bool platform_link_target_get(const char* name, char* out, bool* refused = nullptr);
// What a file's replacement must give back (no link followed).
struct PlatformFileFacts {
    bool exists = false;
    bool regular = false;
    bool folder = false;
    // Permission bits, with set-id and sticky bits; under an ACL the group bits are its mask.
    uint32_t mode = 0;
    uint32_t owner = 0, group = 0;
    uint64_t links = 0;  // names the file has (hard links)
};
// False, with exists false, when there is no such file or it cannot be asked.
bool platform_file_facts(const char* name, PlatformFileFacts* out);
// Whether this process may write the file (its effective rights, as an
// open for writing would check them).
bool platform_path_writable(const char* name);
// Gives an open file an owner and group (changed only where they differ, so
// a user may keep its own); false when the process may not.
bool platform_file_set_owner(int fd, uint32_t owner, uint32_t group);
// Sets an open file's permission bits (with set-id and sticky bits).
bool platform_file_set_mode(int fd, uint32_t mode);
// Gives the open file `to` the access ACL of the file `from` (no link
// followed) as it is, the mask with it, or takes away the one `to` has where
// `from` has none. The mode's bits then follow the ACL, as on `from`. False
// when it cannot be given.
bool platform_file_copy_acl(const char* from, int to);
void platform_file_close(int fd);
// Closes and reports whether the close succeeded (some file systems report
// write errors only there); a writer checks it before replacing a file.
bool platform_file_close_checked(int fd);

// Reads up to n bytes at offset, retrying short reads; bytes read or -1.
int64_t platform_file_pread(int fd, void* buf, uint64_t n, uint64_t offset);
// Writes all n bytes at the file pointer; false when not all were written.
bool platform_file_write(int fd, const void* buf, uint64_t n);
// Moves the file pointer to an absolute offset (from the end when
// from_end); false on failure.
bool platform_file_seek(int fd, int64_t offset, bool from_end = false);
// Size of an open file; -1 on failure.
int64_t platform_file_size(int fd);
// Whether two descriptors name the same file.
bool platform_file_same(int fd_a, int fd_b);
// Flushes a file's data to the disk (before it replaces an older one).
bool platform_file_sync(int fd);

// Removes a file, or an empty folder.
bool platform_path_remove(const char* name);
// Removes an empty folder only.
bool platform_dir_remove(const char* name);
bool platform_dir_create(const char* name);
// Renames over an existing file in one step.
bool platform_path_rename(const char* from, const char* to);

// Last-write time of a path in seconds since 1970 (64-bit); false when the
// path cannot be asked.
bool platform_path_mtime(const char* name, int64_t* seconds);
// Local calendar time of a count of seconds since 1970.
struct PlatformLocalTime {
    int year, month, day, hour, minute, second;
};
bool platform_local_time(int64_t seconds, PlatformLocalTime* out);

// The current folder with "/" separators (no final "/" added here); false
// when it does not fit size bytes.
bool platform_current_dir_get(char* out, size_t size);
bool platform_current_dir_set(const char* name);

// Calls visit for each entry of a folder (also "." and ".."), with whether
// it is a folder (symbolic links followed; a broken link is a file).
// False when the folder cannot be listed.
using PlatformDirVisit = void (*)(void* context, const char* name, bool is_folder);
bool platform_dir_list(const char* folder, PlatformDirVisit visit, void* context);

// Makes a new folder only this user can enter, named prefix + six random
// characters; out gets its path without a final "/". False on failure.
bool platform_private_dir_create(const char* prefix, char* out, size_t size);

// Full path of the running executable; false when it cannot be known.
bool platform_exe_path_get(char* out, size_t size);

// Gives `to` the permission bits of `from` (an executable stays executable).
bool platform_path_copy_mode(const char* from, const char* to);

// Whether name is the file open on fd (same device and inode).
bool platform_file_is_path(int fd, const char* name);

// Makes a named pipe: a name that exists but is no regular file (tests use
// it as a file the runtime cannot read).
bool platform_fifo_create(const char* name);

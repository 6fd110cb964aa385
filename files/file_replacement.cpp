// Replacing a file whole through a temporary of the writer's own. A shared
// temporary name ("NAME.new", opened with truncation) let two writers write
// into one file at once and publish a mix of both.
#include "files/file_replacement.h"

#include <cstring>

#include "files/memory_block.h"

bool file_replacement_begin(FileReplacement* r, const char* name) {
    r->out.close();
    r->temp_name[0] = '\0';
    if (!name || !*name || is_memory_name(name)) return false;
    char prefix[PLATFORM_PATH_MAX];
    const size_t n = strnlen(name, PLATFORM_PATH_MAX);
    static const char suffix[] = ".new-";
    if (n + sizeof suffix > sizeof prefix) return false;
    memcpy(prefix, name, n);
    memcpy(prefix + n, suffix, sizeof suffix);
    const int fd = platform_file_create_unique(prefix, r->temp_name, sizeof r->temp_name);
    if (fd < 0) return false;
    r->out.handle = fd + 1;
    return true;
}

bool file_replacement_finish(FileReplacement* r, const char* name, bool written) {
    if (!r->temp_name[0]) return false;
    const int fd = static_cast<int>(r->out.handle - 1);
    bool ok = written && r->out.handle && platform_file_sync(fd);
    // Some file systems report a failed write only at close.
    r->out.handle = 0;
    r->out.close();
    ok = platform_file_close_checked(fd) && ok;
    ok = ok && platform_path_rename(r->temp_name, name);
    if (!ok) platform_path_remove(r->temp_name);
    r->temp_name[0] = '\0';
    return ok;
}

// Waiting out a writer that outlives its program: a helper writing a file over in place holds
// the file's lock until its writing is done, so a test checks the file once the lock is free.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "tests/support/eventually.h"

// Waits (a minute at most) until no open holds the file's lock; false when one still does.
inline bool await_file_unlocked(const std::string& path) {
    return eventually(
        [&path] {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0) close(fd);
            return free;
        },
        60000);
}

// Standard streams through C stdio, flushed after every write.
#include "platform/std_streams.h"

#include <cstdio>

// Passes text to C stdio by length, so it needs no terminating NUL, and skips empty writes.
// Flushing stdout also sends what the buffered variant left waiting; the line reader leaves an
// empty string on failure.
void platform_stdout_write(const char* text, size_t n) {
    if (n) std::fwrite(text, 1, n, stdout);
    std::fflush(stdout);
}

void platform_stdout_write_buffered(const char* text, size_t n) {
    if (n) std::fwrite(text, 1, n, stdout);
}

void platform_stderr_write(const char* text, size_t n) {
    if (n) std::fwrite(text, 1, n, stderr);
    std::fflush(stderr);
}

bool platform_stdin_read_line(char* buf, int cap) {
    if (cap <= 0) return false;
    buf[0] = 0;
    if (!std::fgets(buf, cap, stdin)) {
        buf[0] = 0;
        return false;
    }
    return true;
}

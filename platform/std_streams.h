// The process's standard streams: writes flushed at once (so interleaving with
// a console or a pipe stays in order) and line reads from standard input.
#pragma once

#include <cstddef>

void platform_stdout_write(const char* text, size_t n);
// Writes without flushing, for chatty per-item output; the next flushed
// write (or the program's end) sends it, in order.
void platform_stdout_write_buffered(const char* text, size_t n);
void platform_stderr_write(const char* text, size_t n);

// Reads up to `cap` - 1 bytes of one line (its line feed included) into `buf`
// and NUL-terminates it; false at end of input or on an error (buf then "").
bool platform_stdin_read_line(char* buf, int cap);

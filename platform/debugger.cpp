// Debugger channel over Linux: a tracer shows as a non-zero TracerPid in
// /proc/self/status; what a debugger would receive goes to stderr then.
#include "platform/debugger.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
DebuggerSink g_sink = nullptr;
void* g_sink_user = nullptr;

bool process_is_traced() {
    // Asked anew each time: a debugger may attach or leave while we run.
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t got = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (got <= 0) return false;
    buf[got] = 0;
    const char* p = std::strstr(buf, "TracerPid:");
    if (!p) return false;
    p += 10;
    while (*p == ' ' || *p == '\t') ++p;
    return *p >= '1' && *p <= '9';
}
}  // namespace

bool platform_debugger_present() { return g_sink != nullptr || process_is_traced(); }

void platform_debugger_output(const char* text, size_t n) {
    if (g_sink) {
        g_sink(text, n, g_sink_user);
        return;
    }
    if (!process_is_traced()) return;
    std::fwrite(text, 1, n, stderr);
    std::fflush(stderr);
}

void platform_debugger_set_sink(DebuggerSink sink, void* user) {
    g_sink = sink;
    g_sink_user = user;
}

// Monotonic clock and sleeping over POSIX clock_gettime and nanosleep.
#include "platform/clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#include <sched.h>

double platform_clock_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

void platform_sleep_ms(double ms) {
    // A sleep of 0 gives up the rest of the time slice, as callers that poll
    // in a loop expect; less than 0 (or NaN) is nothing at all.
    if (ms == 0.0) {
        sched_yield();
        return;
    }
    if (!(ms > 0.0)) return;
    if (ms > 1.0e9) ms = 1.0e9;  // no sleep outlives a process worth keeping
    double whole = std::floor(ms / 1000.0);
    timespec req{};
    req.tv_sec = static_cast<time_t>(whole);
    req.tv_nsec = static_cast<long>((ms - whole * 1000.0) * 1.0e6);
    while (nanosleep(&req, &req) == -1 && errno == EINTR) {
    }
}

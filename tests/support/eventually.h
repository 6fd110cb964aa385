// A bounded wait on a condition, for tests that wait on another process or
// thread: never a sleep of a guessed length.
#pragma once

#include "platform/clock.h"

// How long a test waits for an event before it calls the wait a hang. Only a
// hang may reach it: a sanitizer build runs up to fifteen times slower, and a
// loaded machine slower again, so the bound is minutes where the event takes
// milliseconds.
inline constexpr int kHangMs = 240000;

// Polls a condition every every_ms (2 ms) for up to within_ms; true once it held.
template <class F>
bool eventually(F f, double within_ms = kHangMs, double every_ms = 2) {
    const double end = platform_clock_ms() + within_ms;
    while (platform_clock_ms() < end) {
        if (f()) return true;
        platform_sleep_ms(every_ms);
    }
    return f();
}

// As eventually, for a wait on work whose length grows with the machine's
// slowness (megabytes through a sanitizer build): a hang is only when
// `progress()` has not changed for stall_ms.
template <class F, class P>
bool eventually_progressing(F f, P progress, double stall_ms = kHangMs, double every_ms = 2) {
    auto last = progress();
    double since = platform_clock_ms();
    while (!f()) {
        const double now = platform_clock_ms();
        if (auto p = progress(); p != last) {
            last = p;
            since = now;
        } else if (now - since > stall_ms) {
            return f();
        }
        platform_sleep_ms(every_ms);
    }
    return true;
}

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

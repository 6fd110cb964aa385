// A bounded wait on a condition, for tests that wait on another process or
// thread: never a sleep of a guessed length.
#pragma once

#include "platform/clock.h"

// Polls a condition every 2 ms for up to within_ms; true once it held.
template <class F>
bool eventually(F f, double within_ms = 5000) {
    const double end = platform_clock_ms() + within_ms;
    while (platform_clock_ms() < end) {
        if (f()) return true;
        platform_sleep_ms(2);
    }
    return f();
}

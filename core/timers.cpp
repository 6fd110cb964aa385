// Millisecond clock over the platform's monotonic clock. Before timer_init it
// reads in whole milliseconds (the coarse tick mode); afterwards in fractions.
#include "core/timers.h"

#include <cmath>

#include "platform/clock.h"

namespace {
bool g_counter_available = false;
// 0.0 means that no base has been taken yet.
double g_base = 0.0;
double g_startup_offset = 0.0;
TimerClockSource g_source = nullptr;

double read_clock() { return g_source ? g_source() : platform_clock_ms(); }
}  // namespace

void timer_init() { g_counter_available = true; }

double timer_elapsed_ms() {
    if (g_counter_available) {
        double r = read_clock();
        // The base is the reading itself, so this call returns exactly 0.0.
        if (g_base == 0.0) g_base = r;
        return r - g_base;
    }
    // A base taken here survives timer_init: with base 1234, a later clock of 1236.2 reads 2 in
    // tick mode and 2.2 after it.
    if (g_base == 0.0) g_base = std::floor(read_clock());
    return std::floor(read_clock()) - g_base;
}

double timer_ms_since_init() { return timer_elapsed_ms() - g_startup_offset; }

void sleep_ms(int32_t ms) { platform_sleep_ms(static_cast<double>(ms)); }

void timer_set_startup_time_offset(double ms) { g_startup_offset = ms; }

double timer_startup_time_offset() { return g_startup_offset; }

// The base stays, so a new source is measured against the old one's base until a reset.
void timer_set_clock_source(TimerClockSource source) { g_source = source; }

// Leaves an installed clock source in place.
void timer_reset_for_test() {
    g_counter_available = false;
    g_base = 0.0;
    g_startup_offset = 0.0;
}

// The millisecond clock over a fake source: tick mode before timer_init,
// counter mode after it, the lazily taken base and the start-up offset.
#include "core/timers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>

#include "platform/clock.h"

namespace {
double g_now = 0.0;
double fake_clock() { return g_now; }
}  // namespace

// One test: the clock's base is taken once per process, so the steps depend
// on each other.
TEST(Timers, TickModeThenCounterModeWithOneBase) {
    timer_reset_for_test();
    timer_set_clock_source(fake_clock);
    g_now = 1000.7;
    EXPECT_EQ(timer_elapsed_ms(), 0.0);  // first reading takes the base
    g_now = 1016.9;
    EXPECT_EQ(timer_elapsed_ms(), 16.0);  // tick mode: whole milliseconds
    timer_init();                         // keeps the base
    g_now = 1020.25;
    EXPECT_DOUBLE_EQ(timer_elapsed_ms(), 20.25);
    double before = timer_elapsed_ms();
    g_now = 1020.5;
    EXPECT_GE(timer_elapsed_ms(), before);
    EXPECT_EQ(timer_ms_since_init(), timer_elapsed_ms());
    timer_set_startup_time_offset(timer_elapsed_ms());
    EXPECT_EQ(timer_ms_since_init(), 0.0);
    g_now = 1030.5;
    EXPECT_DOUBLE_EQ(timer_ms_since_init(), 10.0);
    EXPECT_DOUBLE_EQ(timer_startup_time_offset(), 20.5);
    timer_set_clock_source(nullptr);
    timer_set_startup_time_offset(0.0);
}

// The voluntary context switches of this thread: each sleep that blocks is one, a yield never
// is (the kernel counts a yielding thread's switch as involuntary).
long blocked_count() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

// A sleep of 0 only yields and one below 0 does nothing: a hundred and fifty of them never
// block the thread, where as many sleeps of even 1 ms would block it each time, on a machine
// of any speed; and a negative one read as an unsigned count would never end. A sleep
// of 20 lasts at least 20 ms.
TEST(Timers, SleepZeroReturnsAtOnce) {
    const long before = blocked_count();
    for (int i = 0; i < 50; ++i) {
        sleep_ms(0);
        sleep_ms(-5);
        sleep_ms(INT32_MIN);
    }
    // A page brought in from disk may block the thread now and then; a sleep each time would be 150.
    EXPECT_LT(blocked_count() - before, 10);
    const double start = platform_clock_ms();
    sleep_ms(20);
    EXPECT_GE(platform_clock_ms() - start, 20.0);
}

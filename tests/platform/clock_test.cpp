// The platform clock: a sleep moves the monotonic reading on by at least
// its length, and sleeps of nothing, less than nothing or NaN return at once.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PlatformClock, SleepAdvancesTheMonotonicClock) {
    double t0 = platform_clock_ms();
    platform_sleep_ms(5);
    double t1 = platform_clock_ms();
    EXPECT_GE(t1 - t0, 5.0);
    platform_sleep_ms(-1);  // nothing, no hang
    platform_sleep_ms(std::numeric_limits<double>::quiet_NaN());
}

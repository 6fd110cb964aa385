// Pacing rules over a fake clock: how long the wait sleeps and spins, and
// where the next due time lands. Nothing here depends on real time.
#include "gfx2d/frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A clock that moves only when the wait sleeps or pumps.
struct FakeClock final : PaceHooks {
    double now = 0.0;
    double pump_cost = 0.25;  // one pass of the message pump
    double sleep_overshoot = 0.0;
    bool first_pump_free = false;  // keeps the first remaining time exact
    std::vector<int> sleeps;
    int pumps = 0;
    double now_ms() override { return now; }
    void sleep_ms(int ms) override {
        sleeps.push_back(ms);
        now += ms + sleep_overshoot;
    }
    void pump() override {
        if (pumps++ > 0 || !first_pump_free) now += pump_cost;
    }
};
}  // namespace

TEST(FramePacing, SleepAndSpinThresholds) {
    struct Case {
        double remaining;  // after the first pump
        std::vector<int> sleeps;
    } cases[] = {
        {12.0, {9}},              // the 60 fps example: sleeps 9 ms once
        {7.5, {4}},               // truncated toward zero
        {7.0, {}},                // exactly 7: spins, no sleep
        {3.0, {}},    {1.0, {}},  // exactly 1: due at once
        {-50.0, {}},              // already late
        {40.0, {37}},
    };
    for (const Case& k : cases) {
        FakeClock c;
        c.first_pump_free = true;
        c.pump_cost = 0.125;
        c.now = 1000.0;
        const double due = c.now + k.remaining;
        const double t = pace_wait(due, c);
        EXPECT_EQ(c.sleeps, k.sleeps) << "remaining " << k.remaining;
        EXPECT_LE(due - t, 1.0) << "remaining " << k.remaining;
        if (k.remaining <= 1.0) {
            EXPECT_EQ(c.pumps, 1) << "remaining " << k.remaining;
        }
    }
}

TEST(FramePacing, PumpsOnEveryPassIncludingSleepingOnes) {
    struct Logged final : PaceHooks {
        double now = 0.0;
        std::string log;
        double now_ms() override { return now; }
        void sleep_ms(int ms) override {
            log += 'S';
            now += ms / 2.0;  // sleeps that come back early force another sleep
        }
        void pump() override {
            log += 'P';
            now += 0.5;
        }
    } c;
    pace_wait(30.0, c);
    ASSERT_GE(std::count(c.log.begin(), c.log.end(), 'S'), 2) << c.log;
    EXPECT_EQ(c.log.front(), 'P');
    EXPECT_EQ(c.log.back(), 'P');
    EXPECT_EQ(c.log.find("SS"), std::string::npos) << c.log;  // a pump between any two sleeps
}

TEST(FramePacing, NextDueAdvancesOneOrTwoFramesOrRestarts) {
    const double f = 1000.0 / 60.0;
    const double d = 500.0;
    struct Case {
        double t;
        double expected;
    } cases[] = {
        {d - 0.5, d + f},                                    // normal frame
        {d + 10.0, d + f},                                   // 10 ms late: next one 6.67 ms after
        {d + f, d + f},                                      // exactly one frame late still counts as on time
        {d + 20.0, d + 2 * f},                               // one slot skipped
        {d + 2 * f, d + 2 * f}, {d + 100.0, d + 100.0 + f},  // resynchronised from t
    };
    for (const Case& k : cases) EXPECT_DOUBLE_EQ(pace_next_due(d, f, k.t), k.expected) << k.t;
}

TEST(FramePacing, FrameTimeFromRate) {
    EXPECT_DOUBLE_EQ(pace_frame_time(60), 1000.0 / 60.0);
    EXPECT_DOUBLE_EQ(pace_frame_time(50), 20.0);
    EXPECT_DOUBLE_EQ(pace_frame_time(0), 2.0);
    EXPECT_DOUBLE_EQ(pace_frame_time(-3), 2.0);
}

TEST(FramePacing, DueTimeDoesNotDriftOverManyFramesOfVaryingWork) {
    FakeClock c;
    c.pump_cost = 0.03;
    c.sleep_overshoot = 0.2;
    const double f = pace_frame_time(60);
    const double start = 0.0;
    double due = start;
    const double work[] = {0.0, 3.0, 10.0, 14.0, 5.0};
    for (int i = 0; i < 600; ++i) {
        c.now += work[i % 5];
        const double t = pace_wait(due, c);
        EXPECT_LE(due - t, 1.0);
        due = pace_next_due(due, f, t);
    }
    // Every frame fitted its slot, so the due time moved by exactly one frame each time.
    EXPECT_NEAR(due, start + 600 * f, 1e-6);
}

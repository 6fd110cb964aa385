// Degree math guards, modulo without traps, min/max tie rules, rectangles.
#include "core/rt_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(RtMath, DegreeFunctionsAndGuards) {
    // A tolerance is needed because the conversion from degrees to radians is inexact.
    EXPECT_NEAR(math_sin_deg(30), 0.5, 1e-12);
    EXPECT_NEAR(math_cos_deg(60), 0.5, 1e-12);
    EXPECT_NEAR(math_tan_deg(45), 1.0, 1e-12);
    // Arguments outside -1 to 1 give the result of the nearest end: 1.5 answers like 1 and -2 like
    // -1.
    EXPECT_EQ(math_acos_deg(1.5), 0.0);
    EXPECT_EQ(math_acos_deg(-2), 180.0);
    EXPECT_EQ(math_asin_deg(2), 90.0);
    EXPECT_EQ(math_asin_deg(-1), -90.0);
    EXPECT_NEAR(math_asin_deg(0.5), 30.0, 1e-12);
    EXPECT_EQ(math_atan2_deg(1, 0), 90.0);
    EXPECT_EQ(math_atan2_deg(0, -1), 180.0);
    // The square root has no such guard and passes NaN on.
    EXPECT_TRUE(std::isnan(math_sqrt(-1)));
}

TEST(RtMath, ModuloNeverTraps) {
    // The remainder takes the sign of the left operand: -7 = -2 * 3 - 1.
    EXPECT_EQ(int_mod(-7, 3), -1);
    EXPECT_EQ(int_mod(7, -3), 1);
    EXPECT_EQ(int_mod(7, 0), 0);
    // The quotient 2147483648 does not fit an int, so a plain % is undefined here and can trap.
    EXPECT_EQ(int_mod(INT_MIN, -1), 0);
    EXPECT_EQ(int_mod(INT_MIN, 3), -2);
    EXPECT_EQ(math_fmod(7.5, 0.0), 0.0);
    EXPECT_EQ(math_fmod(-7.5, 2.0), -1.5);
}

TEST(RtMath, MinMaxTieRules) {
    // The result is an int, so 4.9 is cut to 4; 1e20 is held at INT_MAX.
    EXPECT_EQ(max_int_double(3, 4.9), 4);
    EXPECT_EQ(max_int_double(3, -4.9), 3);
    EXPECT_EQ(max_int_double(3, 1e20), INT_MAX);
    EXPECT_EQ(max_int_double(3, NAN), 3);
    EXPECT_EQ(min_double_float(1.0, 0.5f), 0.5);
    EXPECT_EQ(min_double_float(0.25, 0.5f), 0.25);
    EXPECT_EQ(max_int(2, 5), 5);
    EXPECT_EQ(min_int(2, 5), 2);
    EXPECT_TRUE(std::isnan(max_double(1.0, NAN)));  // b unless a > b
    EXPECT_EQ(max_double(NAN, 1.0), 1.0);
    EXPECT_EQ(min_double(NAN, 1.0), 1.0);
    // Both zeros compare equal, so only the sign bit tells which argument came back.
    EXPECT_TRUE(std::signbit(min_double(0.0, -0.0)));  // equal: b
}

TEST(RtMath, RectanglesOverlap) {
    // Each rectangle is x, y, width, height. A width of -3 at 10 covers 10, 9 and 8, so 8 hits and
    // 7 misses. A zero size still covers its own position. The INT_MAX rows would go wrong if
    // edges were added in 32 bits.
    struct Case { int r[8]; int want; } cases[] = {
        {{0, 0, 10, 10, 9, 9, 5, 5}, 1},   {{0, 0, 10, 10, 10, 0, 5, 5}, 0},
        {{10, 0, -3, 1, 8, 0, 1, 1}, 1},   {{10, 0, -3, 1, 7, 0, 1, 1}, 0},
        {{5, 5, 0, 0, 5, 5, 1, 1}, 1},     {{5, 5, 0, 0, 6, 5, 1, 1}, 0},
        {{0, 0, 10, 10, 0, 10, 5, 5}, 0},  {{INT_MAX - 1, 0, 100, 1, INT_MIN, 0, 10, 1}, 0},
        {{INT_MAX, 0, INT_MAX, 1, INT_MAX, 0, 1, 1}, 1}};
    for (auto& c : cases) {
        const int* r = c.r;
        EXPECT_EQ(rects_overlap(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]), c.want)
            << r[0] << "," << r[1] << "," << r[2] << "," << r[3] << " / " << r[4] << "," << r[5];
    }
}

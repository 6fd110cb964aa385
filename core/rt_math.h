// Math in degrees, guarded wrappers over the C library, integer and float
// modulo that never divide by zero, the min/max family with its tie rules, and
// the pixel-rectangle overlap test.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/saturating_cast.h"

inline constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
inline constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

inline double math_sin_deg(double x) { return std::sin(x * DEGREES_TO_RADIANS); }
inline double math_cos_deg(double x) { return std::cos(x * DEGREES_TO_RADIANS); }
inline double math_tan_deg(double x) { return std::tan(x * DEGREES_TO_RADIANS); }
inline double math_atan2_deg(double y, double x) { return std::atan2(y, x) * RADIANS_TO_DEGREES; }
inline double math_asin_deg(double x) {
    if (x >= 1.0) return 90.0;
    if (x <= -1.0) return -90.0;
    return std::asin(x) * RADIANS_TO_DEGREES;
}
inline double math_acos_deg(double x) {
    if (x >= 1.0) return 0.0;
    if (x <= -1.0) return 180.0;
    return std::acos(x) * RADIANS_TO_DEGREES;
}
inline double math_sqrt(double x) { return std::sqrt(x); }
inline double math_log(double x) { return std::log(x); }
inline double math_pow(double x, double y) { return std::pow(x, y); }
inline double math_floor(double x) { return std::floor(x); }
inline double math_ceil(double x) { return std::ceil(x); }
inline double math_fmod(double x, double y) { return y == 0.0 ? 0.0 : std::fmod(x, y); }

// Remainder with the sign of a; 0 for b = 0 and for the one quotient that
// does not fit (INT32_MIN / -1).
inline int32_t int_mod(int32_t a, int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

inline double max_double(double a, double b) { return a > b ? a : b; }
inline double min_double(double a, double b) { return b > a ? a : b; }
inline double min_double_float(double a, float b) {
    double bb = static_cast<double>(b);
    return bb > a ? a : bb;
}
inline int32_t max_int(int32_t a, int32_t b) { return b >= a ? b : a; }
inline int32_t min_int(int32_t a, int32_t b) { return b <= a ? b : a; }

inline int32_t max_int_double(int32_t a, double b) {
    int32_t t = trunc_to_i32(b);
    return t >= a ? t : a;
}

// 1 when two pixel rectangles share a pixel. A size of 0 covers its start
// pixel; a negative size extends backwards from the start (to s + size + 1).
int32_t rects_overlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2,
                      int32_t w2, int32_t h2);

// The one conversion from a double to an integer wherever the runtime or the
// game truncates a value toward zero: NaN gives 0 and values beyond the
// type's range give its nearest limit, so no input reaches undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

template <typename Int>
constexpr Int trunc_saturate(double v) {
    static_assert(std::numeric_limits<Int>::is_integer, "an integer type");
    if (v != v) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (v <= lo) return std::numeric_limits<Int>::min();
    if (v >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

constexpr int32_t trunc_to_i32(double v) { return trunc_saturate<int32_t>(v); }
constexpr uint32_t trunc_to_u32(double v) { return trunc_saturate<uint32_t>(v); }

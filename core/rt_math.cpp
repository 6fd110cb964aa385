// The rectangle overlap test, in 64-bit edges so sizes near the int limits
// cannot wrap.
#include "core/rt_math.h"

#include <algorithm>

namespace {
bool ranges_meet(int64_t s1, int64_t size1, int64_t s2, int64_t size2) {
    auto far_edge = [](int64_t s, int64_t size) {
        return size >= 1 ? s + size - 1 : size == 0 ? s : s + size + 1;
    };
    int64_t e1 = far_edge(s1, size1), e2 = far_edge(s2, size2);
    int64_t lo = std::max(std::min(s1, e1), std::min(s2, e2));
    int64_t hi = std::min(std::max(s1, e1), std::max(s2, e2));
    return lo <= hi;
}
}  // namespace

int32_t rects_overlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2,
                      int32_t w2, int32_t h2) {
    return ranges_meet(x1, w1, x2, w2) && ranges_meet(y1, h1, y2, h2) ? 1 : 0;
}

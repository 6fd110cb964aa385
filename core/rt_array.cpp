// The out-of-line parts of RtArray: capacity rules with overflow checks, the
// bounds report and the failure road, and the push onto an array of texts.
#include "core/rt_array.h"

#include <charconv>
#include <cstdio>

#include "core/error.h"
#include "platform/debugger.h"
#include "platform/std_streams.h"

namespace rt_array_detail {

int32_t checked_capacity(int64_t count, ArrayGrowth growth, size_t element_size) {
    int64_t cap;
    switch (growth) {
        case ArrayGrowth::step8: cap = (count & ~int64_t{7}) + 8; break;
        case ArrayGrowth::step64: cap = count == 0 ? 0 : (count & ~int64_t{63}) + 64; break;
        default: cap = count; break;
    }
    // Beyond 2^31 elements or 2^40 bytes nothing sensible fits in memory.
    if (cap > INT32_MAX || static_cast<uint64_t>(cap) * element_size > (uint64_t{1} << 40))
        rt_out_of_memory();
    return static_cast<int32_t>(cap);
}

}  // namespace rt_array_detail

namespace {

// "[" + the number right-aligned in four characters + "]".
void put_group(char*& p, int32_t v) {
    char digits[16];
    int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
    *p++ = '[';
    for (int pad = n; pad < 4; ++pad) *p++ = ' ';
    std::memcpy(p, digits, static_cast<size_t>(n));
    p += n;
    *p++ = ']';
}

size_t report_line(char* buf, const char* label, const int32_t* values, int groups) {
    char* p = buf;
    size_t n = std::strlen(label);
    std::memcpy(p, label, n);
    p += n;
    for (int g = 0; g < groups; ++g) put_group(p, values[g]);
    *p++ = '\n';
    *p = 0;
    return static_cast<size_t>(p - buf);
}

}  // namespace

void array_report_bounds(int32_t d0, int32_t d1, int32_t d2, int32_t d3, int32_t i, int32_t j,
                         int32_t k, int32_t l) {
    // The dimensions decide how many groups are shown, not the access.
    int groups = 1;
    if (d1 > 0) {
        groups = 2;
        if (d2 > 0) {
            groups = 3;
            if (d3 > 0) groups = 4;
        }
    }
    const int32_t dims[4] = {d0, d1, d2, d3};
    const int32_t idx[4] = {i, j, k, l};
    char bounds[128], access[128];
    size_t nb = report_line(bounds, "bounds: ", dims, groups);
    size_t na = report_line(access, "access: ", idx, groups);
    debug_print_cstr(bounds);
    debug_print_cstr(access);
    platform_stderr_write(bounds, nb);
    platform_stderr_write(access, na);
}

void array_access_fail(int32_t d0, int32_t d1, int32_t d2, int32_t d3, int32_t i, int32_t j,
                       int32_t k, int32_t l) {
    array_report_bounds(d0, d1, d2, d3, i, j, k, l);
    error_fatal(ERROR_OUT_OF_BOUNDS);
}

void array_push_string(RtArray<RtString>* a, const RtString* value) {
    // Any size beyond the first makes it more than one dimension: growing d0
    // in place under a kept third or fourth size would alias elements.
    if (a->d1 != 0 || a->d2 != 0 || a->d3 != 0) error_fatal(ERROR_PUSH_ON_2D_ARRAY);
    int32_t n = a->d0 + 1;
    if (n < a->capacity) {
        a->d0 = n;
        a->count += 1;
        a->stride1 = n;
        a->ndims = 1;
    } else {
        array_resize_keep_string(a, n, 0, 0, 0);
    }
    string_assign(&a->at(a->d0 - 1), value);
}

// Splitting texts at delimiter bytes and sorting ranges of texts. The sort is
// a partition exchange sort with a median-of-three pivot, scans bounded to
// the range and recursion only into the smaller part, so any input order and
// any compare function stay fast and within a small stack.
#include "core/string_split_sort.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/saturating_cast.h"

int32_t string_split(const RtString* text, RtArray<RtString>* array, const RtString* delimiters,
                     int32_t skip_empty) {
    array->d0 = array->d1 = array->d2 = array->d3 = 0;
    array->stride1 = array->stride2 = array->stride3 = 0;
    array->count = array->ndims = 0;
    // The text and the set are read up to their first NUL.
    const char* begin = text->data;
    const char* end = begin + string_c_length(text);
    const char* set = delimiters->data;
    auto is_delim = [set](char c) { return c != 0 && std::strchr(set, c) != nullptr; };
    RtString piece;
    const char* p = begin;
    while (p < end) {
        if (skip_empty) {
            const char* q = p;
            while (q < end && is_delim(*q)) ++q;
            if (q < end) p = q;
        }
        const char* d = p;
        while (d < end && !is_delim(*d)) ++d;
        if (d == end) {
            if (*p) {
                string_assign_cstr(&piece, p);
                array_push_string(array, &piece);
            }
            break;
        }
        if (*p && (d > p || !skip_empty)) {
            piece.length = 0;
            if (piece.capacity) piece.data[0] = 0;
            string_append_bytes(&piece, p, static_cast<uint32_t>(d - p));
            array_push_string(array, &piece);
        }
        p = d + 1;
    }
    return array_bounds(array, 0);
}

int32_t string_compare_call(const RtString* a, const RtString* b, StringCompareFn compare) {
    return trunc_to_i32(compare(a, b));
}

namespace {

int order(const RtString* a, const RtString* b, StringCompareFn compare) {
    if (!compare) return std::strcmp(a->data, b->data);
    return string_compare_call(a, b, compare);
}

void sort_range(RtString* first, RtString* last, StringCompareFn compare) {
    while (first < last) {
        // The median of three serves as the pivot, and the pivot stays that
        // record wherever a swap moves it: sorted, reversed or repeated input
        // then splits evenly instead of one element at a time.
        RtString* pivot = last;
        if (last - first >= 2) {
            RtString* lo = first;
            RtString* mid = first + (last - first) / 2;
            RtString* hi = last;
            if (order(mid, lo, compare) < 0) std::swap(mid, lo);
            if (order(hi, mid, compare) < 0) std::swap(hi, mid);
            if (order(mid, lo, compare) < 0) std::swap(mid, lo);
            pivot = mid;
        }
        RtString* i = first;
        RtString* j = last;
        while (i <= j) {
            while (i < last && order(i, pivot, compare) < 0) ++i;
            while (j > first && order(j, pivot, compare) > 0) --j;
            if (i <= j) {
                if (i != j) {
                    string_swap(i, j);
                    if (pivot == i) pivot = j;
                    else if (pivot == j) pivot = i;
                }
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part, loop on the larger.
        bool left = j > first, right = i < last;
        if (left && right) {
            if (j - first < last - i) {
                sort_range(first, j, compare);
                first = i;
            } else {
                sort_range(i, last, compare);
                last = j;
            }
        } else if (left) {
            last = j;
        } else if (right) {
            first = i;
        } else {
            break;
        }
    }
}

}  // namespace

void array_sort_strings(RtString* first, RtString* last, StringCompareFn compare) {
    if (!first || !last || first >= last) return;
    sort_range(first, last, compare);
}

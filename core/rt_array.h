// RtArray<T>: the program's array over any element type, one to four
// dimensions, first index fastest, every access tested against its bounds (the
// test is inline; only a failure calls out). One template serves every element
// kind; the named operations (array_dim_int, array_dim_rec8, ...) are thin
// wrappers that pick the kind's capacity rule.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/rt_memory.h"
#include "core/rt_string.h"

// Capacity rule of a dimensioning: spare room in steps of 8 (numbers) or 64
// (texts, bytes, records), or exactly the element count (pixel grabs, arrays
// nested in records).
enum class ArrayGrowth : uint8_t { step8, step64, exact };

// The shared failure road of every access: bounds report (to the debugger and
// stderr), error 9, program end. Out of line so the inline test stays small.
[[noreturn]] void array_access_fail(int32_t d0, int32_t d1, int32_t d2, int32_t d3, int32_t i,
                                    int32_t j, int32_t k, int32_t l);

// The bounds report alone: "bounds: [  d0]..." and "access: [   i]...", one
// group per dimension in use (d1, d2, d3 shown while they are above 0).
void array_report_bounds(int32_t d0, int32_t d1, int32_t d2, int32_t d3, int32_t i, int32_t j,
                         int32_t k, int32_t l);

template <class T>
struct RtArray {
    T* data = nullptr;
    int32_t stride1 = 0;
    int32_t stride2 = 0;
    int32_t stride3 = 0;
    int32_t d0 = 0;
    int32_t d1 = 0;
    int32_t d2 = 0;
    int32_t d3 = 0;
    int32_t count = 0;
    int32_t ndims = 0;
    int32_t capacity = 0;

    RtArray() = default;
    RtArray(const RtArray& other);
    RtArray(RtArray&& other) noexcept { steal(other); }
    RtArray& operator=(const RtArray& other);
    RtArray& operator=(RtArray&& other) noexcept {
        if (this != &other) {
            free_storage();
            steal(other);
        }
        return *this;
    }
    ~RtArray() { free_storage(); }

    // One index: elements (i, 0, 0, 0); a negative i counts from the end.
    T& at(int32_t i) {
        if (i < 0) i += d0;
        if (data == nullptr || static_cast<uint32_t>(i) >= static_cast<uint32_t>(d0)) [[unlikely]]
            array_access_fail(d0, d1, d2, d3, i, 0, 0, 0);
        return data[i];
    }
    // Two to four indices; a dimension not in use admits only index 0.
    T& at(int32_t i, int32_t j, int32_t k = 0, int32_t l = 0) {
        if (i < 0) i += d0;
        // One branch for all four tests (no short-circuit): a null `data`
        // always comes with d0 = 0, which fails the first test.
        int bad = int{static_cast<uint32_t>(i) >= static_cast<uint32_t>(d0)} |
                  int{static_cast<uint32_t>(j) >= used(d1)} | int{static_cast<uint32_t>(k) >= used(d2)} |
                  int{static_cast<uint32_t>(l) >= used(d3)};
        if (bad || data == nullptr) [[unlikely]]
            array_access_fail(d0, d1, d2, d3, i, j, k, l);
        return data[static_cast<ptrdiff_t>(i) + static_cast<ptrdiff_t>(j) * stride1 +
                    static_cast<ptrdiff_t>(k) * stride2 + static_cast<ptrdiff_t>(l) * stride3];
    }
    const T& at(int32_t i) const { return const_cast<RtArray*>(this)->at(i); }
    const T& at(int32_t i, int32_t j, int32_t k = 0, int32_t l = 0) const {
        return const_cast<RtArray*>(this)->at(i, j, k, l);
    }
    T& operator[](int32_t i) { return at(i); }
    const T& operator[](int32_t i) const { return at(i); }

    // Storage handling shared by the operations below.
    static constexpr bool kRaw =
        std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>;
    static T* allocate(int32_t cap);
    static void release(T* p, int32_t cap);
    void free_storage() {
        release(data, capacity);
        data = nullptr;
        capacity = 0;
    }

private:
    static uint32_t used(int32_t d) { return d > 0 ? static_cast<uint32_t>(d) : 1u; }
    void steal(RtArray& o) {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof *this);
        o.data = nullptr;
        o.stride1 = o.stride2 = o.stride3 = o.d0 = o.d1 = o.d2 = o.d3 = 0;
        o.count = o.ndims = o.capacity = 0;
    }
};

namespace rt_array_detail {

// Element count and capacity in 64 bits: a shape or a storage size that does
// not fit is an allocation failure, never a short buffer.
int32_t checked_capacity(int64_t count, ArrayGrowth growth, size_t element_size);

template <class T>
void reset_elements(T* p, int32_t n) {
    if constexpr (RtArray<T>::kRaw) {
        if (n > 0) std::memset(static_cast<void*>(p), 0, sizeof(T) * static_cast<size_t>(n));
    } else if constexpr (std::is_same_v<T, RtString>) {
        // Emptied texts keep their buffers for the next fill.
        for (int32_t i = 0; i < n; ++i) {
            p[i].length = 0;
            if (p[i].capacity) p[i].data[0] = 0;
        }
    } else {
        for (int32_t i = 0; i < n; ++i) p[i] = T();
    }
}

inline int32_t dim_or_one(int32_t d) { return d > 0 ? d : 1; }

// Sizes, strides, count and ndims of a shape; d1..d3 already clamped at 0.
template <class T>
void set_shape(RtArray<T>* a, int32_t d0, int32_t d1, int32_t d2, int32_t d3, int32_t count) {
    a->d0 = d0;
    a->d1 = d1;
    a->d2 = d2;
    a->d3 = d3;
    a->count = count;
    a->ndims = d3 ? 4 : d2 ? 3 : d1 ? 2 : d0 ? 1 : 0;
    // A stride that a used dimension needs counts skipped dimensions as 1, so
    // a shape such as (5, 0, 3) never aliases elements; unused strides stay
    // the raw products.
    a->stride1 = d0;
    a->stride2 = a->ndims >= 3 ? d0 * dim_or_one(d1) : d0 * d1;
    a->stride3 = a->ndims >= 4 ? d0 * dim_or_one(d1) * dim_or_one(d2) : d0 * d1 * d2;
}

}  // namespace rt_array_detail

template <class T>
T* RtArray<T>::allocate(int32_t cap) {
    if (cap < 0) rt_out_of_memory();
    size_t bytes = sizeof(T) * static_cast<size_t>(cap);
    if constexpr (kRaw) {
        return static_cast<T*>(rt_alloc_zeroed(bytes));
    } else {
        T* p = static_cast<T*>(rt_alloc(bytes));
        for (int32_t i = 0; i < cap; ++i) new (p + i) T();
        return p;
    }
}

template <class T>
void RtArray<T>::release(T* p, int32_t cap) {
    if (!p) return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (int32_t i = cap; i-- > 0;) p[i].~T();
    }
    rt_free(p);
}

template <class T>
RtArray<T>::RtArray(const RtArray& o) {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof *this);
    data = nullptr;
    if (o.data) {
        data = allocate(o.capacity);
        for (int32_t i = 0; i < o.count; ++i) data[i] = o.data[i];
    }
}

template <class T>
RtArray<T>& RtArray<T>::operator=(const RtArray& o) {
    if (this != &o) {
        RtArray copy(o);
        free_storage();
        steal(copy);
    }
    return *this;
}

// ---- the generic operations -------------------------------------------------

// Dimensions the array; the old contents are lost (Algorithms of the array
// record): a d0 below 1 empties it and replaces the storage, negative d1..d3
// count as 0.
template <class T>
void array_dim(RtArray<T>* a, int32_t d0, int32_t d1, int32_t d2, int32_t d3, ArrayGrowth growth) {
    using namespace rt_array_detail;
    bool forced = false;
    if (d0 < 1) {
        d0 = 0;
        forced = true;
    }
    if (d1 < 0) d1 = 0;
    if (d2 < 0) d2 = 0;
    if (d3 < 0) d3 = 0;
    int64_t count64 = static_cast<int64_t>(d0) * dim_or_one(d1);
    if (count64 > INT32_MAX) rt_out_of_memory();
    count64 *= dim_or_one(d2);
    if (count64 > INT32_MAX) rt_out_of_memory();
    count64 *= dim_or_one(d3);
    if (count64 > INT32_MAX) rt_out_of_memory();
    int32_t count = static_cast<int32_t>(count64);
    if (a->capacity < count || forced) {
        int32_t cap = checked_capacity(count, growth, sizeof(T));
        a->free_storage();
        // Kinds with spare room give an empty text/record array no storage;
        // numbers keep their minimum step, exact kinds an empty block.
        if (cap > 0 || growth == ArrayGrowth::exact) a->data = RtArray<T>::allocate(cap);
        a->capacity = cap;
    } else {
        reset_elements(a->data, count);
    }
    set_shape(a, d0, d1, d2, d3, count);
}

// Re-dimensions keeping the elements both shapes share, over all four
// dimensions. A d0 below 1 empties the shape but keeps the storage.
template <class T>
void array_resize_keep(RtArray<T>* a, int32_t d0, int32_t d1, int32_t d2, int32_t d3,
                       ArrayGrowth growth) {
    using rt_array_detail::dim_or_one;
    if (d0 < 1) {
        a->d0 = a->d1 = a->d2 = a->d3 = 0;
        a->stride1 = a->stride2 = a->stride3 = 0;
        a->count = a->ndims = 0;
        return;
    }
    RtArray<T> fresh;
    array_dim(&fresh, d0, d1, d2, d3, growth);
    if (a->data && a->count > 0) {
        int32_t m0 = a->d0 < fresh.d0 ? a->d0 : fresh.d0;
        auto smaller = [](int32_t x, int32_t y) { return x < y ? x : y; };
        int32_t m1 = smaller(dim_or_one(a->d1), dim_or_one(fresh.d1));
        int32_t m2 = smaller(dim_or_one(a->d2), dim_or_one(fresh.d2));
        int32_t m3 = smaller(dim_or_one(a->d3), dim_or_one(fresh.d3));
        for (int32_t l = 0; l < m3; ++l)
            for (int32_t k = 0; k < m2; ++k)
                for (int32_t j = 0; j < m1; ++j) {
                    T* src = &a->data[j * ptrdiff_t{a->stride1} + k * ptrdiff_t{a->stride2} +
                                      l * ptrdiff_t{a->stride3}];
                    T* dst = &fresh.data[j * ptrdiff_t{fresh.stride1} + k * ptrdiff_t{fresh.stride2} +
                                         l * ptrdiff_t{fresh.stride3}];
                    if constexpr (RtArray<T>::kRaw) {
                        std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src),
                                    sizeof(T) * static_cast<size_t>(m0));
                    } else {
                        // The old storage goes away next: its elements may move.
                        for (int32_t i = 0; i < m0; ++i) dst[i] = std::move(src[i]);
                    }
                }
    }
    *a = std::move(fresh);
}

// Target takes the source's shape (reset by the kind's dimensioning) and its
// elements. Copying an array onto itself changes nothing.
template <class T>
void array_copy(RtArray<T>* target, const RtArray<T>* source, ArrayGrowth growth) {
    if (target == source) return;
    array_dim(target, source->d0, source->d1, source->d2, source->d3, growth);
    if constexpr (RtArray<T>::kRaw) {
        if (target->count > 0)
            std::memcpy(static_cast<void*>(target->data), static_cast<const void*>(source->data),
                        sizeof(T) * static_cast<size_t>(target->count));
    } else {
        for (int32_t i = 0; i < target->count; ++i) target->data[i] = source->data[i];
    }
}

// Dimensions to n elements in one dimension and stores the n values.
template <class T>
void array_set_list(RtArray<T>* a, int32_t n, const T* values, ArrayGrowth growth) {
    array_dim(a, n, 0, 0, 0, growth);
    for (int32_t i = 0; i < n; ++i) a->at(i) = values[i];
}

// Size of dimension n (0..3); 0 for any other n.
template <class T>
int32_t array_bounds(const RtArray<T>* a, int32_t n) {
    switch (n) {
        case 0: return a->d0;
        case 1: return a->d1;
        case 2: return a->d2;
        case 3: return a->d3;
        default: return 0;
    }
}

template <class T>
void array_report_bounds(const RtArray<T>* a, int32_t i, int32_t j, int32_t k, int32_t l) {
    array_report_bounds(a->d0, a->d1, a->d2, a->d3, i, j, k, l);
}

// ---- the named operations of each element kind ----------------------------

#define RT_ARRAY_DIM(name, T, growth)                                                        \
    inline void name(RtArray<T>* a, int32_t d0, int32_t d1 = 0, int32_t d2 = 0,             \
                     int32_t d3 = 0) {                                                       \
        array_dim(a, d0, d1, d2, d3, growth);                                                \
    }
RT_ARRAY_DIM(array_dim_int, int32_t, ArrayGrowth::step8)
RT_ARRAY_DIM(array_dim_double, double, ArrayGrowth::step8)
RT_ARRAY_DIM(array_dim_int_exact, int32_t, ArrayGrowth::exact)
RT_ARRAY_DIM(array_dim_double_exact, double, ArrayGrowth::exact)
RT_ARRAY_DIM(array_dim_string, RtString, ArrayGrowth::step64)
RT_ARRAY_DIM(array_dim_byte, uint8_t, ArrayGrowth::step64)
#undef RT_ARRAY_DIM

#define RT_ARRAY_KEEP(name, T, growth)                                                       \
    inline void name(RtArray<T>* a, int32_t d0, int32_t d1 = 0, int32_t d2 = 0,             \
                     int32_t d3 = 0) {                                                       \
        array_resize_keep(a, d0, d1, d2, d3, growth);                                        \
    }
RT_ARRAY_KEEP(array_resize_keep_int, int32_t, ArrayGrowth::step8)
RT_ARRAY_KEEP(array_resize_keep_double, double, ArrayGrowth::step8)
RT_ARRAY_KEEP(array_resize_keep_string, RtString, ArrayGrowth::step64)
RT_ARRAY_KEEP(array_resize_keep_byte, uint8_t, ArrayGrowth::step64)
#undef RT_ARRAY_KEEP

inline void array_copy_int(RtArray<int32_t>* target, const RtArray<int32_t>* source) {
    array_copy(target, source, ArrayGrowth::step8);
}
inline void array_copy_double(RtArray<double>* target, const RtArray<double>* source) {
    array_copy(target, source, ArrayGrowth::step8);
}
inline void array_set_list_int(RtArray<int32_t>* a, int32_t n, const int32_t* values) {
    array_set_list(a, n, values, ArrayGrowth::step8);
}
inline void array_set_list_double(RtArray<double>* a, int32_t n, const double* values) {
    array_set_list(a, n, values, ArrayGrowth::step8);
}

// Appends a value to a one-dimensional array of texts; any further dimension
// in use is error 8 and the end of the program.
void array_push_string(RtArray<RtString>* a, const RtString* value);

// Records of the program's own types: every field starts at 0 (plain records)
// or as the record's default constructor makes it (a record with a text and
// an array of integers gives itself an empty text and a 1 x 1 array there).
// The size in a name is the original record's; any record type is accepted.
template <class T>
void array_dim_records(RtArray<T>* a, int32_t d0, int32_t d1 = 0, int32_t d2 = 0, int32_t d3 = 0) {
    array_dim(a, d0, d1, d2, d3, ArrayGrowth::step64);
}
template <class T>
void array_resize_keep_records(RtArray<T>* a, int32_t d0, int32_t d1 = 0, int32_t d2 = 0,
                               int32_t d3 = 0) {
    array_resize_keep(a, d0, d1, d2, d3, ArrayGrowth::step64);
}

#define RT_ARRAY_REC(suffix)                                                                 \
    template <class T>                                                                       \
    void array_dim_##suffix(RtArray<T>* a, int32_t d0, int32_t d1 = 0, int32_t d2 = 0,      \
                            int32_t d3 = 0) {                                                \
        array_dim(a, d0, d1, d2, d3, ArrayGrowth::step64);                                   \
    }                                                                                        \
    template <class T>                                                                       \
    void array_resize_keep_##suffix(RtArray<T>* a, int32_t d0, int32_t d1 = 0,              \
                                    int32_t d2 = 0, int32_t d3 = 0) {                        \
        array_resize_keep(a, d0, d1, d2, d3, ArrayGrowth::step64);                           \
    }                                                                                        \
    template <class T>                                                                       \
    void array_report_bounds_##suffix(const RtArray<T>* a, int32_t i, int32_t j, int32_t k, \
                                      int32_t l) {                                           \
        array_report_bounds(a, i, j, k, l);                                                  \
    }
RT_ARRAY_REC(rec8)
RT_ARRAY_REC(rec56)
RT_ARRAY_REC(rec64a)
RT_ARRAY_REC(rec64b)
RT_ARRAY_REC(rec72)
RT_ARRAY_REC(rec80)
RT_ARRAY_REC(rec104)
RT_ARRAY_REC(rec120)
#undef RT_ARRAY_REC

inline void array_report_bounds_int(const RtArray<int32_t>* a, int32_t i, int32_t j, int32_t k,
                                    int32_t l) {
    array_report_bounds(a, i, j, k, l);
}
inline void array_report_bounds_double(const RtArray<double>* a, int32_t i, int32_t j, int32_t k,
                                       int32_t l) {
    array_report_bounds(a, i, j, k, l);
}
inline void array_report_bounds_byte(const RtArray<uint8_t>* a, int32_t i, int32_t j, int32_t k,
                                     int32_t l) {
    array_report_bounds(a, i, j, k, l);
}
inline void array_report_bounds_string(const RtArray<RtString>* a, int32_t i, int32_t j,
                                       int32_t k, int32_t l) {
    array_report_bounds(a, i, j, k, l);
}

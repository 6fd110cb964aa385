// Allocation for the value layer. Every failure is the same fatal road:
// error 7 ("out of memory") and the end of the program, so callers never see
// a null block and sizes that cannot be represented count as failures.
#pragma once

#include <cstddef>
#include <cstdlib>

// Stores error 7 and ends the program.
[[noreturn]] void rt_out_of_memory();

inline void* rt_alloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) [[unlikely]] rt_out_of_memory();
    return p;
}

inline void* rt_alloc_zeroed(size_t n) {
    void* p = std::calloc(n ? n : 1, 1);
    if (!p) [[unlikely]] rt_out_of_memory();
    return p;
}

inline void* rt_realloc(void* old, size_t n) {
    void* p = std::realloc(old, n ? n : 1);
    if (!p) [[unlikely]] rt_out_of_memory();
    return p;
}

inline void rt_free(void* p) { std::free(p); }

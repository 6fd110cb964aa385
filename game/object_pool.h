// The one pattern of every object pool: a fixed number of records in a bounds-checked
// array, each beginning with `active`; spawns take the lowest free slot or do nothing.
#pragma once

#include <cstdint>

#include "core/rt_array.h"

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

// Dimensions the pool to its slot count with every record inactive (and zeroed).
template <class T>
void pool_dim(RtArray<T>& records, int32_t slots) {
    array_dim_records(&records, slots);
}

// Lowest slot whose record is inactive, searching the pool's fixed slot count
// (not the array's dimension, so an undimensioned pool fails its bounds test).
template <class T>
int32_t pool_free_slot(RtArray<T>& records, int32_t slots) {
    for (int32_t i = 0; i < slots; ++i)
        if (records.at(i).active == 0) return i;
    return -1;
}

// Runs `visit` on every active record in slot order.
template <class T, class F>
void pool_each_active(RtArray<T>& records, int32_t slots, F&& visit) {
    for (int32_t i = 0; i < slots; ++i) {
        T& r = records.at(i);
        if (r.active == 1) visit(r);
    }
}

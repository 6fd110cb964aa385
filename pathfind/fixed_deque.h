// FixedDeque<T>: a ring buffer of fixed capacity with a second buffer of the
// same size, so a middle insert or erase rebuilds the order in one pass
// without allocating. The open list of the path planner is made of it; the
// capacity is set once per query, so a search never allocates.
#pragma once

#include <cstdint>

#include "core/rt_memory.h"

template <class T>
class FixedDeque {
public:
    T* data = nullptr;
    T* scratch = nullptr;  // the rebuild target; swaps roles with data
    uint32_t capacity = 0;
    uint32_t head = 0;  // slot of the front element
    uint32_t tail = 0;  // slot one past the back element
    // A full ring has head == tail like an empty one; this flag tells them apart.
    uint8_t is_empty = 1;

    explicit FixedDeque(uint32_t cap = 0) { allocate(cap); }
    FixedDeque(const FixedDeque&) = delete;
    FixedDeque& operator=(const FixedDeque&) = delete;
    virtual ~FixedDeque() { release(); }

    uint8_t init(uint32_t cap) {
        release();
        allocate(cap);
        return 1;
    }
    void clear() {
        head = tail = 0;
        is_empty = 1;
    }
    uint32_t size() const {
        if (is_empty) return 0;
        return tail > head ? tail - head : capacity - head + tail;
    }
    uint8_t empty() const { return is_empty; }
    // Capacity 0 counts as always full: there is no slot to store into.
    bool full() const { return capacity == 0 || (head == tail && !is_empty); }

    T* at(uint32_t i) { return &data[slot_of(i)]; }
    T* back() { return &data[tail == 0 ? capacity - 1 : tail - 1]; }

    uint8_t push_back(const T& v) {
        if (full()) return 0;
        data[tail] = v;
        tail = tail + 1 == capacity ? 0 : tail + 1;
        is_empty = 0;
        return 1;
    }
    uint8_t push_front(const T& v) {
        if (full()) return 0;
        head = head == 0 ? capacity - 1 : head - 1;
        data[head] = v;
        is_empty = 0;
        return 1;
    }
    uint8_t pop_back() {
        if (is_empty) return 0;
        tail = tail == 0 ? capacity - 1 : tail - 1;
        if (head == tail) is_empty = 1;
        return 1;
    }
    uint8_t pop_front() {
        if (is_empty) return 0;
        head = head + 1 == capacity ? 0 : head + 1;
        if (head == tail) is_empty = 1;
        return 1;
    }

    // Inserts before element `position`. The position is tested against the
    // size before any slot is worked out: a position past the end that happens
    // to land on the head or tail slot must not pass as a push.
    uint8_t insert(uint32_t position, const T& v) {
        uint32_t n = size();
        if (full() || position > n) return 0;
        if (position == n) return push_back(v);
        if (position == 0) return push_front(v);
        uint32_t k = 0;
        for (uint32_t i = 0; i < position; ++i) scratch[k++] = data[slot_of(i)];
        scratch[k++] = v;
        for (uint32_t i = position; i < n; ++i) scratch[k++] = data[slot_of(i)];
        swap_buffers();
        head = 0;
        tail = (n + 1) % capacity;
        is_empty = 0;
        return 1;
    }

    // Removes element `position`, tested against the size first as insert is.
    uint8_t erase(uint32_t position) {
        uint32_t n = size();
        if (position >= n) return 0;
        if (position == n - 1) return pop_back();
        if (position == 0) return pop_front();
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (i != position) scratch[k++] = data[slot_of(i)];
        swap_buffers();
        head = 0;
        tail = n - 1;
        return 1;
    }

private:
    uint32_t slot_of(uint32_t i) const {
        uint64_t s = uint64_t{head} + i;
        return static_cast<uint32_t>(s >= capacity ? s - capacity : s);
    }
    void swap_buffers() {
        T* t = data;
        data = scratch;
        scratch = t;
    }
    void allocate(uint32_t cap) {
        capacity = cap;
        head = tail = 0;
        is_empty = 1;
        if (cap == 0) return;
        // Uninitialised on purpose: a slot is always written before it is read,
        // and untouched pages of a large open list then cost nothing.
        data = static_cast<T*>(rt_alloc(sizeof(T) * size_t{cap}));
        scratch = static_cast<T*>(rt_alloc(sizeof(T) * size_t{cap}));
    }
    void release() {
        rt_free(data);
        rt_free(scratch);
        data = scratch = nullptr;
        capacity = 0;
    }
};

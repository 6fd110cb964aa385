// GrowList<T>: the runtime's growable array for tables that grow by appending
// (INI sections and pairs, name lists, polygon lists, mesh data...). Grows in
// steps of `step` elements above a first allocation of `min`; removal moves
// the last element into the gap. Elements are objects: growth default-
// constructs the new array and assigns the old elements over.
#pragma once

#include <cstdint>
#include <cstddef>
#include <new>
#include <utility>

template <class T>
struct GrowList {
    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t step = 128;
    int32_t min = 512;

    GrowList() = default;
    GrowList(int32_t step_, int32_t min_) : step(step_), min(min_) {}
    GrowList(const GrowList& other);
    GrowList& operator=(const GrowList& other);
    GrowList(GrowList&& other) noexcept { take(other); }
    GrowList& operator=(GrowList&& other) noexcept {
        if (this != &other) {
            delete[] data;
            take(other);
        }
        return *this;
    }
    ~GrowList() { delete[] data; }

    T& operator[](int32_t i) { return data[i]; }
    const T& operator[](int32_t i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

private:
    void take(GrowList& o) {
        data = o.data;
        count = o.count;
        capacity = o.capacity;
        step = o.step;
        min = o.min;
        o.data = nullptr;
        o.count = o.capacity = 0;
    }
};

// The capacity that room for n elements gets: the minimum below it, else
// step * (n / step + 1), always above n.
inline int32_t growlist_capacity_for(int32_t n, int32_t step, int32_t min) {
    if (step < 1) step = 1;
    if (n < min) return min;
    int64_t cap = int64_t{step} * (n / step + 1);
    return cap > INT32_MAX ? -1 : static_cast<int32_t>(cap);
}

// Makes capacity greater than n. When the storage cannot be had the list is
// emptied and false returned.
template <class T>
bool growlist_reserve(GrowList<T>* list, int32_t n) {
    if (list->capacity > n) return true;
    int32_t cap = growlist_capacity_for(n, list->step, list->min);
    T* fresh = cap > n ? new (std::nothrow) T[static_cast<size_t>(cap)] : nullptr;
    if (!fresh) {
        delete[] list->data;
        list->data = nullptr;
        list->count = list->capacity = 0;
        return false;
    }
    for (int32_t i = 0; i < list->count; ++i) fresh[i] = std::move(list->data[i]);
    delete[] list->data;
    list->data = fresh;
    list->capacity = cap;
    return true;
}

template <class T>
bool growlist_append(GrowList<T>* list, T value) {
    if (list->capacity <= list->count && !growlist_reserve(list, list->count + 1)) return false;
    list->data[list->count++] = std::move(value);
    return true;
}

// Element i takes the last element's place; out-of-range indices are ignored.
template <class T>
void growlist_remove_at(GrowList<T>* list, int32_t i) {
    if (i < 0 || i >= list->count) return;
    if (i != list->count - 1) list->data[i] = std::move(list->data[list->count - 1]);
    --list->count;
}

// count 0; with free_data the storage is returned too, else kept for reuse.
template <class T>
void growlist_clear(GrowList<T>* list, bool free_data) {
    if (free_data) {
        delete[] list->data;
        list->data = nullptr;
        list->capacity = 0;
    }
    list->count = 0;
}

// A new list (step 128, min 512) with the source's capacity and elements.
template <class T>
GrowList<T> growlist_copy(const GrowList<T>* source) {
    GrowList<T> copy;
    if (source->capacity > 0) {
        copy.data = new (std::nothrow) T[static_cast<size_t>(source->capacity)];
        if (!copy.data) return copy;
        copy.capacity = source->capacity;
        for (int32_t i = 0; i < source->count; ++i) copy.data[i] = source->data[i];
        copy.count = source->count;
    }
    return copy;
}

template <class T>
GrowList<T>::GrowList(const GrowList& other) : GrowList(growlist_copy(&other)) {
    step = other.step;
    min = other.min;
}

template <class T>
GrowList<T>& GrowList<T>::operator=(const GrowList& other) {
    if (this != &other) {
        GrowList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The runtime's mutex, the one lock between the main thread and the network
// game's worker thread. Results are error numbers: 0 success, 22 for a null
// argument, 12 when out of memory.
#pragma once

#include <mutex>

struct RtMutex {
    std::mutex lock;
};

int mutex_init(RtMutex** mutex);
int mutex_lock(RtMutex* mutex);
int mutex_unlock(RtMutex* mutex);
// Frees the mutex and nulls the pointer.
int mutex_destroy(RtMutex** mutex);

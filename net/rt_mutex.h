// The runtime's mutex, the one lock between the main thread and the network
// game's worker thread. Not recursive: the owner asking again is refused
// with 36 and keeps it once, so one unlock frees it. Results are errno-style
// numbers (0 done, 1 not the owner, 12 no memory, 22 null, 36 relock).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct RtMutexRecord {
    std::mutex lock;
    // Id of the thread that holds it, 0 when free. Unlock reads it without
    // the lock, hence atomic.
    std::atomic<uint32_t> owner{0};
};

// A variable of this type is "the mutex": null when there is none.
using RtMutex = RtMutexRecord*;

inline constexpr int32_t MUTEX_OK = 0;
inline constexpr int32_t MUTEX_NOT_OWNER = 1;
inline constexpr int32_t MUTEX_NO_MEMORY = 12;
inline constexpr int32_t MUTEX_NULL = 22;
inline constexpr int32_t MUTEX_RELOCK = 36;

// Makes a mutex in *mutex: 0, 22 for a null pointer, 12 without memory.
int32_t mutex_init(RtMutex* mutex);
// Waits for the mutex and takes it: 0, 22 for none, 36 when this thread holds it already.
int32_t mutex_lock(RtMutex* mutex);
// Frees the mutex: 0, 22 for none, 1 when this thread does not hold it.
int32_t mutex_unlock(RtMutex* mutex);
// Frees the record and nulls the variable.
int32_t mutex_destroy(RtMutex* mutex);

// A non-zero id of the calling thread, stable for its life.
uint32_t thread_self_id();

// Holds the mutex for a scope, so no return or throw can leave it locked.
// A lock that was refused (null mutex, or already held by this thread) is
// not undone at the end: only what this guard took is given back.
class RtMutexGuard {
public:
    explicit RtMutexGuard(RtMutex* mutex) : mutex_(mutex), held_(mutex_lock(mutex) == MUTEX_OK) {}
    ~RtMutexGuard() { unlock(); }
    RtMutexGuard(const RtMutexGuard&) = delete;
    RtMutexGuard& operator=(const RtMutexGuard&) = delete;
    // Gives the mutex back before the scope ends.
    void unlock() {
        if (held_) mutex_unlock(mutex_);
        held_ = false;
    }

private:
    RtMutex* mutex_;
    bool held_;
};

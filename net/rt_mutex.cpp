// RtMutex over std::mutex. The owner test comes before locking, because a
// std::mutex locked twice by one thread is undefined where the refusal with
// 36 is wanted.
#include "net/rt_mutex.h"

#include <new>

namespace {
std::atomic<uint32_t> g_next_thread_id{1};
thread_local uint32_t t_thread_id = 0;
}  // namespace

uint32_t thread_self_id() {
    if (t_thread_id == 0) {
        uint32_t id = g_next_thread_id.fetch_add(1);
        if (id == 0) id = g_next_thread_id.fetch_add(1);  // skip 0 after a wrap
        t_thread_id = id;
    }
    return t_thread_id;
}

int32_t mutex_init(RtMutex* mutex) {
    if (!mutex) return MUTEX_NULL;
    RtMutexRecord* record = new (std::nothrow) RtMutexRecord;
    if (!record) return MUTEX_NO_MEMORY;
    *mutex = record;
    return MUTEX_OK;
}

int32_t mutex_lock(RtMutex* mutex) {
    if (!mutex || !*mutex) return MUTEX_NULL;
    RtMutexRecord* m = *mutex;
    const uint32_t self = thread_self_id();
    // Only this thread can have stored its own id, so the answer is stable.
    if (m->owner.load(std::memory_order_acquire) == self) return MUTEX_RELOCK;
    m->lock.lock();
    m->owner.store(self, std::memory_order_release);
    return MUTEX_OK;
}

int32_t mutex_unlock(RtMutex* mutex) {
    if (!mutex || !*mutex) return MUTEX_NULL;
    RtMutexRecord* m = *mutex;
    if (m->owner.load(std::memory_order_acquire) != thread_self_id()) return MUTEX_NOT_OWNER;
    m->owner.store(0, std::memory_order_release);
    m->lock.unlock();
    return MUTEX_OK;
}

int32_t mutex_destroy(RtMutex* mutex) {
    if (!mutex || !*mutex) return MUTEX_NULL;
    delete *mutex;
    *mutex = nullptr;
    return MUTEX_OK;
}

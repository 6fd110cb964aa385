// RtMutex over std::mutex; allocation failure is reported, not thrown.
#include "net/rt_mutex.h"

#include <new>

int mutex_init(RtMutex** mutex) {
    if (!mutex) return 22;
    *mutex = new (std::nothrow) RtMutex;
    return *mutex ? 0 : 12;
}

int mutex_lock(RtMutex* mutex) {
    if (!mutex) return 22;
    mutex->lock.lock();
    return 0;
}

int mutex_unlock(RtMutex* mutex) {
    if (!mutex) return 22;
    mutex->lock.unlock();
    return 0;
}

int mutex_destroy(RtMutex** mutex) {
    if (!mutex || !*mutex) return 22;
    delete *mutex;
    *mutex = nullptr;
    return 0;
}

// The stores' lock: made before any store exists and never destroyed, so an
// exit handler that writes a store back can still take it.
#include "files/store_lock.h"

std::mutex& store_lock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Threads over std::thread. Kept handles live in a table until joined; the
// table detaches whatever is left when the program ends, since destroying a
// joinable std::thread would terminate the process.
#include "net/threads.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/clock.h"

namespace {

// Starts threads detached or kept, and joins the kept ones by number. Function and argument travel
// in a heap record, which the new thread frees before it calls the function. A kept thread shares
// its entry with the table and writes its exit code there; thread_join takes the entry out, waits
// and reads the code. One mutex guards the map and the numbering.
struct KeptThread {
    std::thread thread;
    uint32_t exit_code = 0;
};

struct ThreadTable {
    std::mutex lock;
    std::map<int32_t, std::shared_ptr<KeptThread>> kept;
    int32_t next_handle = 1;
};

ThreadTable& table() {
    static ThreadTable* t = new ThreadTable;  // outlives detached threads still running
    static struct Detacher {
        ~Detacher() {
            std::lock_guard<std::mutex> lock(table().lock);
            for (auto& [handle, k] : table().kept)
                if (k->thread.joinable()) k->thread.detach();
        }
    } detacher;
    return *t;
}

}  // namespace

uint32_t thread_start_routine(ThreadStart* record) {
    // Both fields are copied out first, because the record is gone by the time the function runs.
    ThreadFunction start = record->start;
    void* argument = record->argument;
    delete record;
    return start(argument);
}

int32_t thread_create(ThreadFunction start, void* argument, bool keep_handle) {
    if (!start) return -1;
    ThreadStart* record = new (std::nothrow) ThreadStart{start, argument};
    if (!record) {
        errno = ENOMEM;
        return -1;
    }
    if (!keep_handle) {
        try {
            std::thread([record] { thread_start_routine(record); }).detach();
        } catch (const std::system_error&) {
            // The thread never began, so the record still belongs to this call.
            delete record;
            return -1;
        }
        return 0;
    }
    auto kept = std::make_shared<KeptThread>();
    ThreadTable& t = table();
    // Held until the entry is stored, so no joiner can look the handle up before its thread object
    // is assigned.
    std::lock_guard<std::mutex> lock(t.lock);
    const int32_t handle = t.next_handle;
    try {
        // The thread writes only its own record, which the table shares.
        kept->thread = std::thread([record, kept] {
            kept->exit_code = thread_start_routine(record);
        });
    } catch (const std::system_error&) {
        delete record;
        return -1;
    }
    t.next_handle = handle == INT32_MAX ? 1 : handle + 1;
    t.kept[handle] = std::move(kept);
    return handle;
}

int32_t thread_join(int32_t handle, uint32_t* exit_code) {
    ThreadTable& t = table();
    std::shared_ptr<KeptThread> kept;
    {
        std::lock_guard<std::mutex> lock(t.lock);
        auto it = t.kept.find(handle);
        if (it == t.kept.end()) return 22;
        // Refused before the entry is removed, so another thread can still join this handle.
        if (it->second->thread.get_id() == std::this_thread::get_id()) return 22;
        // Taking the entry out under the lock gives a second joiner 22; the wait then runs
        // unlocked, so other threads can be created and joined meanwhile.
        kept = std::move(it->second);
        t.kept.erase(it);
    }
    kept->thread.join();
    if (exit_code) *exit_code = kept->exit_code;
    return 0;
}

void thread_yield() { std::this_thread::yield(); }

void thread_sleep(int32_t ms) {
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    platform_sleep_ms(ms);
}

// The runtime's mutex and thread commands across two threads: one table of
// steps, each run on the main thread or on a second one, checked against
// the number it must return. Built under ThreadSanitizer as well.
#include "net/rt_mutex.h"
#include "net/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A second thread that runs one call at a time for the test. A call that
// does not come back within the wait (a lock that was never freed) is a
// failure, not a hang.
class Helper {
public:
    Helper() : thread_([this] { run(); }) {}
    ~Helper() {
        {
            std::lock_guard<std::mutex> l(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool call(std::function<int32_t()> f, int32_t* result) {
        std::unique_lock<std::mutex> l(m_);
        job_ = std::move(f);
        done_ = false;
        cv_.notify_all();
        if (!cv_.wait_for(l, std::chrono::seconds(5), [this] { return done_; })) return false;
        *result = result_;
        return true;
    }

private:
    void run() {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [this] { return quit_ || job_; });
            if (quit_) return;
            auto f = std::move(job_);
            job_ = nullptr;
            l.unlock();
            int32_t r = f();
            l.lock();
            result_ = r;
            done_ = true;
            cv_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::function<int32_t()> job_;
    int32_t result_ = 0;
    bool done_ = false, quit_ = false;
    std::thread thread_;
};

std::atomic<int> g_ran{0};
std::atomic<int32_t> g_own_handle{0};

uint32_t mark_ran(void*) {
    g_ran = 1;
    return 0;
}

uint32_t exit_with(void* argument) { return static_cast<uint32_t>(reinterpret_cast<intptr_t>(argument)); }

uint32_t join_self(void*) {
    while (g_own_handle.load() == 0) std::this_thread::yield();
    uint32_t code = 0;
    return static_cast<uint32_t>(thread_join(g_own_handle.load(), &code));
}

}  // namespace

TEST(MutexAndThreads, TwoThreadTable) {
    RtMutex m = nullptr;
    ASSERT_EQ(mutex_init(&m), 0);
    Helper other;
    enum Who { MAIN, OTHER };
    enum Op { LOCK, UNLOCK, DESTROY };
    struct Step {
        Who who;
        Op op;
        int32_t expected;
        const char* why;
    } steps[] = {
        {MAIN, LOCK, 0, "free mutex"},
        {MAIN, LOCK, 36, "relock by the owner is refused"},
        {OTHER, UNLOCK, 1, "a non-owner cannot unlock"},
        {MAIN, UNLOCK, 0, "one unlock frees it after a refused relock"},
        {OTHER, LOCK, 0, "so the other thread takes it at once"},
        {MAIN, UNLOCK, 1, "no longer the owner"},
        {OTHER, UNLOCK, 0, "owner unlocks"},
        {MAIN, UNLOCK, 1, "unlock of a free mutex"},
        {MAIN, DESTROY, 0, "destroy"},
        {OTHER, LOCK, 22, "the variable is null now"},
        {OTHER, UNLOCK, 22, "the variable is null now"},
        {MAIN, DESTROY, 22, "second destroy"},
    };
    for (const Step& s : steps) {
        std::function<int32_t()> f;
        switch (s.op) {
            case LOCK: f = [&m] { return mutex_lock(&m); }; break;
            case UNLOCK: f = [&m] { return mutex_unlock(&m); }; break;
            case DESTROY: f = [&m] { return mutex_destroy(&m); }; break;
        }
        int32_t r = -1;
        if (s.who == MAIN) r = f();
        else ASSERT_TRUE(other.call(f, &r)) << s.why << ": did not return";
        EXPECT_EQ(r, s.expected) << s.why;
    }
    EXPECT_EQ(m, nullptr);
    for (auto* f : {mutex_init, mutex_lock, mutex_unlock, mutex_destroy}) EXPECT_EQ(f(nullptr), 22);
}

TEST(MutexAndThreads, ThreadsRunJoinAndRefuseBadHandles) {
    g_ran = 0;
    EXPECT_EQ(thread_create(mark_ran, nullptr, false), 0);
    for (int i = 0; i < 500 && !g_ran; ++i) thread_sleep(10);
    EXPECT_EQ(g_ran.load(), 1);  // a thread without a kept handle still runs

    const int32_t handle = thread_create(exit_with, reinterpret_cast<void*>(intptr_t{42}), true);
    ASSERT_GE(handle, 1);
    uint32_t code = 0;
    EXPECT_EQ(thread_join(handle, &code), 0);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(thread_join(handle, &code), 22);  // already joined
    EXPECT_EQ(thread_join(0, nullptr), 22);
    EXPECT_EQ(thread_join(-7, nullptr), 22);
    EXPECT_EQ(thread_create(nullptr, nullptr, true), -1);

    // A thread joining itself is refused rather than waiting for ever.
    g_own_handle = 0;
    const int32_t self = thread_create(join_self, nullptr, true);
    ASSERT_GE(self, 1);
    g_own_handle = self;
    EXPECT_EQ(thread_join(self, &code), 0);
    EXPECT_EQ(code, 22u);

    thread_sleep(-5);  // negative: no wait at all
    thread_sleep(0);
    thread_yield();
    // A kept thread that is never joined is left to the end of the process.
    EXPECT_GE(thread_create(exit_with, nullptr, true), 1);
}

// Threads of the program: start one on a function and a pointer, keep its
// handle to join it and read its exit code, or let it run on its own; sleep
// and yield. Results are errno-style numbers and never end the program.
#pragma once

#include <cstdint>

using ThreadFunction = uint32_t (*)(void* argument);

// What thread_create hands to the new thread; the thread frees it.
struct ThreadStart {
    ThreadFunction start = nullptr;
    void* argument = nullptr;
};

// keep_handle: a handle (from 1) for thread_join; otherwise 0 and the thread
// runs on by itself. -1 when it cannot be started (nothing is leaked).
int32_t thread_create(ThreadFunction start, void* argument, bool keep_handle);
// Runs on the new thread: frees the record and calls the function.
uint32_t thread_start_routine(ThreadStart* record);
// Waits for a kept thread, stores its exit code (when exit_code is not
// null) and forgets the handle: 0. An unknown handle, one already joined or
// the caller's own: 22.
int32_t thread_join(int32_t handle, uint32_t* exit_code);
// Lets another thread run.
void thread_yield();
// Sleeps ms milliseconds; 0 or less only yields.
void thread_sleep(int32_t ms);

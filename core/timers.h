// The runtime's one millisecond clock (doubles), zero at its first reading,
// and sleeping. Kept free of the rest of the frame so anything can link it.
#pragma once

#include <cstdint>

// Chooses the clock source (the monotonic counter); never touches the base.
void timer_init();
// Milliseconds since the first reading (which returns 0.0).
double timer_elapsed_ms();
// timer_elapsed_ms minus the start-up offset.
double timer_ms_since_init();
// Passes the count to the platform's sleep (0 yields, less does nothing).
void sleep_ms(int32_t ms);

// The start-up offset, the runtime's one copy of it: start-up stamps it with
// timer_elapsed_ms near its end.
void timer_set_startup_time_offset(double ms);
double timer_startup_time_offset();

// Tests replace the platform clock (null: back to the real one). The source
// returns milliseconds; tick mode reads it in whole milliseconds.
using TimerClockSource = double (*)();
void timer_set_clock_source(TimerClockSource source);
// Back to the state of a fresh process (tick mode, no base, no offset), so a
// test of the first readings does not depend on what ran before it.
void timer_reset_for_test();

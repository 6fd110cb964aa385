// The machine's monotonic clock and sleeping, in milliseconds as doubles.
#pragma once

// Milliseconds since an arbitrary fixed point; never goes backwards.
double platform_clock_ms();

// Sleeps at least `ms` milliseconds; 0 only yields the processor, less than
// 0 does nothing.
void platform_sleep_ms(double ms);

// The machine's monotonic clock and sleeping, in milliseconds as doubles.
#pragma once

// Milliseconds since an arbitrary fixed point; never goes backwards.
double platform_clock_ms();

// Sleeps at least `ms` milliseconds (nothing for 0 or less).
void platform_sleep_ms(double ms);

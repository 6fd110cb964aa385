// A descriptor one thread can make readable to wake another out of poll():
// an eventfd, so a stop or new work ends the sleeping thread's wait at once
// instead of after its time-out.
#pragma once

// The descriptor, or -errno.
int platform_wake_event_create();
// Makes it readable (signals accumulate until drained).
void platform_wake_event_signal(int fd);
// Makes it unreadable again.
void platform_wake_event_drain(int fd);
void platform_wake_event_close(int fd);

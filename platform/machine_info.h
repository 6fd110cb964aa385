// What the machine tells about itself: its id, the calendar time, the
// battery, the screen density, GL entry points, fresh random bytes, and a
// small file published whole so that readers never see half of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PlatformLocalTime;

// Seconds since 1970 now.
int64_t platform_time_now();
// The time broken down in UTC (the local form is `platform_local_time`).
bool platform_utc_time(int64_t seconds, PlatformLocalTime* out);

// A whole small file: false when missing, not a regular file, unreadable or
// larger than `limit` bytes.
bool platform_small_file_read(const std::string& path, size_t limit, std::string& out);

// How a file came to hold its content.
enum class PublishResult { Written, LostRace, Failed };
// Writes the content to a temporary file beside `path`, then links it in
// place: a reader finds no file or the whole content, never part of it.
// With `replace` an existing file is swapped out whole; without, an existing
// file wins (LostRace) and is left alone.
PublishResult platform_file_publish(const std::string& path, const std::string& content, bool replace);

// Makes the folder and every missing parent, each with `mode`. True when it
// is a folder afterwards.
bool platform_dir_create_parents(const std::string& path, unsigned mode);

// Fills the buffer from the kernel's generator; false when it cannot.
bool platform_random_bytes(void* buffer, size_t n);

// Charge in percent of the first battery under `root` (a power-supply tree
// such as /sys/class/power_supply) whose type is Battery and whose scope is
// not Device (a mouse's or pad's battery); -1 when there is none or it says
// no number.
int platform_battery_percent(const std::string& root);

// Horizontal pixels per inch of the first display; false when the display
// cannot tell.
bool platform_display_dpi(float& dpi);

// True when a GL context is current on this thread.
bool platform_gl_context_current();
// True when the GL library the window system loaded exports the name. The
// window system's own lookup answers for any name, so it cannot tell.
bool platform_gl_library_has(const char* name);

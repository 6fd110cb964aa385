// The download client: one HTTP/1.0 GET over the socket layer, the body
// stored in a file, in a caller's text buffer, or both. The reason of a
// failure is the socket layer's last error.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

// No byte from the server for this long ends the transfer (10060).
inline constexpr int32_t HTTP_IDLE_LIMIT_MS = 30000;

// True when the body arrived whole (or the buffer filled). Port 0 means 80.
// Host and path must hold no byte below 0x20 and no 0x7F; an empty path asks
// for "/". A file name beginning with "mem://" is refused before anything
// is done. Whatever was written to the file stays there on failure.
bool http_get(const char* host, const char* path, int32_t port, const char* file_name, char* buffer,
              uint64_t buffer_size, int32_t timeout_ms);

// 1 when the body went into the file whole, else 0.
int32_t http_get_to_file_cmd(const RtString* host, const RtString* path, int32_t port, const RtString* file_name,
                             int32_t timeout_ms);
// At most `maximum` body bytes, up to the first NUL; "" or what came before
// a failure.
RtString http_get_to_string_cmd(const RtString* host, const RtString* path, int32_t port, int32_t maximum,
                                int32_t timeout_ms);

// Sets the idle limit (tests shorten it); returns the previous one.
int32_t http_idle_limit_set(int32_t ms);

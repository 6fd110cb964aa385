// The socket layer's error numbers: the last error of the calling thread,
// the map from system error numbers to the numbers programs know, and their
// texts. Each thread keeps its own last error, so the network worker never
// overwrites what the main thread is about to read.
#pragma once

#include <cstdint>

inline constexpr int32_t SOCKET_ERR_NO_SLOT = 8;          // table full
inline constexpr int32_t SOCKET_ERR_INTERRUPTED = 10004;
inline constexpr int32_t SOCKET_ERR_INVALID = 10022;      // bad argument (negative length, port)
inline constexpr int32_t SOCKET_ERR_WOULD_BLOCK = 10035;
inline constexpr int32_t SOCKET_ERR_IN_PROGRESS = 10036;  // also: connect timed out
inline constexpr int32_t SOCKET_ERR_NOT_SOCKET = 10038;   // free or unknown slot
inline constexpr int32_t SOCKET_ERR_MSG_SIZE = 10040;     // datagram longer than the buffer
inline constexpr int32_t SOCKET_ERR_RESET = 10054;
inline constexpr int32_t SOCKET_ERR_TIMED_OUT = 10060;    // no progress within the limit
inline constexpr int32_t SOCKET_ERR_REFUSED = 10061;
inline constexpr int32_t SOCKET_ERR_HOST_NOT_FOUND = 11001;
inline constexpr int32_t SOCKET_ERR_TRY_AGAIN = 11002;
inline constexpr int32_t SOCKET_ERR_NO_RECOVERY = 11003;
inline constexpr int32_t SOCKET_ERR_NO_DATA = 11004;

// The number a program sees for a system error number (positive errno);
// 0 stays 0, numbers without a counterpart come back unchanged.
int32_t socket_error_from_errno(int errno_value);

int32_t socket_last_error();
void socket_set_last_error(int32_t code);

// "%d %s" of the last error and its text; "" when the number has no text.
// The text lives in a buffer of the calling thread until its next call.
const char* socket_error_text();
// The bare text of a number; null when it has none.
const char* socket_error_message(int32_t code);

// Error numbers of the socket layer: a table from errno values, the texts
// of the numbers, and the per-thread last error with its text buffer.
#include "net/socket_errors.h"

#include <cerrno>
#include <cstdio>

namespace {

// Starts at 0 in a new thread, so socket_error_text gives "0 The operation completed
// successfully." before any call has failed.
thread_local int32_t t_last_error = 0;
// The longest int32_t takes 11 characters; with a space, 511 characters of text and the terminator
// that is 524 of the 528 bytes.
thread_local char t_error_text[16 + 512];

struct ErrnoCode {
    int errno_value;
    int32_t code;
};

// Several errno values may share one number: EPIPE joins ECONNRESET at 10054, so sending to a peer
// that has gone reads as a reset. EWOULDBLOCK gets its own row only where it differs from EAGAIN.
const ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EACCES, 10013},       {EINVAL, 10022},        {EMFILE, 10024},
    {ENFILE, 10024},       {EAGAIN, 10035},       {EINPROGRESS, 10036},   {EALREADY, 10037},
    {EBADF, 10038},        {ENOTSOCK, 10038},     {EMSGSIZE, 10040},      {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051}, {ECONNABORTED, 10053},  {ECONNRESET, 10054},
    {EPIPE, 10054},        {ENOBUFS, 10055},      {ENOTCONN, 10057},      {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, 10035},
#endif
};

struct CodeText {
    int32_t code;
    const char* text;
};

// Each number in kErrnoCodes needs a row here, or socket_error_text returns "" for it. 8 and 11001
// to 11004 have no errno row; the slot table and the name lookup set them directly.
const CodeText kTexts[] = {
    {0, "The operation completed successfully."},
    {8, "No free socket slot is left."},
    {10004, "A blocking call was interrupted."},
    {10013, "Access to the socket was denied."},
    {10022, "An invalid argument was supplied."},
    {10024, "Too many open sockets."},
    {10035, "The operation would block."},
    {10036, "The operation is in progress."},
    {10037, "An operation is already in progress on this socket."},
    {10038, "The operation was attempted on something that is not a socket."},
    {10040, "The message was longer than the buffer that received it."},
    {10048, "The address is already in use."},
    {10049, "The requested address is not valid here."},
    {10051, "The network cannot be reached."},
    {10053, "The connection was aborted on this machine."},
    {10054, "The connection was reset by the peer."},
    {10055, "No buffer space is available."},
    {10057, "The socket is not connected."},
    {10060, "The peer did not respond in time."},
    {10061, "The connection was refused."},
    {10065, "The host cannot be reached."},
    {11001, "No such host is known."},
    {11002, "The name server did not answer; try again later."},
    {11003, "The name lookup failed for good."},
    {11004, "The name is valid but has no address of the requested kind."},
};

}  // namespace

// Expects a positive errno, so callers negate a platform result first: -ECONNREFUSED goes in as
// ECONNREFUSED and gives 10061.
int32_t socket_error_from_errno(int errno_value) {
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.errno_value == errno_value) return e.code;
    // 0 also ends here, as no row holds it.
    return errno_value;
}

int32_t socket_last_error() { return t_last_error; }

void socket_set_last_error(int32_t code) { t_last_error = code; }

// Returns a string literal, which stays valid, unlike the buffer of socket_error_text.
const char* socket_error_message(int32_t code) {
    for (const CodeText& t : kTexts)
        if (t.code == code) return t.text;
    return nullptr;
}

const char* socket_error_text() {
    const char* text = socket_error_message(t_last_error);
    if (!text) {
        // Wipes the text an earlier call left in the buffer.
        t_error_text[0] = 0;
    } else {
        // The precision cuts the text to fit t_error_text.
        std::snprintf(t_error_text, sizeof t_error_text, "%d %.511s", t_last_error, text);
    }
    return t_error_text;
}

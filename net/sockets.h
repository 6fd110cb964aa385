// The socket layer: 1024 numbered slots over IPv4 TCP and UDP sockets, a
// counted start-up, uniform results (-1 with the last error, -2 for "nothing
// yet"), name resolution and the machine's local addresses. Every slot is
// non-blocking; the waits inside (connect, send, receive-all) are bounded.
// Any thread may close a slot while another uses it: the call in flight
// ends (-1, last error 10038, unless it had already finished its work), and
// the descriptor's number is never reused before it has let go.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "net/socket_errors.h"

inline constexpr int32_t SOCKET_SLOT_COUNT = 1024;
inline constexpr int32_t SOCKET_LISTEN_BACKLOG = 10;
inline constexpr int32_t SOCKET_CONNECT_MAX_WAIT_MS = 30000;
// A send or a receive-all that makes no progress for this long gives up.
inline constexpr int32_t SOCKET_STALL_LIMIT_MS = 5000;

// The address value passed between the functions; both fields in network
// byte order. {0, 0} means "no address".
struct SocketAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// A slot's IPv4 address as one word, so a UDP receive on one thread and a
// read on another never see the ip of one sender with the port of another:
// the ip in the upper 32 bits, the port in the lower 16 (both network order).
inline uint64_t socket_address_word(uint32_t ip, uint16_t port) { return static_cast<uint64_t>(ip) << 16 | port; }

struct SocketSlot {
    // The socket's descriptor; -1 free, -2 claimed while it is being set up
    // (taken for the free-slot search, free for every other use).
    std::atomic<int32_t> socket{-1};
    // socket_address_word of the bound, connected or last sending address.
    std::atomic<uint64_t> address{0};
    uint8_t is_udp = 0;
    // Calls using the descriptor right now, with the top bit set once a
    // close began: the descriptor is closed, and its number free for another
    // socket, only when the last of them let go.
    std::atomic<uint32_t> holds{0};
};

extern SocketSlot socket_slots[SOCKET_SLOT_COUNT];

bool socket_startup();
// One start-up less; at 0 (and on every further call) every open slot is
// closed.
void socket_cleanup();
// Start-ups not yet matched by a clean-up.
int32_t socket_startup_count();

// The lowest free slot, or -1 with last error 8 (nothing is claimed).
int32_t socket_find_free_slot();
SocketAddress socket_make_address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
SocketAddress socket_slot_address(int32_t slot);
int32_t socket_set_blocking(int32_t slot, bool blocking);

// Ports are in host order; outside 0..65535 they are refused (-1, 10022).
int32_t socket_tcp_listen(int32_t port);
int32_t socket_tcp_accept(int32_t listen_slot, SocketAddress* peer);
// The slot shows only once the connection is made; while connect waits it is
// taken for the free-slot search and free for every other call.
int32_t socket_tcp_connect(const SocketAddress* address, int32_t timeout_ms);
int32_t socket_udp_open(int32_t port);
// Frees the slot for every new call and shuts its socket down, which wakes a
// call blocked on it in another thread; the descriptor itself is closed when
// that call has returned. 0 (or the close's failure), -1 with 10038 for a
// slot that is free or already closing.
int32_t socket_close(int32_t slot);

// All `length` bytes, or -1 (last error; 10060 when the peer took nothing
// for the stall limit). UDP slots need `to` (-1 with 10022 without it).
int32_t socket_send(int32_t slot, const void* data, int32_t length, const SocketAddress* to);
// A count, 0 (closed or reset), -1 (error) or -2 (nothing has arrived).
int32_t socket_recv(int32_t slot, void* buffer, int32_t length, bool wait_all);
// 1 readable, -2 not, -1 error.
int32_t socket_poll_readable(int32_t slot);
// Waits up to ms for the slot to become readable: 1 readable, 0 not yet,
// -1 error (last error set).
int32_t socket_wait_readable(int32_t slot, int32_t ms);

// One send without waiting (TCP): the bytes taken (maybe fewer than
// `length`), -2 when the peer's window is full, -1 on error.
int32_t socket_send_some(int32_t slot, const void* data, int32_t length);
// Waits up to ms for any of the slots: `read`/`write` say what to wait for,
// `ready` receives what is ready (PLATFORM-style bits: 1 readable, 2
// writable, 4 error or hang-up). extra_fd (-1 for none) is waited on for
// reading as well, e.g. a wake-up descriptor; its readiness goes to
// *extra_ready. The number of ready entries, 0 on time-out, -1 on error.
struct SocketWaitItem {
    int32_t slot = -1;
    bool read = false;
    bool write = false;
    int32_t ready = 0;
};
int32_t socket_wait_any(SocketWaitItem* items, int32_t count, int extra_fd, bool* extra_ready, int32_t ms);
// For long-lived game connections: no send coalescing and keepalive probes
// (a peer that vanished silently shows as closed within about 30 s).
int32_t socket_set_game_options(int32_t slot);
// Bounds what the system keeps unsent for the connection to about `bytes`
// (a send takes more only while less waits unsent; it may pass the figure
// by what one send fills), leaving what is in flight to the system, so a
// far fast link runs at its rate; 0, or -1 with the error set.
int32_t socket_set_unsent_limit(int32_t slot, int32_t bytes);
// Bytes the system took for the connection and has not sent yet; -1 with
// the error set when it cannot say.
int32_t socket_unsent_bytes(int32_t slot);

SocketAddress socket_resolve(const char* name, uint16_t port);
// Every local IPv4 address followed by the separator, loopback last; null
// on failure. The text lives in a buffer of the calling thread.
const char* socket_local_addresses(int32_t* count, const char* separator);
// The ordering rule over a list of addresses (network byte order): others
// first in order, "127.0.0.1" last, stopping before the total passes 2047
// characters. Writes into out (2048 bytes) and returns the count.
int32_t socket_local_address_list(const std::vector<uint32_t>& ips, const char* separator, char* out);

// "%d.%d.%d.%d", most significant octet first, in a per-thread buffer.
const char* socket_address_text(const SocketAddress* address);
uint32_t socket_ntohl(const SocketAddress* address);
uint16_t socket_ntohs(const SocketAddress* address);

// How long connect waits for a time-out argument: 1..30000 as given, any
// other value 30000.
int32_t socket_connect_wait_ms(int32_t timeout_ms);
// Sets the stall limit of send and receive-all (tests shorten it); returns
// the previous one.
int32_t socket_stall_limit_set(int32_t ms);

// The slot table over platform/sockets: claiming and freeing slots under one
// small lock, the counted start-up, connect with a time-out, and sends and
// receives that wait with poll() instead of spinning.
//
// Every call that uses a slot's descriptor holds the slot for its length (a
// count taken without the lock), and a close only marks the slot and shuts
// the socket down: the last holder closes the descriptor. Until then the
// kernel cannot give its number to a new socket, so a call in flight on one
// thread never reaches another thread's new peer, and a close never waits
// behind a blocked call.
#include "net/sockets.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/sockets.h"

SocketSlot socket_slots[SOCKET_SLOT_COUNT];

namespace {

constexpr int32_t kFree = -1;
constexpr int32_t kClaimed = -2;
// The top bit of SocketSlot::holds: a close has begun.
constexpr uint32_t kClosing = 1u << 31;

std::mutex g_table_lock;
int32_t g_startup_count = 0;
std::atomic<int32_t> g_stall_limit_ms{SOCKET_STALL_LIMIT_MS};
thread_local char t_address_text[32];
thread_local char t_local_addresses[2048];

uint16_t to_be16(uint16_t v) {
    if constexpr (std::endian::native == std::endian::big) return v;
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
uint32_t to_be32(uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) return v;
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void set_errno_error(int negative_errno) { socket_set_last_error(socket_error_from_errno(-negative_errno)); }

int close_fd(int fd) {
    platform_socket_set_linger_off(fd);
    return platform_socket_close(fd);
}

// Ends a closing slot once nobody holds it. The descriptor goes before the
// slot is free, and the slot's socket field before its holds are cleared,
// so a new hold never sees the old number.
int finish_close(int32_t slot) {
    SocketSlot& s = socket_slots[slot];
    int r = close_fd(s.socket.load(std::memory_order_relaxed));
    std::lock_guard<std::mutex> lock(g_table_lock);
    s.socket.store(kFree, std::memory_order_release);
    s.holds.store(0, std::memory_order_release);
    return r;
}

// Gives a hold back; the last one of a closing slot closes it. The close's
// result, or 0 when the slot stays.
int drop_hold(int32_t slot) {
    if (socket_slots[slot].holds.fetch_sub(1, std::memory_order_acq_rel) == (kClosing | 1)) return finish_close(slot);
    return 0;
}

// Takes a hold on an open slot that is not closing; its descriptor, or -1
// (and no hold kept) for any other slot.
int take_hold(int32_t slot) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return -1;
    SocketSlot& s = socket_slots[slot];
    uint32_t h = s.holds.load(std::memory_order_relaxed);
    do {
        if (h & kClosing) return -1;
    } while (!s.holds.compare_exchange_weak(h, h + 1, std::memory_order_acquire, std::memory_order_relaxed));
    int fd = s.socket.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    // Free or being set up. The slot may have opened and begun closing since
    // the load, so this hold too may be the last one.
    drop_hold(slot);
    return -1;
}

// One call's hold on the slot a caller handed in.
class SlotHold {
public:
    explicit SlotHold(int32_t slot) : slot_(slot), fd_(take_hold(slot)) {}
    ~SlotHold() {
        if (fd_ >= 0) drop_hold(slot_);
    }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

    // The descriptor; -1 (last error 10038) when the slot is out of range,
    // holds no open socket or is closing.
    int fd() const {
        if (fd_ < 0) socket_set_last_error(SOCKET_ERR_NOT_SOCKET);
        return fd_;
    }
    bool held() const { return fd_ >= 0; }
    SocketSlot& slot() const { return socket_slots[slot_]; }
    // Whether another thread closed the slot while the call ran (last error
    // 10038 then, as the slot's next call would report): the failure or end
    // the call met was the close's shutdown, not the peer's doing.
    bool closed_meanwhile() const {
        if (!(socket_slots[slot_].holds.load(std::memory_order_acquire) & kClosing)) return false;
        socket_set_last_error(SOCKET_ERR_NOT_SOCKET);
        return true;
    }
    // -1 for a call that failed, with the close's error when there was one.
    int32_t failed() const {
        closed_meanwhile();
        return -1;
    }

private:
    int32_t slot_;
    int fd_;
};

// Closes an open slot: no new hold from here on, a call blocked on it wakes,
// and the descriptor is closed now or by the last holder. False (nothing
// done) for a slot that is free, being set up or already closing; *result
// is the close's result, 0 when it was left to a holder.
bool close_slot(int32_t slot, int* result) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return false;
    SocketSlot& s = socket_slots[slot];
    int fd;
    {
        std::lock_guard<std::mutex> lock(g_table_lock);
        fd = s.socket.load(std::memory_order_relaxed);
        if (fd < 0 || (s.holds.load(std::memory_order_relaxed) & kClosing)) return false;
        // The closer holds the slot too, so the descriptor outlives the
        // shutdown below whoever lets go first.
        s.holds.fetch_add(kClosing + 1, std::memory_order_acq_rel);
    }
    platform_socket_shutdown(fd);
    *result = drop_hold(slot);
    return true;
}

// A caller's buffer and length make sense together: no negative length and
// no missing buffer behind a positive one; false (last error 10022) otherwise.
bool valid_buffer(const void* data, int32_t length) {
    if (length >= 0 && (data || length == 0)) return true;
    socket_set_last_error(SOCKET_ERR_INVALID);
    return false;
}

// Claims the lowest free slot for set-up; -1 (last error 8) when none.
int32_t claim_slot() {
    std::lock_guard<std::mutex> lock(g_table_lock);
    for (int32_t i = 0; i < SOCKET_SLOT_COUNT; ++i) {
        if (socket_slots[i].socket.load(std::memory_order_relaxed) == kFree) {
            socket_slots[i].socket.store(kClaimed, std::memory_order_relaxed);
            return i;
        }
    }
    socket_set_last_error(SOCKET_ERR_NO_SLOT);
    return -1;
}

// Makes a claimed slot, fully set up, visible to every other call.
void publish_slot(int32_t slot, int fd) { socket_slots[slot].socket.store(fd, std::memory_order_release); }

// Gives up a claimed slot during set-up (the last error is the caller's).
void abandon_slot(int32_t slot, int fd) {
    {
        std::lock_guard<std::mutex> lock(g_table_lock);
        socket_slots[slot].socket.store(kFree, std::memory_order_release);
    }
    if (fd >= 0) close_fd(fd);
}

// Claims a slot and makes a new socket of the kind for it; -1 with the slot
// free again (and the last error set) when either fails.
int32_t claim_slot_with_socket(bool udp, int* fd) {
    int32_t slot = claim_slot();
    if (slot < 0) return -1;
    *fd = udp ? platform_socket_udp() : platform_socket_tcp();
    if (*fd < 0) {
        set_errno_error(*fd);
        abandon_slot(slot, -1);
        return -1;
    }
    return slot;
}

// A port a caller asked to open; false (last error 10022) when out of range.
bool valid_port(int32_t port) {
    if (port >= 0 && port <= 65535) return true;
    socket_set_last_error(SOCKET_ERR_INVALID);
    return false;
}

PlatformInetAddress to_platform(const SocketAddress& a) { return PlatformInetAddress{a.ip, a.port}; }

void store_address(int32_t slot, uint32_t ip_be, uint16_t port_be) {
    socket_slots[slot].address.store(socket_address_word(ip_be, port_be), std::memory_order_relaxed);
}

bool resolve_one(const char* name, uint32_t* ip) {
    int sys = 0;
    switch (platform_resolve_ipv4(name, ip, &sys)) {
        case PlatformResolveError::none: socket_set_last_error(0); return true;
        case PlatformResolveError::no_name: socket_set_last_error(SOCKET_ERR_HOST_NOT_FOUND); return false;
        case PlatformResolveError::again: socket_set_last_error(SOCKET_ERR_TRY_AGAIN); return false;
        case PlatformResolveError::fail: socket_set_last_error(SOCKET_ERR_NO_RECOVERY); return false;
        case PlatformResolveError::no_data: socket_set_last_error(SOCKET_ERR_NO_DATA); return false;
        case PlatformResolveError::system: socket_set_last_error(socket_error_from_errno(sys)); return false;
    }
    return false;
}

// Waits for one event after a would-block; false (last error 10060) once
// the stall deadline has passed. A close of the slot wakes it (hang-up).
bool wait_for_progress(int fd, int events, double deadline_ms) {
    for (;;) {
        double left = deadline_ms - platform_clock_ms();
        if (left <= 0) {
            socket_set_last_error(SOCKET_ERR_TIMED_OUT);
            return false;
        }
        int r = platform_socket_wait(fd, events, static_cast<int>(left) + 1);
        if (r < 0) {
            set_errno_error(r);
            return false;
        }
        if (r > 0) return true;
    }
}

}  // namespace

bool socket_startup() {
    platform_raise_fd_limit();
    {
        std::lock_guard<std::mutex> lock(g_table_lock);
        ++g_startup_count;
    }
    socket_set_last_error(0);
    return true;
}

void socket_cleanup() {
    {
        std::lock_guard<std::mutex> lock(g_table_lock);
        if (--g_startup_count > 0) return;
        g_startup_count = 0;
    }
    int ignored = 0;
    for (int32_t slot = 0; slot < SOCKET_SLOT_COUNT; ++slot) close_slot(slot, &ignored);
    socket_set_last_error(0);
}

int32_t socket_startup_count() {
    std::lock_guard<std::mutex> lock(g_table_lock);
    return g_startup_count;
}

int32_t socket_find_free_slot() {
    std::lock_guard<std::mutex> lock(g_table_lock);
    for (int32_t i = 0; i < SOCKET_SLOT_COUNT; ++i)
        if (socket_slots[i].socket.load(std::memory_order_relaxed) == kFree) return i;
    socket_set_last_error(SOCKET_ERR_NO_SLOT);
    return -1;
}

SocketAddress socket_make_address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    uint32_t host = (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
    return SocketAddress{to_be32(host), to_be16(port)};
}

SocketAddress socket_slot_address(int32_t slot) {
    SlotHold hold(slot);
    if (!hold.held()) return SocketAddress{};
    const uint64_t word = hold.slot().address.load(std::memory_order_relaxed);
    return SocketAddress{static_cast<uint32_t>(word >> 16), static_cast<uint16_t>(word & 0xFFFF)};
}

int32_t socket_set_blocking(int32_t slot, bool blocking) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return SOCKET_ERR_NOT_SOCKET;
    int r = platform_socket_set_nonblocking(fd, !blocking);
    socket_set_last_error(r < 0 ? socket_error_from_errno(-r) : 0);
    return socket_last_error();
}

int32_t socket_tcp_listen(int32_t port) {
    if (!valid_port(port)) return -1;
    int fd = -1;
    int32_t slot = claim_slot_with_socket(false, &fd);
    if (slot < 0) return -1;
    platform_socket_set_reuseaddr(fd);
    PlatformInetAddress at{0, to_be16(static_cast<uint16_t>(port))};
    int r = platform_socket_bind(fd, at);
    if (r == 0) r = platform_socket_listen(fd, SOCKET_LISTEN_BACKLOG);
    // Port 0 takes whatever the system chose, so the caller can tell peers.
    if (r == 0) r = platform_socket_name(fd, &at);
    if (r == 0) r = platform_socket_set_nonblocking(fd, true);
    if (r < 0) {
        set_errno_error(r);
        abandon_slot(slot, fd);
        return -1;
    }
    store_address(slot, 0, at.port_be);
    socket_slots[slot].is_udp = 0;
    publish_slot(slot, fd);
    socket_set_last_error(0);
    return slot;
}

int32_t socket_tcp_accept(int32_t listen_slot, SocketAddress* peer) {
    SlotHold hold(listen_slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    if (hold.slot().is_udp) {
        socket_set_last_error(0);
        return -1;
    }
    PlatformInetAddress from;
    int nfd = platform_socket_accept(fd, &from);
    if (nfd < 0) {
        set_errno_error(nfd);
        return hold.failed();
    }
    int32_t slot = claim_slot();
    if (slot < 0) {
        // A full table turns the newcomer away at once.
        close_fd(nfd);
        socket_set_last_error(SOCKET_ERR_NO_SLOT);
        return -1;
    }
    socket_slots[slot].is_udp = hold.slot().is_udp;
    store_address(slot, from.ip_be, from.port_be);
    if (peer) *peer = SocketAddress{from.ip_be, from.port_be};
    publish_slot(slot, nfd);
    socket_set_last_error(0);
    return slot;
}

int32_t socket_connect_wait_ms(int32_t timeout_ms) {
    return (timeout_ms < 1 || timeout_ms > SOCKET_CONNECT_MAX_WAIT_MS) ? SOCKET_CONNECT_MAX_WAIT_MS : timeout_ms;
}

int32_t socket_tcp_connect(const SocketAddress* address, int32_t timeout_ms) {
    if (!address || (address->ip == 0 && address->port == 0)) return -1;
    int fd = -1;
    int32_t slot = claim_slot_with_socket(false, &fd);
    if (slot < 0) return -1;
    platform_socket_set_nonblocking(fd, true);
    int r = platform_socket_connect(fd, to_platform(*address));
    if (r < 0) {
        int32_t code = socket_error_from_errno(-r);
        if (code != SOCKET_ERR_WOULD_BLOCK && code != SOCKET_ERR_IN_PROGRESS) {
            abandon_slot(slot, fd);
            socket_set_last_error(code);
            return -1;
        }
        int ready = platform_socket_wait(fd, PLATFORM_POLL_OUT, socket_connect_wait_ms(timeout_ms));
        if (ready == 0) {
            abandon_slot(slot, fd);
            socket_set_last_error(SOCKET_ERR_IN_PROGRESS);
            return -1;
        }
        // Linux reports a refused connect as writable too: only the
        // socket's pending error tells the two apart.
        int pending = ready < 0 ? -ready : platform_socket_pending_error(fd);
        int32_t failure = pending != 0 ? socket_error_from_errno(pending) : 0;
        if (failure == 0 && !(ready & PLATFORM_POLL_OUT)) failure = SOCKET_ERR_REFUSED;
        if (failure != 0) {
            abandon_slot(slot, fd);
            socket_set_last_error(failure);
            return -1;
        }
    }
    // Only a made connection shows: until now no other call could reach the
    // slot, nor close the socket under the wait above.
    store_address(slot, address->ip, address->port);
    socket_slots[slot].is_udp = 0;
    publish_slot(slot, fd);
    socket_set_last_error(0);
    return slot;
}

int32_t socket_udp_open(int32_t port) {
    if (!valid_port(port)) return -1;
    int fd = -1;
    int32_t slot = claim_slot_with_socket(true, &fd);
    if (slot < 0) return -1;
    store_address(slot, 0, to_be16(static_cast<uint16_t>(port)));
    socket_slots[slot].is_udp = 1;
    platform_socket_set_reuseaddr(fd);
    if (port != 0) {
        int r = platform_socket_bind(fd, PlatformInetAddress{0, to_be16(static_cast<uint16_t>(port))});
        if (r < 0) {
            set_errno_error(r);
            abandon_slot(slot, fd);
            return -1;
        }
    }
    platform_socket_set_broadcast(fd);
    platform_socket_set_nonblocking(fd, true);
    publish_slot(slot, fd);
    socket_set_last_error(0);
    return slot;
}

int32_t socket_close(int32_t slot) {
    int r = 0;
    if (!close_slot(slot, &r)) {
        socket_set_last_error(SOCKET_ERR_NOT_SOCKET);
        return -1;
    }
    socket_set_last_error(r < 0 ? socket_error_from_errno(-r) : 0);
    return r < 0 ? -1 : 0;
}

int32_t socket_send(int32_t slot, const void* data, int32_t length, const SocketAddress* to) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    if (!valid_buffer(data, length)) return -1;
    const bool udp = hold.slot().is_udp != 0;
    PlatformInetAddress dest;
    if (udp) {
        if (!to || (to->ip == 0 && to->port == 0)) {
            socket_set_last_error(SOCKET_ERR_INVALID);
            return -1;
        }
        dest = to_platform(*to);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    int32_t sent = 0;
    double deadline = platform_clock_ms() + g_stall_limit_ms.load();
    socket_set_last_error(0);
    while (sent < length) {
        int64_t r = platform_socket_send(fd, bytes + sent, static_cast<size_t>(length - sent), udp ? &dest : nullptr);
        if (r >= 0) {
            socket_set_last_error(0);
            sent += static_cast<int32_t>(r);
            deadline = platform_clock_ms() + g_stall_limit_ms.load();
            continue;
        }
        set_errno_error(static_cast<int>(r));
        if (socket_last_error() != SOCKET_ERR_WOULD_BLOCK) return hold.failed();
        if (!wait_for_progress(fd, PLATFORM_POLL_OUT, deadline)) return hold.failed();
    }
    return sent;
}

int32_t socket_recv(int32_t slot, void* buffer, int32_t length, bool wait_all) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    if (!valid_buffer(buffer, length)) return -1;
    SocketSlot& s = hold.slot();
    const bool udp = s.is_udp != 0;
    PlatformInetAddress from;
    if (udp) s.address.store(0, std::memory_order_relaxed);
    auto* bytes = static_cast<uint8_t*>(buffer);
    auto receive = [&](int32_t offset) {
        int64_t r = platform_socket_recv(fd, bytes + offset, static_cast<size_t>(length - offset), udp ? &from : nullptr);
        if (udp && r >= 0) s.address.store(socket_address_word(from.ip_be, from.port_be), std::memory_order_relaxed);
        socket_set_last_error(r < 0 ? socket_error_from_errno(static_cast<int>(-r)) : 0);
        return r;
    };
    // The peer's end (0), unless it was our own close's shutdown.
    auto ended = [&] { return hold.closed_meanwhile() ? -1 : 0; };
    if (!wait_all) {
        int64_t r = receive(0);
        if (r > 0 || (r == 0 && length == 0)) return static_cast<int32_t>(r);
        if (r == 0) return ended();
        int32_t code = socket_last_error();
        if (code == SOCKET_ERR_RESET) return ended();
        if (code == SOCKET_ERR_WOULD_BLOCK) return -2;
        return hold.failed();
    }
    if (length <= 0) return length;
    int32_t got = 0;
    double deadline = platform_clock_ms() + g_stall_limit_ms.load();
    while (got < length) {
        int64_t r = receive(got);
        if (r > 0) {
            got += static_cast<int32_t>(r);
            deadline = platform_clock_ms() + g_stall_limit_ms.load();
            continue;
        }
        if (r == 0) return ended();
        int32_t code = socket_last_error();
        if (code == SOCKET_ERR_RESET) return ended();
        if (code != SOCKET_ERR_WOULD_BLOCK) return hold.failed();
        if (got == 0) return -2;
        if (!wait_for_progress(fd, PLATFORM_POLL_IN, deadline)) return hold.failed();
    }
    return length;
}

int32_t socket_poll_readable(int32_t slot) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    int r = platform_socket_wait(fd, PLATFORM_POLL_IN, 0);
    if (r < 0) {
        set_errno_error(r);
        return -1;
    }
    if (hold.closed_meanwhile()) return -1;
    return r == 0 ? -2 : 1;
}

int32_t socket_wait_readable(int32_t slot, int32_t ms) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    int r = platform_socket_wait(fd, PLATFORM_POLL_IN, ms < 0 ? 0 : ms);
    if (r < 0) {
        set_errno_error(r);
        return -1;
    }
    // A close while waiting wakes the wait with a hang-up, not with data.
    if (hold.closed_meanwhile()) return -1;
    return r == 0 ? 0 : 1;
}

int32_t socket_local_address_list(const std::vector<uint32_t>& ips, const char* separator, char* out) {
    const size_t sep_len = separator ? std::strlen(separator) : 0;
    size_t total = 0, used = 0;
    int32_t count = 0;
    bool loopback = false;
    out[0] = 0;
    for (uint32_t ip : ips) {
        SocketAddress a{ip, 0};
        const char* text = socket_address_text(&a);
        const size_t len = std::strlen(text);
        total += len + sep_len;
        if (total > 2047) break;
        if (std::strcmp(text, "127.0.0.1") == 0) {
            loopback = true;
            continue;
        }
        std::memcpy(out + used, text, len);
        if (sep_len) std::memcpy(out + used + len, separator, sep_len);
        used += len + sep_len;
        out[used] = 0;
        ++count;
    }
    if (loopback) {
        std::memcpy(out + used, "127.0.0.1", 9);
        if (sep_len) std::memcpy(out + used + 9, separator, sep_len);
        used += 9 + sep_len;
        out[used] = 0;
        ++count;
    }
    return count;
}

const char* socket_local_addresses(int32_t* count, const char* separator) {
    int32_t dummy = 0;
    if (!count) count = &dummy;
    *count = 0;
    std::vector<uint32_t> ips;
    int err = 0;
    if (!platform_local_ipv4(&ips, &err)) {
        set_errno_error(err);
        return nullptr;
    }
    *count = socket_local_address_list(ips, separator, t_local_addresses);
    socket_set_last_error(0);
    return t_local_addresses;
}

SocketAddress socket_resolve(const char* name, uint16_t port) {
    uint32_t ip = 0;
    bool found = false;
    if (!name || !name[0]) {
        int32_t count = 0;
        const char* list = socket_local_addresses(&count, "\n");
        if (list && count > 0) {
            char first[1024];
            std::snprintf(first, sizeof first, "%s", list);
            if (char* nl = std::strchr(first, '\n')) *nl = 0;
            found = resolve_one(first, &ip);
        }
        if (!found) found = resolve_one("127.0.0.1", &ip);
        if (!found) found = resolve_one("localhost", &ip);
    } else {
        found = resolve_one(name, &ip);
    }
    if (!found) return SocketAddress{};
    return SocketAddress{ip, to_be16(port)};
}

const char* socket_address_text(const SocketAddress* address) {
    uint32_t ip = address ? socket_ntohl(address) : 0;
    std::snprintf(t_address_text, sizeof t_address_text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                  ip & 255);
    return t_address_text;
}

uint32_t socket_ntohl(const SocketAddress* address) { return to_be32(address->ip); }

uint16_t socket_ntohs(const SocketAddress* address) { return to_be16(address->port); }

int32_t socket_stall_limit_set(int32_t ms) { return g_stall_limit_ms.exchange(ms); }

int32_t socket_send_some(int32_t slot, const void* data, int32_t length) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    if (!valid_buffer(data, length)) return -1;
    int64_t r = platform_socket_send(fd, data, static_cast<size_t>(length), nullptr);
    if (r >= 0) {
        socket_set_last_error(0);
        return static_cast<int32_t>(r);
    }
    set_errno_error(static_cast<int>(r));
    return socket_last_error() == SOCKET_ERR_WOULD_BLOCK ? -2 : hold.failed();
}

int32_t socket_wait_any(SocketWaitItem* items, int32_t count, int extra_fd, bool* extra_ready, int32_t ms) {
    std::vector<PlatformPollItem> poll_items(static_cast<size_t>(count) + 1);
    // Each open slot is held for the wait; one closed meanwhile wakes it and
    // shows as a hang-up.
    for (int32_t i = 0; i < count; ++i) {
        poll_items[i].fd = take_hold(items[i].slot);
        poll_items[i].events = (items[i].read ? PLATFORM_POLL_IN : 0) | (items[i].write ? PLATFORM_POLL_OUT : 0);
    }
    poll_items[count].fd = extra_fd;
    poll_items[count].events = PLATFORM_POLL_IN;
    int r = platform_poll_many(poll_items.data(), count + 1, ms < 0 ? 0 : ms);
    for (int32_t i = 0; i < count; ++i)
        if (poll_items[i].fd >= 0) drop_hold(items[i].slot);
    if (r < 0) {
        set_errno_error(r);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) items[i].ready = poll_items[i].ready;
    if (extra_ready) *extra_ready = extra_fd >= 0 && poll_items[count].ready != 0;
    return r;
}

int32_t socket_set_unsent_limit(int32_t slot, int32_t bytes) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    const int r = platform_socket_set_unsent_limit(fd, bytes);
    if (r < 0) {
        set_errno_error(r);
        return -1;
    }
    return 0;
}

int32_t socket_unsent_bytes(int32_t slot) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    const int r = platform_socket_unsent(fd);
    if (r < 0) {
        set_errno_error(r);
        return -1;
    }
    return r;
}

int32_t socket_set_game_options(int32_t slot) {
    SlotHold hold(slot);
    int fd = hold.fd();
    if (fd < 0) return -1;
    int r = platform_socket_set_nodelay(fd);
    if (r == 0) r = platform_socket_set_keepalive(fd, 10, 5, 3);
    if (r < 0) {
        set_errno_error(r);
        return -1;
    }
    return 0;
}

// The send waits for the socket in short polls that a wake-up ends, so a stop
// asked meanwhile is seen within NET_IDLE_WAIT_MS. Only the rest of a packet
// ever waits in the session, never a whole one, so a packet answered sent is
// one the stream carries, and the session holds at most one packet's bytes.
#include "net/netgame_client_send.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "net/netgame_limits.h"
#include "net/sockets.h"
#include "platform/clock.h"

namespace {

// Under the send lock: writes what the system takes of the rest waiting;
// true once none waits, false when some still does (-1 in *broken when the
// connection broke).
bool push_rest(NetSession* s, bool* broken) {
    while (s->unsent_at < s->unsent_end) {
        const std::int32_t r = socket_send_some(s->connection_slot, s->unsent + s->unsent_at,
                                                static_cast<std::int32_t>(s->unsent_end - s->unsent_at));
        if (r <= 0) {
            *broken = r == -1;
            return false;
        }
        s->unsent_at += static_cast<std::size_t>(r);
    }
    s->unsent_at = s->unsent_end = 0;
    return true;
}

// Under the send lock: `bytes` after the rest waiting, waiting for the socket
// up to the stall limit; false with nothing of them written, or once the
// connection broke.
bool send_waiting(NetSession* s, const std::uint8_t* bytes, std::size_t n) {
    std::size_t sent = 0;
    double stalled_since = platform_clock_ms();
    for (;;) {
        bool broken = false;
        if (push_rest(s, &broken)) {
            if (sent == n) return true;
            const std::int32_t r =
                socket_send_some(s->connection_slot, bytes + sent, static_cast<std::int32_t>(n - sent));
            if (r > 0) {
                sent += static_cast<std::size_t>(r);
                stalled_since = platform_clock_ms();
                continue;
            }
            broken = r == -1;
        } else if (s->unsent_at > 0) {
            stalled_since = platform_clock_ms();
        }
        if (broken) return false;
        if (s->stop_now.load() || platform_clock_ms() - stalled_since >= NET_PEER_SEND_STALL_MS) {
            if (sent == 0) return false;
            // Begun: its rest waits here, so the stream stays whole.
            std::memcpy(s->unsent, bytes + sent, n - sent);
            s->unsent_at = 0;
            s->unsent_end = n - sent;
            return true;
        }
        SocketWaitItem item;
        item.slot = s->connection_slot;
        item.write = true;
        socket_wait_any(&item, 1, s->wake_fd, nullptr, NET_IDLE_WAIT_MS);
    }
}

}  // namespace

bool net_client_send(NetSession* s, const NetPacket& packet) {
    std::uint8_t bytes[NET_PACKET_BUFFER_SIZE];
    const std::size_t n = net_packet_encode(packet, bytes);
    if (!s->send_lock.lock_unless(s->stop_now)) return false;
    std::lock_guard<NetSendLock> held(s->send_lock, std::adopt_lock);
    return send_waiting(s, bytes, n);
}

bool net_client_send_now(NetSession* s, const NetPacket& packet) {
    std::uint8_t bytes[NET_PACKET_BUFFER_SIZE];
    const std::size_t n = net_packet_encode(packet, bytes);
    std::lock_guard<NetSendLock> held(s->send_lock);
    bool broken = false;
    if (!push_rest(s, &broken)) return false;
    const std::int32_t r = socket_send_some(s->connection_slot, bytes, static_cast<std::int32_t>(n));
    if (r <= 0) return false;
    // The system took a part: the rest waits here, before anything else.
    std::memcpy(s->unsent, bytes + r, n - static_cast<std::size_t>(r));
    s->unsent_at = 0;
    s->unsent_end = n - static_cast<std::size_t>(r);
    return true;
}

void net_client_send_rest(NetSession* s) {
    if (!s->send_lock.try_lock()) return;
    std::lock_guard<NetSendLock> held(s->send_lock, std::adopt_lock);
    bool broken = false;
    push_rest(s, &broken);
}

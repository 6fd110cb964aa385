// The send waits for the socket in short polls that a wake-up ends, so a stop
// asked meanwhile is seen within NET_IDLE_WAIT_MS.
#include "net/netgame_client_send.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "net/netgame_limits.h"
#include "net/sockets.h"
#include "platform/clock.h"

bool net_client_send(NetSession* s, const NetPacket& packet) {
    std::uint8_t bytes[NET_PACKET_BUFFER_SIZE];
    const std::size_t n = net_packet_encode(packet, bytes);
    if (!s->send_lock.lock_unless(s->stop_now)) return false;
    std::lock_guard<NetSendLock> held(s->send_lock, std::adopt_lock);
    std::size_t sent = 0;
    double stalled_since = platform_clock_ms();
    while (sent < n) {
        std::int32_t r = socket_send_some(s->connection_slot, bytes + sent, static_cast<std::int32_t>(n - sent));
        if (r > 0) {
            sent += static_cast<std::size_t>(r);
            stalled_since = platform_clock_ms();
            continue;
        }
        if (r == -1 || s->stop_now.load()) return false;
        if (platform_clock_ms() - stalled_since >= NET_PEER_SEND_STALL_MS) return false;
        SocketWaitItem item;
        item.slot = s->connection_slot;
        item.write = true;
        socket_wait_any(&item, 1, s->wake_fd, nullptr, NET_IDLE_WAIT_MS);
    }
    return true;
}

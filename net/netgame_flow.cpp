// A slow peer costs only itself: its output waits in its own buffer and only
// the peer is closed when the buffer stays full. The host's own connection is
// never closed for it; the passes hold the others instead while it is behind.
#include "net/netgame_flow.h"

#include <new>
#include <vector>

#include "core/error.h"
#include "net/sockets.h"

bool net_flow_flush(NetConnection& c) {
    std::size_t budget = NET_PEER_COPIES_PER_FLUSH;
    for (;;) {
        std::span<const std::uint8_t> bytes;
        try {
            bytes = net_output_next(c.out, &budget);
        } catch (const std::bad_alloc&) {
            return false;  // no memory for its copies: the peer is dropped, not the program
        }
        if (bytes.empty()) break;
        std::int32_t n = socket_send_some(c.slot, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        if (n > 0) {
            net_output_taken(c.out, static_cast<std::size_t>(n));
            continue;
        }
        return n != -1;
    }
    // A spike's buffer goes back once it has drained.
    if (net_output_empty(c.out) && c.out.ahead.capacity() > NET_PEER_OUTPUT_KEEP)
        std::vector<std::uint8_t>().swap(c.out.ahead);
    return true;
}

// A log that finds no memory ends the program, hence no line without `why`.
void net_flow_close_peer(NetConnection& c, const char* why) {
    if (c.dead) return;
    c.dead = true;
    if (!why) return;
    const SocketAddress at = socket_slot_address(c.slot);
    const std::uint32_t ip = socket_ntohl(&at);
    error_log_appendf("network game: peer %llu at %u.%u.%u.%u:%u closed, %s\n",
                      static_cast<unsigned long long>(c.serial), ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                      ip & 0xFF, static_cast<unsigned>(socket_ntohs(&at)), why);
}

// The one rule on who is closed for output.
void net_flow_watch_output(NetConnection& c, double now) {
    if (c.dead || c.self) return;
    if (net_output_held(c.out) > NET_PEER_OUTPUT_CAP) {
        net_flow_close_peer(c, "its output passed the cap of 1 MiB");
        return;
    }
    if (c.pending() <= NET_PEER_OUTPUT_HIGH) {
        c.over_since = -1;
        return;
    }
    if (c.over_since < 0) c.over_since = now;
    else if (now - c.over_since >= NET_PEER_BACKLOG_MS)
        net_flow_close_peer(c, "its output stayed over 256 KiB for 5 s");
}

void net_flow_queue_output(NetConnection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, double now) {
    if (c.dead) return;
    try {
        net_output_add(c.out, packet, to);
    } catch (const std::bad_alloc&) {
        net_flow_close_peer(c, nullptr);
        return;
    }
    net_flow_watch_output(c, now);
}

// A flood to one player so goes at that player's pace rather than closing
// it. A broadcast's copies never wait: a peer that cannot take them is
// closed by its output rule.
bool net_flow_message_waits(const NetPacket& packet, const NetConnection* recipient, const NetConnection& sender) {
    if (packet.type != NET_PACKET_MESSAGE || packet.to == NET_ID_EVERYONE) return false;
    return recipient && recipient != &sender && !recipient->dead && net_flow_over_mark(*recipient);
}

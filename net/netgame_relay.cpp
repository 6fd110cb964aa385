// The encoded buffer is used again for the next packet unless copies still
// wait on it, so a steady relay allocates nothing; a broadcast's long lists
// are given back once it is written.
#include "net/netgame_relay.h"

#include <new>

#include "net/netgame_flow.h"
#include "net/netgame_limits.h"
#include "platform/clock.h"

namespace {

// Into w.encoded.shared.
void encode(NetWorker& w, const NetPacket& packet) {
    if (!w.encoded.shared || w.encoded.shared.use_count() > 1) {
        auto fresh = std::make_shared<NetEncodedPacket>();
        w.encoded.writable = fresh.get();
        w.encoded.shared = std::move(fresh);
    }
    w.encoded.writable->size = net_packet_encode(packet, w.encoded.writable->bytes);
}

void give_back_scratch(NetWorker& w) {
    // A broadcast to thousands of players leaves a long list behind.
    if (w.dispatch.sends.to.capacity() > NET_SENDS_KEEP) std::vector<std::uint16_t>().swap(w.dispatch.sends.to);
    if (w.dispatch.sends.runs.capacity() > NET_SENDS_KEEP)
        std::vector<NetPendingSends::Run>().swap(w.dispatch.sends.runs);
    if (w.dispatch.made.capacity() > 16) std::vector<NetPacket>().swap(w.dispatch.made);
}

void flush_heavy(NetWorker& w, double now) {
    for (NetConnection* peer : w.flow.heavy) {
        peer->heavy = false;
        if (!peer->dead && !net_flow_flush(*peer, now)) peer->dead = true;
        if (peer->self && net_flow_over_mark(*peer)) w.flow.self_behind = true;
    }
    w.flow.heavy.clear();
}

void queue_sends(NetWorker& w, const NetPacket& packet, NetConnection& from) {
    const double now = platform_clock_ms();
    std::int32_t encoded = -2;
    for (const NetPendingSends::Run& send : w.dispatch.sends.runs) {
        NetConnection* peer = net_peer_with_slot(w.table, send.connection);
        if (!peer || peer->dead) continue;
        const NetPacket& sent = send.made < 0 ? packet : w.dispatch.made[static_cast<std::size_t>(send.made)];
        if (send.made != encoded) {
            encode(w, sent);
            encoded = send.made;
        }
        // What the host sends because of a packet is charged to the peer it
        // came on: its messages, its notices to others, the answers to it.
        // A packet counts once per peer however many of its players get it,
        // so a broadcast is even across peers large and small.
        net_flow_sent_add(from.sent, peer->serial, w.encoded.shared->size);
        if (net_flow_queue_output(*peer, w.encoded.shared, {w.dispatch.sends.to.data() + send.first, send.count}, now,
                                  from))
            net_flow_watch_outputs(w.flow, w.table.peers, now);
        if (net_flow_over_mark(*peer) && !peer->heavy) {
            peer->heavy = true;
            w.flow.heavy.push_back(peer);
        }
    }
    give_back_scratch(w);
    flush_heavy(w, now);
}

}  // namespace

void net_relay_write_sends(NetWorker& w, const NetPacket& packet, NetConnection& c) {
    // The host's program is one of the sender's recipients too.
    if (!w.dispatch.deliveries.empty())
        net_flow_sent_add(c.sent, 0, NET_PACKET_HEADER_SIZE + packet.length);
    if (w.dispatch.sends.empty()) return;
    try {
        queue_sends(w, packet, c);
    } catch (const std::bad_alloc&) {
        for (NetConnection* peer : w.flow.heavy) peer->heavy = false;
        w.flow.heavy.clear();
        net_worker_close_served(w, c);
    }
}

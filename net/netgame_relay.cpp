// The encoded buffer is used again for the next packet unless copies still
// wait on it, so a steady relay allocates nothing; a broadcast's long lists
// are given back once it is written.
#include "net/netgame_relay.h"

#include <new>

#include "net/netgame_flow.h"
#include "net/netgame_limits.h"
#include "platform/clock.h"

namespace {

// Into w.encoded.
void encode(NetWorker& w, const NetPacket& packet) {
    if (!w.encoded || w.encoded.use_count() > 1) {
        auto fresh = std::make_shared<NetEncodedPacket>();
        w.writable = fresh.get();
        w.encoded = std::move(fresh);
    }
    w.writable->size = net_packet_encode(packet, w.writable->bytes);
}

void give_back_scratch(NetWorker& w) {
    // A broadcast to thousands of players leaves a long list behind.
    if (w.sends.to.capacity() > NET_SENDS_KEEP) std::vector<std::uint16_t>().swap(w.sends.to);
    if (w.sends.runs.capacity() > NET_SENDS_KEEP) std::vector<NetPendingSends::Run>().swap(w.sends.runs);
    if (w.made.capacity() > 16) std::vector<NetPacket>().swap(w.made);
}

void flush_heavy(NetWorker& w) {
    for (NetConnection* peer : w.heavy) {
        peer->heavy = false;
        if (!peer->dead && !net_flow_flush(*peer)) peer->dead = true;
        if (peer->self && net_flow_over_mark(*peer)) w.self_behind = true;
    }
    w.heavy.clear();
}

void queue_sends(NetWorker& w, const NetPacket& packet) {
    const double now = platform_clock_ms();
    std::int32_t encoded = -2;
    for (const NetPendingSends::Run& send : w.sends.runs) {
        NetConnection* peer = net_peer_with_slot(w.table, send.connection);
        if (!peer || peer->dead) continue;
        if (send.made != encoded) {
            encode(w, send.made < 0 ? packet : w.made[static_cast<std::size_t>(send.made)]);
            encoded = send.made;
        }
        net_flow_queue_output(*peer, w.encoded, {w.sends.to.data() + send.first, send.count}, now);
        if (net_flow_over_mark(*peer) && !peer->heavy) {
            peer->heavy = true;
            w.heavy.push_back(peer);
        }
    }
    give_back_scratch(w);
    flush_heavy(w);
}

}  // namespace

void net_relay_write_sends(NetWorker& w, const NetPacket& packet, NetConnection& c) {
    if (w.sends.empty()) return;
    try {
        queue_sends(w, packet);
    } catch (const std::bad_alloc&) {
        for (NetConnection* peer : w.heavy) peer->heavy = false;
        w.heavy.clear();
        net_worker_close_served(w, c);
    }
}

// The mutex is held for the dispatch and the admission alone, for no socket
// call and no output copy. A packet that may not pass yet stays in its
// framer and is offered again, so its sender waits and nothing is lost.
#include "net/netgame_handle_packet.h"

#include <new>

#include "core/error.h"
#include "net/netgame_flow.h"
#include "net/netgame_relay.h"

namespace {

// Under the mutex: drops from w.dispatch.deliveries the local players the program
// leaves unread, each on its own, noting those newly refused in w.dispatch.refused.
void admit_copies(NetWorker& w, std::size_t charge) {
    std::size_t kept = 0;
    for (std::uint16_t id : w.dispatch.deliveries) {
        bool newly = false;
        if (net_unread_admit_copy(w.s->unread, id, charge, &newly)) {
            w.dispatch.deliveries[kept++] = id;
            continue;
        }
        if (!newly) continue;
        net_unread_refuse_copies(w.s->unread, id);
        w.dispatch.refused.push_back(id);
    }
    w.dispatch.deliveries.resize(kept);
}

// Under the mutex: the packet's copies for the players in w.dispatch.deliveries that
// the program reads, charged to each recipient and to its sender (the peer
// it came on; on the client connection the player who sent it), queued if
// the bound lets them in. Throws std::bad_alloc with nothing queued.
NetAdmitVerdict queue_deliveries(NetWorker& w, const NetPacket& packet, const NetConnection& c, std::int32_t source,
                                 bool* newly_closed) {
    // The program's own players are charged each, as on a joiner, so the
    // host's own connection is never closed for them.
    const bool from_peer = source != NET_SOURCE_CLIENT && !c.self;
    const std::uint64_t key = from_peer ? net_unread_peer_key(c.serial) : net_unread_player_key(packet.from);
    const std::size_t charge = net_unread_charge(packet.length);
    admit_copies(w, charge);
    if (w.dispatch.deliveries.empty()) return {};
    const std::size_t bytes = charge * w.dispatch.deliveries.size();
    const NetAdmitVerdict verdict = net_unread_admit(w.s->unread, key, bytes, from_peer);
    if (verdict.pays != 0) *newly_closed = net_unread_close(w.s->unread, verdict.pays);
    if (verdict.what != NetAdmit::take) return verdict;
    NetList<NetPacketNode> copies;
    for (std::uint16_t id : w.dispatch.deliveries) {
        NetPacketNode* node = NetPacketNode::make(packet, id);
        if (!node) {
            net_list_free(copies);
            throw std::bad_alloc();
        }
        node->source = key;
        net_list_append(copies, node);
    }
    try {
        // Made first, so a failure leaves every account as it was.
        for (std::uint16_t id : w.dispatch.deliveries) w.s->unread.recipients[id];
        net_unread_add(w.s->unread, key, bytes);
    } catch (const std::bad_alloc&) {
        net_list_free(copies);
        throw;
    }
    for (std::uint16_t id : w.dispatch.deliveries) net_unread_add_copy(w.s->unread, id, charge);
    while (NetPacketNode* node = copies.first) {
        net_list_unlink(copies, node);
        net_list_append(net_session_local_player(w.s, node->to)->queue, node);
    }
    return verdict;
}

// One line per local player whose copies were newly refused.
void log_refused(NetWorker& w) {
    for (std::uint16_t id : w.dispatch.refused)
        error_log_appendf("network game: messages to player %u refused, too many unread\n", static_cast<unsigned>(id));
    w.dispatch.refused.clear();
}

// The sender pays for its share: a peer is closed; a player's messages are
// refused until the program has read it down, logged once a time.
void charge(NetWorker& w, std::uint64_t key, bool newly_closed, NetConnection& c) {
    if (!net_unread_is_peer_key(key)) {
        if (newly_closed)
            error_log_appendf("network game: messages from player %u refused, too many unread\n",
                              static_cast<unsigned>(key));
        return;
    }
    if (&c != &w.client) net_flow_close_peer(c, "it left more than its share of 16 MiB unread");
}

// Dispatches under the mutex, queueing the deliveries the bound admits.
NetAdmitVerdict dispatch(NetWorker& w, const NetPacket& packet, std::int32_t source, NetConnection& c,
                         NetList<NetPacketNode>& dropped, bool* newly_closed) {
    NetAdmitVerdict verdict;
    NetLocalSink sink(w.s, packet, w.dispatch.sends, w.dispatch.made, w.dispatch.deliveries);
    sink.dropped = &dropped;
    {
        RtMutexGuard lock(&w.s->mutex);
        NetDispatchState state = net_dispatch_state(w.s);
        net_dispatch(state, packet, source, sink);
        if (!w.dispatch.deliveries.empty()) verdict = queue_deliveries(w, packet, c, source, newly_closed);
    }
    w.pass.signal |= sink.signal;
    if (sink.self_slot >= 0) net_peer_table_mark_self(w.table, sink.self_slot);
    return verdict;
}

}  // namespace

bool net_handle_packet(NetWorker& w, const NetPacket& packet, NetConnection& c, std::int32_t source) {
    w.dispatch.sends.clear();
    w.dispatch.made.clear();
    w.dispatch.deliveries.clear();
    NetAdmitVerdict verdict;
    bool newly_closed = false;
    NetList<NetPacketNode> dropped;
    try {
        verdict = dispatch(w, packet, source, c, dropped, &newly_closed);
    } catch (const std::bad_alloc&) {
        w.dispatch.refused.clear();
        net_worker_close_served(w, c);
        return true;
    }
    net_list_free(dropped);
    log_refused(w);
    if (verdict.pays != 0) charge(w, verdict.pays, newly_closed, c);
    if (verdict.what == NetAdmit::wait) return false;
    // A peer past its share is closed and what it sent goes nowhere else
    // either; a player's refusal is the host's players' alone, so the peers
    // still get its messages.
    const bool from_peer = source != NET_SOURCE_CLIENT && !c.self;
    if (verdict.what != NetAdmit::refuse || !from_peer) net_relay_write_sends(w, packet, c);
    return true;
}

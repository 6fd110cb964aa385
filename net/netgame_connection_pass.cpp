// Every read and write is non-blocking and each connection's share of a pass
// is bounded, so no source starves the others. A peer over its share in
// another's output is read no further, its own socket slowing it; the host's
// own output over the mark, the host itself behind, holds every other peer.
#include "net/netgame_connection_pass.h"

#include <optional>
#include <vector>

#include "net/netgame_client_send.h"
#include "net/netgame_departures.h"
#include "net/netgame_flow.h"
#include "net/netgame_handle_packet.h"
#include "net/netgame_limits.h"
#include "platform/clock.h"
#include "platform/wake_event.h"

namespace {

enum class ReadEnd { idle, more, closed };

// Marked sent before the mutex goes, so a command that gives up meanwhile
// frees a record nobody points at. False when the worker is to stop.
bool send_create_requests(NetWorker& w, bool* activity) {
    std::vector<NetPacket> creates;
    {
        RtMutexGuard lock(&w.s->mutex);
        if (w.s->stop_request) return false;
        for (NetPlayer* p = w.s->local_players.first; p; p = p->next) {
            if (p->id != NET_ID_REQUEST_QUEUED) continue;
            p->id = NET_ID_REQUEST_SENT;
            creates.push_back(net_create_request(NET_ID_REQUEST_QUEUED, p->hidden != 0, p->name));
        }
        w.pass.accepting = w.s->accepting != 0;
    }
    for (const NetPacket& p : creates) {
        *activity = true;
        if (!net_client_send(w.s, p)) return false;
    }
    return true;
}

void flush_peers(NetWorker& w, bool only_pending) {
    const double now = platform_clock_ms();
    for (auto& peer : w.table.peers) {
        if (!peer->dead && (!only_pending || peer->pending() > 0) && !net_flow_flush(*peer, now)) peer->dead = true;
    }
    net_flow_watch_outputs(w.flow, w.table.peers, now);
}

// The packet the framer completed; false when it waits for room.
bool offer(NetWorker& w, NetConnection& c, std::int32_t source) {
    return net_handle_packet(w, c.framer.packet, c, source);
}

// Frames and handles what is in c.in; nothing once it is used up.
std::optional<ReadEnd> frame_input(NetWorker& w, NetConnection& c, std::int32_t source, int* got) {
    while (c.in_start < c.in_end) {
        std::size_t used = 0;
        NetFrameResult r = net_framer_feed(c.framer, c.in + c.in_start, c.in_end - c.in_start, &used);
        c.in_start += used;
        if (r == NetFrameResult::too_long) {
            if (&c != &w.client) net_flow_close_peer(c, "it sent a packet longer than any");
            return ReadEnd::closed;
        }
        if (r != NetFrameResult::packet) continue;
        // Until it finds room the packet stays in the framer and the rest in
        // the sender's window.
        if (!offer(w, c, source)) {
            c.waiting = true;
            return ReadEnd::idle;
        }
        if (w.pass.stop_game || c.dead) return ReadEnd::closed;
        // A peer over its share somewhere is read no further: the rest waits
        // in its window, and in its own socket behind it.
        if (c.held && source != NET_SOURCE_CLIENT) return ReadEnd::idle;
        if (++*got == NET_PACKETS_PER_SOURCE) return ReadEnd::more;
        if (source != NET_SOURCE_CLIENT && w.flow.self_behind && !c.self) return ReadEnd::more;
    }
    return std::nullopt;
}

// Takes up to NET_PACKETS_PER_SOURCE packets and handles each as it is read.
// A partial packet at the end of the stream is dropped with the connection.
ReadEnd read_packets(NetWorker& w, NetConnection& c, std::int32_t source, int* got) {
    *got = 0;
    if (c.waiting) {
        if (!offer(w, c, source)) return ReadEnd::idle;
        c.waiting = false;
        ++*got;
        if (w.pass.stop_game || c.dead) return ReadEnd::closed;
        if (c.held && source != NET_SOURCE_CLIENT) return ReadEnd::idle;
    }
    for (;;) {
        if (const std::optional<ReadEnd> end = frame_input(w, c, source, got)) return *end;
        c.in_start = c.in_end = 0;
        std::int32_t n = socket_recv(c.slot, c.in, static_cast<std::int32_t>(sizeof c.in), false);
        if (n > 0) {
            c.in_end = static_cast<std::size_t>(n);
            continue;
        }
        if (n == -2) {
            // Nothing more waits: what it sends, the host keeps up with.
            c.dry_at = platform_clock_ms();
            return ReadEnd::idle;
        }
        return ReadEnd::closed;  // end of stream, reset or a broken socket
    }
}

// Reads every peer the pass may read; true when any packet came.
bool read_peers(NetWorker& w, bool* more) {
    bool activity = false;
    int got = 0;
    std::vector<std::unique_ptr<NetConnection>>& peers = w.table.peers;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        NetConnection& peer = *peers[i];
        if (peer.dead || peer.held || (w.flow.self_behind && !peer.self)) continue;
        const ReadEnd end = read_packets(w, peer, peer.slot, &got);
        if (got > 0) activity = true;
        if (end == ReadEnd::more) *more = true;
        if (end == ReadEnd::closed) peer.dead = true;
    }
    return activity;
}

SocketWaitItem wait_item(std::int32_t slot, bool read, bool write) {
    SocketWaitItem item;
    item.slot = slot;
    item.read = read;
    item.write = write;
    return item;
}

}  // namespace

void net_connection_wait(NetWorker& w) {
    std::vector<SocketWaitItem>& items = w.pass.wait_items;
    items.clear();
    items.push_back(wait_item(w.client.slot, true, false));
    // While not accepting, waiting connections stay in the backlog; the
    // listener would be readable all the time and end every wait.
    if (w.pass.listen_slot != -1 && w.pass.accepting) items.push_back(wait_item(w.pass.listen_slot, true, false));
    for (auto& peer : w.table.peers) {
        // Unread input waits while the host's own output is behind, while
        // the peer is held, or while its last packet waits for room, so it
        // must not end the wait either.
        const bool read = !(w.flow.self_behind && !peer->self) && !peer->waiting && !peer->held;
        items.push_back(wait_item(peer->slot, read, peer->pending() > 0));
    }
    bool woken = false;
    socket_wait_any(items.data(), static_cast<std::int32_t>(items.size()), w.s->wake_fd, &woken, NET_IDLE_WAIT_MS);
    if (woken) platform_wake_event_drain(w.s->wake_fd);
}

NetPassEnd net_connection_pass(NetWorker& w) {
    bool activity = false;
    bool more = false;
    if (!send_create_requests(w, &activity)) return NetPassEnd::stop;
    // The rest of a message the system took in part goes as soon as it can.
    net_client_send_rest(w.s);
    // Peers whose output was over the mark get a chance to drain first.
    flush_peers(w, true);
    w.flow.self_behind = w.table.self && net_flow_over_mark(*w.table.self);

    int got = 0;
    const ReadEnd end = read_packets(w, w.client, NET_SOURCE_CLIENT, &got);
    if (end == ReadEnd::closed || w.pass.stop_game) return NetPassEnd::stop;
    if (got > 0) activity = true;
    if (end == ReadEnd::more) more = true;

    if (w.pass.listen_slot != -1) {
        activity |= w.pass.accepting && net_peer_table_accept(w.table, w.pass.listen_slot);
        activity |= read_peers(w, &more);
        if (w.pass.stop_game) return NetPassEnd::stop;
    }

    flush_peers(w, false);
    activity |= net_drop_dead_peers(w);
    return (!activity && !more) || w.flow.self_behind ? NetPassEnd::idle : NetPassEnd::busy;
}

// A peer may have brought thousands of players: they leave in batches, the
// mutex given back between them, and their departures come out together, made
// outside the mutex; without memory for the list, one by one.
#include "net/netgame_departures.h"

#include <new>

#include "net/netgame_limits.h"

namespace {

bool make_room_for_departures(NetWorker& w) {
    try {
        w.dispatch.gone.reserve(w.dispatch.gone.size() + NET_DEPARTURES_PER_LOCK);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A departure that finds no memory is not recorded; the player has left anyway.
void publish_departures(NetWorker& w) {
    if (w.dispatch.gone.empty()) return;
    NetList<NetLeftEvent> events;
    for (std::uint16_t id : w.dispatch.gone) {
        auto* e = new (std::nothrow) NetLeftEvent;
        if (!e) continue;
        e->id = id;
        net_list_append(events, e);
    }
    {
        RtMutexGuard lock(&w.s->mutex);
        while (NetLeftEvent* e = events.first) {
            net_list_unlink(events, e);
            net_session_add_departure(w.s, e);
        }
    }
    if (w.dispatch.gone.capacity() > NET_SENDS_KEEP) std::vector<std::uint16_t>().swap(w.dispatch.gone);
}

// The closed peer's messages stay for the program to read and still count,
// in the total, until they are read; its account takes no more.
void close_unread(NetWorker& w, std::uint64_t serial) {
    RtMutexGuard lock(&w.s->mutex);
    net_unread_close(w.s->unread, net_unread_peer_key(serial));
}

void players_leave(NetWorker& w, std::int32_t slot) {
    NetPacket none;
    w.dispatch.sends.clear();
    w.dispatch.made.clear();
    w.dispatch.deliveries.clear();
    NetLocalSink sink(w.s, none, w.dispatch.sends, w.dispatch.made, w.dispatch.deliveries);
    w.dispatch.gone.clear();
    for (bool done = false; !done;) {
        sink.gone = make_room_for_departures(w) ? &w.dispatch.gone : nullptr;
        RtMutexGuard lock(&w.s->mutex);
        NetDispatchState state = net_dispatch_state(w.s);
        done = net_dispatch_connection_closed(state, slot, sink, NET_DEPARTURES_PER_LOCK);
    }
    publish_departures(w);
}

}  // namespace

bool net_drop_dead_peers(NetWorker& w) {
    bool any = false;
    std::vector<std::unique_ptr<NetConnection>>& peers = w.table.peers;
    for (std::size_t i = 0; i < peers.size();) {
        if (!peers[i]->dead) {
            ++i;
            continue;
        }
        any = true;
        players_leave(w, peers[i]->slot);
        close_unread(w, peers[i]->serial);
        // The last entry takes the freed place; it is read again on the next pass.
        net_peer_table_remove(w.table, i);
    }
    return any;
}

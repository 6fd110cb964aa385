// The table stays packed: a removed peer's place goes to the last one, which
// the pass in progress reads again on the next pass.
#include "net/netgame_peer_table.h"

#include <new>

#include "net/netgame_limits.h"
#include "net/sockets.h"

void net_peer_table_init(NetPeerTable& table) {
    table.by_slot.assign(SOCKET_SLOT_COUNT, nullptr);
    table.peers.reserve(NET_MAX_PEERS);
}

NetConnection* net_peer_with_slot(NetPeerTable& table, std::int32_t slot) {
    if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return nullptr;
    return table.by_slot[static_cast<std::size_t>(slot)];
}

bool net_peer_table_accept(NetPeerTable& table, std::int32_t listen_slot) {
    bool any = false;
    for (int i = 0; i < NET_PACKETS_PER_SOURCE; ++i) {
        SocketAddress from;
        std::int32_t slot = socket_tcp_accept(listen_slot, &from);
        if (slot < 0) break;
        any = true;
        // A full table turns newcomers away at once instead of leaving
        // them in the backlog until their connect times out.
        if (static_cast<int>(table.peers.size()) >= NET_MAX_PEERS || slot >= SOCKET_SLOT_COUNT) {
            socket_close(slot);
            continue;
        }
        socket_set_game_options(slot);
        // What the system holds unsent for a peer stays small, so the
        // output keeps the peer's turns; what is in flight is the system's,
        // so a far fast link runs at its rate.
        socket_set_unsent_limit(slot, NET_PEER_UNSENT);
        std::unique_ptr<NetConnection> peer(new (std::nothrow) NetConnection);
        if (!peer) {
            socket_close(slot);
            continue;
        }
        peer->slot = slot;
        peer->serial = ++table.serials;
        table.by_slot[static_cast<std::size_t>(slot)] = peer.get();
        table.peers.push_back(std::move(peer));  // within the room reserved
    }
    return any;
}

void net_peer_table_mark_self(NetPeerTable& table, std::int32_t slot) {
    NetConnection* peer = net_peer_with_slot(table, slot);
    if (!peer || peer == table.self) return;
    peer->self = true;
    table.self = peer;
}

void net_peer_table_remove(NetPeerTable& table, std::size_t i) {
    const std::int32_t slot = table.peers[i]->slot;
    if (table.peers[i].get() == table.self) table.self = nullptr;
    table.by_slot[static_cast<std::size_t>(slot)] = nullptr;
    socket_close(slot);
    table.peers[i] = std::move(table.peers.back());
    table.peers.pop_back();
}

void net_peer_table_close_all(NetPeerTable& table) {
    for (auto& peer : table.peers) socket_close(peer->slot);
    table.peers.clear();
}

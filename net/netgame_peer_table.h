// The host's peers: the connections it accepted, indexed by socket slot, at
// most NET_MAX_PEERS of them. Room for all is made at start, so taking a
// peer in never needs memory beyond its own record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/netgame_connection.h"

struct NetPeerTable {
    std::vector<std::unique_ptr<NetConnection>> peers;
    std::vector<NetConnection*> by_slot;
    std::uint64_t serials = 0;
    // The host's own connection back to itself, once known.
    NetConnection* self = nullptr;
};

// Makes room for the most peers; throws std::bad_alloc.
void net_peer_table_init(NetPeerTable& table);
// The peer on a socket slot, or null.
NetConnection* net_peer_with_slot(NetPeerTable& table, std::int32_t slot);
// Takes in up to NET_PACKETS_PER_SOURCE waiting connections from the
// listener; a full table closes them at once. True when any came.
bool net_peer_table_accept(NetPeerTable& table, std::int32_t listen_slot);
// Marks the peer on `slot` as the host's own connection.
void net_peer_table_mark_self(NetPeerTable& table, std::int32_t slot);
// Closes the i-th peer's socket and lets it go; the last peer takes its place.
void net_peer_table_remove(NetPeerTable& table, std::size_t i);
// Closes every peer's socket and empties the table.
void net_peer_table_close_all(NetPeerTable& table);

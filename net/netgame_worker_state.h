// The worker's state between passes: its client connection, the peer table
// and the scratch of one packet's dispatch, kept between packets so the
// steady state needs no memory. Shared by the files of the worker's passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/net_session.h"
#include "net/netgame_connection.h"
#include "net/netgame_flow.h"
#include "net/netgame_local_sink.h"
#include "net/netgame_output.h"
#include "net/netgame_peer_table.h"
#include "net/sockets.h"

struct NetWorker {
    // Room for the most peers is made here; throws std::bad_alloc.
    explicit NetWorker(NetSession* session);

    NetSession* s;
    NetConnection client;
    std::int32_t listen_slot = -1;
    bool accepting = true;
    NetPeerTable table;
    // Scratch of one packet's dispatch, kept between packets.
    NetPendingSends sends;
    std::vector<NetPacket> made;
    std::vector<NetConnection*> heavy;
    std::vector<std::uint16_t> gone;
    std::vector<std::uint16_t> deliveries;
    std::vector<SocketWaitItem> wait_items;
    // The packet being written, shared with the copies that wait on it.
    std::shared_ptr<const NetEncodedPacket> encoded;
    NetEncodedPacket* writable = nullptr;
    // Whether the host's own connection's output is over the mark.
    bool self_behind = false;
    bool signal = false;
    bool stop_game = false;
};

// The connection a failed allocation served: a peer is dropped; on the
// client connection the game ends.
inline void net_worker_close_served(NetWorker& w, NetConnection& c) {
    if (&c == &w.client) w.stop_game = true;
    else net_flow_close_peer(c, nullptr);
}

// The worker's state between passes: its client connection, the peer table,
// and a part for each rule's file that decides it (passes, flow, dispatch,
// relay), kept between packets so the steady state needs no memory.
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

// What the passes and the worker's loop decide: the listener and whether it
// takes newcomers, the poll list, whether a command may care about this
// pass, and whether the game ends.
struct NetPassState {
    std::int32_t listen_slot = -1;
    bool accepting = true;
    std::vector<SocketWaitItem> wait_items;
    bool signal = false;
    bool stop_game = false;
};

// Each part is owned by the rules that decide it.
struct NetWorker {
    // Room for the most peers is made here; throws std::bad_alloc.
    explicit NetWorker(NetSession* session);

    NetSession* s;
    NetConnection client;
    NetPeerTable table;           // netgame_peer_table
    NetPassState pass;            // netgame_connection_pass, netgame_worker
    NetFlowState flow;            // netgame_flow
    NetDispatchScratch dispatch;  // netgame_handle_packet, netgame_departures
    NetEncodedBuffer encoded;     // netgame_relay
};

// The connection a failed allocation served: a peer is dropped; on the
// client connection the game ends.
inline void net_worker_close_served(NetWorker& w, NetConnection& c) {
    if (&c == &w.client) w.pass.stop_game = true;
    else net_flow_close_peer(c, nullptr);
}

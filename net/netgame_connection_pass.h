// One pass of the worker over its connections: create requests sent, outputs
// written, a share of packets read and handled from each connection, closed
// peers dropped; and the wait in poll() after a pass in which nothing happened.
#pragma once

#include "net/netgame_worker_state.h"

enum class NetPassEnd {
    stop,  // the worker is to stop
    busy,  // something happened or more waits to be read
    idle,  // nothing to do, or the host's own output is behind
};

// One pass over the connections.
NetPassEnd net_connection_pass(NetWorker& w);
// Waits up to NET_IDLE_WAIT_MS for a connection to be ready or a wake-up.
void net_connection_wait(NetWorker& w);

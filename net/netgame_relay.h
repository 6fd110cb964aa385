// Writing a dispatched packet's sends: each run of copies goes to its peer's
// output in one piece, the packet encoded once for all its recipients, and
// the peers it put over the mark are written to at once.
#pragma once

#include "net/netgame_worker_state.h"

// The packet's copies (w.dispatch.sends, with w.dispatch.made) into their recipients' output;
// an allocation that fails closes the connection `c` the packet came on.
void net_relay_write_sends(NetWorker& w, const NetPacket& packet, NetConnection& c);

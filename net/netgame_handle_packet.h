// Handling one packet as it is read: dispatched under the session mutex, its
// copies for the program's players admitted by the unread bound and charged
// to each recipient and to its sender, its sends then written outside the
// mutex, never held for a recipient.
#pragma once

#include <cstdint>

#include "net/netgame_worker_state.h"

// Handles `packet`, which came on `c` (`source` is its slot, or
// NET_SOURCE_CLIENT). False when it must wait for room in the unread bound;
// then nothing of it was done. An allocation that
// fails closes the connection it came on.
bool net_handle_packet(NetWorker& w, const NetPacket& packet, NetConnection& c, std::int32_t source);

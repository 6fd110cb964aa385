// Sending on the client connection, which the commands and the worker share:
// one whole packet at a time under the session's send lock, so packets of two
// threads never interleave on the stream.
#pragma once

#include "net/net_session.h"
#include "net/netgame_packet.h"

// Sends one whole packet; gives up when a stop is asked or the host takes
// nothing for NET_PEER_SEND_STALL_MS. False means the stream can no longer
// be trusted.
bool net_client_send(NetSession* s, const NetPacket& packet);

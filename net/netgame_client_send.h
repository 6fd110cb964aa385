// Sending on the client connection, which the commands and the worker share:
// one whole packet at a time under the session's send lock, so packets of two
// threads never interleave on the stream. A packet the system took only in
// part keeps its rest in the session, sent before anything else.
#pragma once

#include "net/net_session.h"
#include "net/netgame_packet.h"

// Sends one whole packet, after any rest waiting; gives up when a stop is
// asked or the host takes nothing for NET_PEER_SEND_STALL_MS, false when
// nothing of it was written then (a packet begun keeps its rest waiting) or
// the connection broke.
bool net_client_send(NetSession* s, const NetPacket& packet);
// Sends one packet without waiting, whole or not at all as far as the
// program can tell: false, with nothing of it written, when the rest of an
// earlier one still waits or the system has no room for any of it (the
// host holds this sender); true once it is written or its rest waits in the
// session, which the next send or the worker's pass writes first. A program
// that sends again later gets every packet through, in order.
bool net_client_send_now(NetSession* s, const NetPacket& packet);
// Writes what waits of a packet taken in part, without waiting, when the
// send lock is free (the worker's pass).
void net_client_send_rest(NetSession* s);

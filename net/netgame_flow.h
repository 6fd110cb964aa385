// Who waits and who is closed for output, and when: outputs drain a window at
// a time, a peer past its cap or over its mark too long is closed with a log
// line, and a message to one player waits for its recipient.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "net/netgame_connection.h"
#include "net/netgame_limits.h"
#include "net/netgame_packet.h"

// Whether the connection's output is over the high-water mark.
inline bool net_flow_over_mark(const NetConnection& c) { return c.pending() > NET_PEER_OUTPUT_HIGH; }
// Writes what the peer's window takes, making at most
// NET_PEER_COPIES_PER_FLUSH bytes of waiting copies; false when the
// connection broke or its copies found no memory.
bool net_flow_flush(NetConnection& c);
// Closes a peer, with one line in the error log naming it and `why`; with
// `why` null (memory ran out) no line, as the line would need memory.
void net_flow_close_peer(NetConnection& c, const char* why);
// Closes a peer past its output cap at once, or over its mark for
// NET_PEER_BACKLOG_MS whatever it takes meanwhile; `now` in ms. Never the
// host's own connection.
void net_flow_watch_output(NetConnection& c, double now);
// Queues a copy of an encoded packet for each recipient in `to`, its `to`
// field set, then applies the output rule; no memory closes the peer.
void net_flow_queue_output(NetConnection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, double now);
// Whether `packet`, from `sender`, waits in its sender's window: only a
// message to one player, whose connection (`recipient`, null when the packet
// has no single copy) is over the mark.
bool net_flow_message_waits(const NetPacket& packet, const NetConnection* recipient, const NetConnection& sender);

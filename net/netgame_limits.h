// The network game worker's limits, each with its reason: how long a send
// may stall, who waits and who is closed for output, and how much one pass
// takes from a source. In one place so the rules' files and tests share them.
#pragma once

#include <cstddef>

// The client connection's sends give up when the host takes nothing of a
// packet for this long.
inline constexpr int NET_PEER_SEND_STALL_MS = 1000;
// Who waits and who is closed for output: messages to a peer wait in its
// output, in a queue per sender taken in turn, so each sender gets an equal
// share of what the peer reads. A sender whose queue in a peer's output is
// over what its share moves in NET_SHARE_WAIT_MS is held: the host reads its
// connection no further until the queue is back under, so its own socket
// slows it; nothing it sent is dropped. A peer is closed only once its
// oldest byte not taken waited past NET_PEER_BEHIND_MS (or its output passed
// NET_PEER_OUTPUT_CAP), and then only when it read nothing to speak of
// lately, or when it is slower than a sender the host stopped holding for
// it: one held NET_HOLD_FOR_OTHERS_MS for this peer alone while its other
// recipients kept up. While all outputs together hold more than
// NET_OUTPUT_TOTAL the peer furthest behind is closed. The host's own
// connection is never closed for it: while its output is over
// NET_PEER_OUTPUT_HIGH the host reads no other peer, as only the host is
// behind.
inline constexpr int NET_PEER_BEHIND_MS = 5000;
// A peer that took less than NET_PEER_LEAST_READ in the last
// NET_PEER_IDLE_MS reads nothing to speak of (13 KB/s, a tenth of a slow
// link), and the senders have no share of it to be over. The whole bound,
// so a pause of a few seconds (a loading screen) is not taken for it
// whatever waited before; what the system's buffers took early in a stop
// and trickle into a full buffer stays under it.
inline constexpr int NET_PEER_IDLE_MS = NET_PEER_BEHIND_MS;
inline constexpr std::size_t NET_PEER_LEAST_READ = 64u << 10;
// What a peer took is sampled this often, over NET_PEER_IDLE_MS.
inline constexpr int NET_PEER_READ_SAMPLE_MS = 250;
// Room for an honest burst of 4 MB (a level snapshot) whole, even where its
// copies are kept in buffers twice their size.
inline constexpr std::size_t NET_PEER_OUTPUT_CAP = 16u << 20;
// A sender's queue in a peer's output that would take longer than this to
// drain at its share of what the peer took lately is over: a sender within
// its share sees its queue emptied every round of the turns. At least
// NET_SHARE_FLOOR, so a burst is not held before the peer's pace is known,
// and at most NET_PEER_OUTPUT_HIGH, which bounds a peer's memory of held
// senders; once the queues within their shares owe past that in all, every
// sender with more than a turn waiting is over too.
inline constexpr int NET_SHARE_WAIT_MS = 500;
inline constexpr std::size_t NET_SHARE_FLOOR = 16u << 10;
// How long a sender may be held for one peer while its other recipients keep
// up (a broadcast to a slow reader: they took at least a quarter of what it
// sent lately, and none is behind): the others' delay stays well under the
// bound, and after it the slow peer's copies wait in its output instead,
// where the bound judges it. A sender let past that never runs out of
// messages to read for as long floods everyone, and is held again.
inline constexpr int NET_HOLD_FOR_OTHERS_MS = 500;
// All peers' outputs together.
inline constexpr std::size_t NET_OUTPUT_TOTAL = 64u << 20;
// What the system may hold unsent for a peer, asked of it per connection (a
// write may pass it by what one send fills). Only the unsent part is bounded:
// a bound on the whole send buffer would cap a connection at that buffer per
// round trip (64 KiB over 50 ms is 1.3 MB/s on a 100 Mbit link), while the
// bytes in flight are bounded by the system's window. The unsent bytes are
// asked of the system and their wait counts in the oldest-byte rule; keeping
// them few keeps the turns of the peer's output in the host's hands.
inline constexpr int NET_PEER_UNSENT = 32 << 10;
inline constexpr std::size_t NET_PEER_OUTPUT_HIGH = 256u << 10;
// What one local player may hold unread while the program reads its other
// players but not it, before the copies for it are refused: a quarter of a
// sender's share (NET_UNREAD_SHARE), so an honest sender reaches its share
// only through four players left unread.
inline constexpr std::size_t NET_UNREAD_PLAYER_SHARE = 4u << 20;
// Bytes of waiting copies made for one peer per write, so a broadcast to
// thousands of players on one peer does not hold up the others.
inline constexpr std::size_t NET_PEER_COPIES_PER_FLUSH = 256u << 10;
// An output buffer that grew past this in a spike is given back once empty.
inline constexpr std::size_t NET_PEER_OUTPUT_KEEP = 64u << 10;
// Players of a closed peer removed per hold of the session mutex.
inline constexpr std::size_t NET_DEPARTURES_PER_LOCK = 128;
// Sends of one packet kept between packets (a broadcast has one per player).
inline constexpr std::size_t NET_SENDS_KEEP = 8192;
inline constexpr int NET_MAX_PEERS = 128;
// Packets taken from one connection per pass, so no source starves others.
inline constexpr int NET_PACKETS_PER_SOURCE = 16;
// The worker's idle wait per pass.
inline constexpr int NET_IDLE_WAIT_MS = 10;

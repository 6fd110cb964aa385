// The network game worker's limits, each with its reason: how long a send
// may stall, who waits and who is closed for output, and how much one pass
// takes from a source. In one place so the rules' files and tests share them.
#pragma once

#include <cstddef>

// The client connection's sends give up when the host takes nothing of a
// packet for this long.
inline constexpr int NET_PEER_SEND_STALL_MS = 1000;
// Who waits and who is closed for output: messages to a peer wait in its
// output, in a queue per sender taken in turn, never in their sender's
// window, so a peer that reads slowly holds up no sender. Once the oldest
// byte a peer has not taken has waited past NET_PEER_BEHIND_MS, or its
// output holds past NET_PEER_OUTPUT_CAP, a peer that read nothing to speak
// of lately is closed; else if exactly one sender is behind there (its
// oldest copy waited past NET_SENDER_BEHIND_MS, or it holds past
// NET_SENDER_HEAVY), that sender got its fair share and wanted more: it
// pays; else the peer, slower than a fair share of each, is closed. While
// all outputs together hold more than NET_OUTPUT_TOTAL the peer furthest
// behind is closed. The host's own connection is never closed for it:
// while its output is over NET_PEER_OUTPUT_HIGH the host reads no other
// peer, as only the host is behind.
inline constexpr int NET_PEER_BEHIND_MS = 5000;
// A peer that took less than NET_PEER_LEAST_READ in the last
// NET_PEER_IDLE_MS reads nothing to speak of (13 KB/s, a tenth of a slow
// link): the senders have no fair share of it to be over. Half the bound,
// as a peer that stopped reading still took what the system's buffers had
// room for early in it, and a system trickles a little into a full buffer.
inline constexpr int NET_PEER_IDLE_MS = NET_PEER_BEHIND_MS / 2;
inline constexpr std::size_t NET_PEER_LEAST_READ = 32u << 10;
// What a peer took is sampled this often, over NET_PEER_IDLE_MS.
inline constexpr int NET_PEER_READ_SAMPLE_MS = 250;
// Room for an honest burst of 4 MB (a level snapshot) whole, even where its
// copies are kept in buffers twice their size.
inline constexpr std::size_t NET_PEER_OUTPUT_CAP = 16u << 20;
// A sender within its fair share has its copies taken every round of the
// turns, after at most the copies made ahead, the system's buffer and a turn
// of each other (about a second at 100 KB/s): one whose oldest copy waited
// half the bound, or that holds an eighth of the cap, is behind.
inline constexpr int NET_SENDER_BEHIND_MS = NET_PEER_BEHIND_MS / 2;
inline constexpr std::size_t NET_SENDER_HEAVY = NET_PEER_OUTPUT_CAP / 8;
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

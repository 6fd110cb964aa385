// The network game worker's limits, each with its reason: how long a send
// may stall, who waits and who is closed for output, and how much one pass
// takes from a source. In one place so the rules' files and tests share them.
#pragma once

#include <cstddef>

// The client connection's sends give up when the host takes nothing of a
// packet for this long.
inline constexpr int NET_PEER_SEND_STALL_MS = 1000;
// Who waits and who is closed for output: messages to a peer wait in its
// output, never in their sender's window, so a peer that reads slowly holds
// up no sender. A peer is judged by how long the oldest byte it has not
// taken has waited: past NET_PEER_BEHIND_MS it is closed with its line,
// whatever it trickles meanwhile. Memory stays bounded in bytes: a peer
// whose output holds more than NET_PEER_OUTPUT_CAP is closed, unless the
// messages of a sender past NET_SENDER_OUTPUT_LIMIT filled it (that sender
// is closed instead, as it is when a peer that read some of its copies is
// behind only for them; its copies still waiting then no longer count
// against the peer in time), and while all outputs together hold more than
// NET_OUTPUT_TOTAL the peer furthest behind is. The host's own connection is
// never closed for it: while its output is over NET_PEER_OUTPUT_HIGH the
// host reads no other peer, as only the host is behind.
inline constexpr int NET_PEER_BEHIND_MS = 5000;
// Room for an honest burst of 4 MB (a level snapshot) whole, even where its
// copies are kept in buffers twice their size.
inline constexpr std::size_t NET_PEER_OUTPUT_CAP = 16u << 20;
// The memory one sender's copies waiting in one peer's output may take at
// their size, past which an output over its cap is charged to that sender,
// not the peer: half again the honest 4 MiB burst the cap has room for, and
// short of the 8 MiB a lone sender has waiting once its copies, in buffers
// up to twice their size, fill the cap.
inline constexpr std::size_t NET_SENDER_OUTPUT_LIMIT = 6u << 20;
// All peers' outputs together.
inline constexpr std::size_t NET_OUTPUT_TOTAL = 64u << 20;
inline constexpr std::size_t NET_PEER_OUTPUT_HIGH = 256u << 10;
// What one local player may hold unread while the program reads its other
// players but not it, before the copies for it are refused: a quarter of a
// sender's share (NET_UNREAD_SHARE), so an honest sender reaches its share
// only through four players left unread.
inline constexpr std::size_t NET_UNREAD_PLAYER_SHARE = 4u << 20;
// The oldest byte's wait is kept per run of output queued within this long,
// so a peer costs a few marks a second, not one per packet.
inline constexpr int NET_OUTPUT_MARK_MS = 50;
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

// The network game worker's limits, each with its reason: how long a send
// may stall, who waits and who is closed for output, and how much one pass
// takes from a source. In one place so the rules' files and tests share them.
#pragma once

#include <cstddef>

// The client connection's sends give up when the host takes nothing of a
// packet for this long.
inline constexpr int NET_PEER_SEND_STALL_MS = 1000;
// Who waits and who is closed for output: messages to a peer wait in its
// output, so a peer that reads slowly never stops the host reading the
// others; only a message to one player of a peer over the mark waits in its
// sender's window, with the sender, so a flood to one player goes at that
// player's pace. A peer whose output stays over NET_PEER_OUTPUT_HIGH for
// NET_PEER_BACKLOG_MS, whatever it takes meanwhile, or whose output holds
// more than NET_PEER_OUTPUT_CAP, is closed, with a line in the error log.
// The host's own connection is never closed for it: while its output is
// over the mark the host reads no other peer, as only the host is behind.
inline constexpr std::size_t NET_PEER_OUTPUT_CAP = 1u << 20;
inline constexpr std::size_t NET_PEER_OUTPUT_HIGH = 256u << 10;
inline constexpr int NET_PEER_BACKLOG_MS = 5000;
// A reader whose oldest byte not taken waited longer than this is behind.
inline constexpr int NET_PEER_BEHIND_MS = 5000;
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

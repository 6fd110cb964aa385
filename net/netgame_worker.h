// The network game's worker thread: the one thread besides the main thread.
// It sends the queued create requests, reads the client connection and, on
// the host, accepts peers and reads them, dispatches what arrived, writes
// answers and relayed messages, and sleeps in poll() when nothing happened.
#pragma once

#include <cstdint>

#include "net/net_session.h"

// A peer whose pending output makes no progress for this long is dropped.
inline constexpr int NET_PEER_SEND_STALL_MS = 1000;
// More output held for one peer than this drops it at once: the bytes made
// and not yet taken, and the packets and ids of the copies still to make.
inline constexpr std::size_t NET_PEER_OUTPUT_CAP = 1u << 20;
// Past this much output owed to any peer (made or still to make) the worker
// reads nothing more from the peers until it drains, so a burst waits in the
// senders' windows rather than in the host's memory.
inline constexpr std::size_t NET_PEER_OUTPUT_HIGH = 256u << 10;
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

// Starts the worker on a session whose slots are open (running and
// stop_request already set by the caller); false when no thread can be made.
bool net_worker_start(NetSession* s);
// Ends the worker's idle wait at once.
void net_worker_wake(NetSession* s);
// Tells the waiting commands that something changed.
void net_worker_signal(NetSession* s);
// Closes the session's listening and client sockets, gives back the socket
// layer reference it holds and marks it stopped and ready to host or join
// again, under its send lock and mutex; `running` is cleared last.
void net_session_end_connection(NetSession* s);
// The thread's body; returns when asked to stop or when the client
// connection ends. Its last touch of the session clears `running`.
std::uint32_t net_session_thread(NetSession* s);

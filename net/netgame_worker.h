// The network game's worker thread: the one thread besides the main thread.
// It sends the queued create requests, reads the client connection and, on
// the host, accepts peers and reads them, dispatches what arrived, writes
// answers and relayed messages, and sleeps in poll() when nothing happened.
#pragma once

#include <cstdint>

#include "net/net_session.h"
#include "net/netgame_limits.h"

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

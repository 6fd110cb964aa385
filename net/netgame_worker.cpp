// The worker thread's start, loop, wake-up and stop. Its passes over the
// connections live in netgame_connection_pass.cpp; here only what holds the
// thread together: a pass that runs out of memory ends the game, not the program.
#include "net/netgame_worker.h"

#include <memory>
#include <new>
#include <system_error>

#include "core/error.h"
#include "net/netgame_connection_pass.h"
#include "net/netgame_worker_state.h"
#include "net/sockets.h"
#include "platform/wake_event.h"

NetWorker::NetWorker(NetSession* session) : s(session) {
    client.slot = s->connection_slot;
    pass.listen_slot = s->listen_slot;
    net_peer_table_init(table);
    flow.heavy.reserve(NET_MAX_PEERS);
    flow.parties.reserve(NET_MAX_PEERS);
    flow.senders.reserve(NET_MAX_PEERS * 2);
    flow.view.reserve(NET_MAX_PEERS);
    pass.wait_items.reserve(NET_MAX_PEERS + 2);
}

namespace {

// Clean-up first; clearing `running` is the last touch of the session.
void stop(NetWorker& w) {
    net_peer_table_close_all(w.table);
    net_session_end_connection(w.s);
}

// One pass, then the commands are told of what changed, before the idle
// wait; false when the worker is to stop.
bool step(NetWorker& w) {
    const NetPassEnd end = net_connection_pass(w);
    if (end == NetPassEnd::stop) return false;
    if (w.pass.signal) net_worker_signal(w.s);
    w.pass.signal = false;
    if (end == NetPassEnd::idle) net_connection_wait(w);
    return true;
}

void run(NetWorker& w) {
    for (;;) {
        try {
            if (!step(w)) break;
        } catch (const std::bad_alloc&) {
            // What failed served no one connection: the game ends, the
            // program goes on.
            error_log_append("network game: out of memory, the game ends\n");
            break;
        }
    }
    stop(w);
}

}  // namespace

void net_session_end_connection(NetSession* s) {
    std::lock_guard<NetSendLock> send(s->send_lock);
    RtMutexGuard lock(&s->mutex);
    if (s->listen_slot != -1) socket_close(s->listen_slot);
    if (s->connection_slot != -1) socket_close(s->connection_slot);
    s->listen_slot = -1;
    s->connection_slot = -1;
    // Only a reference this session took is given back: releasing one it
    // never held would close every socket of the program at a count of 0.
    if (s->holds_startup) {
        s->holds_startup = false;
        socket_cleanup();
    }
    s->stop_request = 1;
    s->accepting = 1;
    s->next_player_id = NET_FIRST_PLAYER_ID;
    s->own_query_id = 0;
    s->running = 0;
}

std::uint32_t net_session_thread(NetSession* s) {
    // `running` and `stop_request` were set before the thread was made, so a
    // close that comes before this line is not undone here.
    try {
        auto worker = std::make_unique<NetWorker>(s);
        run(*worker);
    } catch (const std::bad_alloc&) {
        // No worker could be made: the game ends as soon as it began.
        net_session_end_connection(s);
    }
    // Joined by whoever stops it, so the session outlives this signal.
    net_worker_signal(s);
    return 0;
}

bool net_worker_start(NetSession* s) {
    s->stop_now = false;
    try {
        s->worker = std::thread(net_session_thread, s);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void net_worker_wake(NetSession* s) { platform_wake_event_signal(s->wake_fd); }

void net_worker_signal(NetSession* s) {
    {
        std::lock_guard<std::mutex> lock(s->signal_lock);
        ++s->signal_seq;
    }
    s->signal.notify_all();
}

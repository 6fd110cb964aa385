// The NetSession's life: made at start-up, wound down at shutdown. The wait
// for the worker thread is bounded, so a worker that hangs on a socket cannot
// keep the process from ending.
#include "net/net_session.h"

#include <cstring>
#include <new>

#include "core/error.h"
#include "net/netgame_commands.h"
#include "net/sockets.h"
#include "platform/wake_event.h"

void net_players_free(NetList<NetPlayer>& list) {
    for (NetPlayer* p = list.first; p; p = p->next) net_list_free(p->queue);
    net_list_free(list);
}

void net_session_free_local_players(NetSession* s) {
    net_players_free(s->local_players);
    s->unread = NetUnread{};
}

void net_session_clear_all_players(NetSession* s) {
    net_players_free(s->all_players);
    s->player_by_id.clear();
}

NetSession* net_session_create() {
    NetSession* s = new (std::nothrow) NetSession;
    if (!s) return nullptr;
    if (mutex_init(&s->mutex) != 0) {
        delete s;
        return nullptr;
    }
    // Without it the worker still wakes every 10 ms, only later.
    const int fd = platform_wake_event_create();
    s->wake_fd = fd >= 0 ? fd : -1;
    return s;
}

void net_session_shutdown(NetSession** session) {
    if (!session || !*session) return;
    NetSession* s = *session;
    {
        std::lock_guard<NetSendLock> send(s->send_lock);
        RtMutexGuard lock(&s->mutex);
        for (NetPlayer* p = s->local_players.first; p; p = p->next) {
            if (!net_id_assigned(p->id) || s->connection_slot == -1) continue;
            std::uint8_t header[NET_PACKET_HEADER_SIZE];
            net_packet_header_write(header, NET_PACKET_REMOVE_PLAYER, 0, NET_HOST_ID, p->id);
            socket_send(s->connection_slot, header, sizeof header, nullptr);
        }
    }
    // A worker that outlived the wait keeps its record until the process ends.
    *session = nullptr;
    if (!net_session_close_bounded(s, NET_WORKER_STOP_WAIT_MS)) {
        error_log_append("network thread did not stop\n");
        if (s->worker.joinable()) s->worker.detach();
        return;
    }
    socket_cleanup();
    mutex_destroy(&s->mutex);
    net_list_free(s->departures);
    net_list_free(s->answers);
    net_session_clear_all_players(s);
    net_session_free_local_players(s);
    platform_wake_event_close(s->wake_fd);
    delete s;
}

// The NetSession's life: made at start-up, wound down at shutdown. The wait
// for the worker thread is bounded, so a worker that hangs on a socket cannot
// keep the process from ending.
#include "net/net_session.h"

#include <new>

#include "core/byte_order.h"
#include "core/error.h"
#include "net/sockets.h"
#include "platform/clock.h"

namespace {

template <class Node>
void free_list(NetList<Node>& list) {
    for (Node* n = list.first; n;) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    list = NetList<Node>{};
}

void free_players(NetList<NetPlayer>& list) {
    for (NetPlayer* p = list.first; p; p = p->next) free_list(p->queue);
    free_list(list);
}

bool worker_running(NetSession* s) {
    mutex_lock(&s->mutex);
    bool running = s->running != 0;
    mutex_unlock(&s->mutex);
    return running;
}

// False when the worker is still running after the bounded wait: it may
// still read the record, so nothing of it is touched or freed then.
bool close_session(NetSession* s) {
    if (worker_running(s)) {
        mutex_lock(&s->mutex);
        s->stop_request = 1;
        mutex_unlock(&s->mutex);
        int waited = 0;
        while (worker_running(s) && waited < NET_WORKER_STOP_WAIT_MS) {
            platform_sleep_ms(50);
            waited += 50;
        }
        if (worker_running(s)) {
            error_log_append("network thread did not stop\n");
            return false;
        }
    }
    if (s->listen_slot != -1) socket_close(s->listen_slot);
    if (s->connection_slot != -1) socket_close(s->connection_slot);
    s->listen_slot = -1;
    s->connection_slot = -1;
    socket_cleanup();
    s->stop_request = 1;
    s->running = 0;
    s->accepting = 1;
    s->next_player_id = NET_FIRST_PLAYER_ID;
    s->own_query_id = 0;
    return true;
}

}  // namespace

void net_packet_header_write(std::uint8_t out[NET_PACKET_HEADER_SIZE], std::uint8_t type,
                             std::uint16_t length, std::uint16_t to, std::uint16_t from) {
    out[0] = type;
    store_le16(out + 1, length);
    store_le16(out + 3, to);
    store_le16(out + 5, from);
}

NetSession* net_session_create() {
    NetSession* s = new (std::nothrow) NetSession;
    if (!s) return nullptr;
    if (mutex_init(&s->mutex) != 0) {
        delete s;
        return nullptr;
    }
    return s;
}

void net_session_shutdown(NetSession** session) {
    if (!session || !*session) return;
    NetSession* s = *session;
    for (NetPlayer* p = s->local_players.first; p; p = p->next) {
        if (p->id < 1 || p->id > 0xFEFF) continue;
        std::uint8_t header[NET_PACKET_HEADER_SIZE];
        net_packet_header_write(header, NET_PACKET_REMOVE_PLAYER, 0, 0, p->id);
        if (s->connection_slot != -1) socket_send(s->connection_slot, header, sizeof header, nullptr);
    }
    // A worker that outlived the wait keeps its record until the process ends.
    *session = nullptr;
    if (!close_session(s)) return;
    socket_cleanup();
    mutex_destroy(&s->mutex);
    free_list(s->departures);
    free_list(s->answers);
    free_list(s->received);
    free_players(s->all_players);
    free_players(s->local_players);
    delete s;
}

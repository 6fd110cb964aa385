// The commands' side of the session. Waits sleep on the worker's signal
// with the fixed 5 s deadline, so with a live host they end as soon as the
// answer is in; they pump no window messages, so no command re-enters.
#include "net/netgame_commands.h"

#include <chrono>
#include <cstring>

#include "core/error.h"
#include "net/netgame_client_send.h"
#include "net/netgame_worker.h"
#include "net/sockets.h"
#include "platform/clock.h"

namespace {

std::int32_t last_message_sender = 0;

std::uint8_t read_running(NetSession* s) {
    RtMutexGuard lock(&s->mutex);
    return s->running;
}

// Waits until `done` (called under the mutex) holds; false on the deadline
// or, with stop_with_worker, once the worker no longer runs.
template <class Done>
bool wait_until(NetSession* s, Done done, bool stop_with_worker) {
    const double deadline = platform_clock_ms() + NET_COMMAND_WAIT_MS;
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(s->signal_lock);
            seen = s->signal_seq;
        }
        bool ok, running;
        {
            RtMutexGuard lock(&s->mutex);
            ok = done();
            running = s->running != 0;
        }
        if (ok) return true;
        if (stop_with_worker && !running) return false;
        const double left = deadline - platform_clock_ms();
        if (left <= 0) return false;
        // The signal ends the sleep at once; the 20 ms cap keeps the pace of
        // a poll should a change come without one.
        const double slice = left < 20 ? left : 20;
        std::unique_lock<std::mutex> lock(s->signal_lock);
        s->signal.wait_for(lock, std::chrono::microseconds(static_cast<long>(slice * 1000) + 1),
                           [&] { return s->signal_seq != seen; });
    }
}

// A message left its queue: what it cost goes back to its sender's and its
// recipient's accounts (under the mutex).
void forget_unread(NetSession* s, const NetPacketNode& node) {
    net_unread_remove(s->unread, node.source, node.to, net_unread_charge(node.length));
}

// A query or a removal: sent whole, after any rest of a message that waits,
// waiting for room up to the stall limit.
bool send_packet(NetSession* s, const NetPacket& packet) { return net_client_send(s, packet); }

void clear_answers(NetSession* s) {
    NetList<NetPacketNode> old;
    {
        RtMutexGuard lock(&s->mutex);
        old = s->answers;
        s->answers = NetList<NetPacketNode>{};
    }
    net_list_free(old);
}

// The oldest answer of the given type, which only a reply to this query
// can be (a late reply to an earlier query has another type or was cleared).
bool wait_answer(NetSession* s, std::uint8_t type, NetPacket* out) {
    return wait_until(
        s,
        [&] {
            for (NetPacketNode* n = s->answers.first; n; n = n->next) {
                if (n->type != type) continue;
                *out = n->packet();
                net_list_unlink(s->answers, n);
                delete n;
                return true;
            }
            return false;
        },
        true);
}

std::uint16_t query_id(NetSession* s) {
    {
        RtMutexGuard lock(&s->mutex);
        if (s->own_query_id != 0) return s->own_query_id;
    }
    const std::uint16_t id = net_request_and_wait(s, nullptr);
    RtMutexGuard lock(&s->mutex);
    if (s->running) s->own_query_id = id;
    return id;
}

bool ask(NetSession* s, NetPacket query, NetPacket* answer) {
    query.from = query_id(s);
    if (query.from == 0) return false;
    clear_answers(s);
    if (!send_packet(s, query)) return false;
    return wait_answer(s, query.type, answer);
}

// Host and join begin alike: the old game stopped, every list emptied.
// False, with nothing touched, while the old worker still runs.
bool reset_for_start(NetSession* s) {
    if (!net_session_close(s)) return false;
    {
        RtMutexGuard lock(&s->mutex);
        net_session_free_local_players(s);
        net_list_free(s->departures);
        net_list_free(s->answers);
    }
    net_session_clear_all_players(s);
    return true;
}

bool take_startup(NetSession* s) {
    if (!socket_startup()) return false;
    RtMutexGuard lock(&s->mutex);
    s->holds_startup = true;
    return true;
}

bool start_worker(NetSession* s, bool host) {
    socket_set_game_options(s->connection_slot);
    s->is_host = host ? 1 : 0;
    {
        RtMutexGuard lock(&s->mutex);
        s->running = 1;
        s->stop_request = 0;
    }
    if (net_worker_start(s)) return true;
    RtMutexGuard lock(&s->mutex);
    s->running = 0;
    s->stop_request = 1;
    return false;
}

std::int32_t game_port(std::int32_t port) { return port < 1 ? NET_DEFAULT_PORT : port; }

}  // namespace

bool net_session_close_bounded(NetSession* s, int wait_ms) {
    if (read_running(s)) {
        {
            RtMutexGuard lock(&s->mutex);
            s->stop_request = 1;
        }
        s->stop_now = true;
        // A worker waiting for the send lock, or in its idle wait, looks
        // at the stop at once.
        s->send_lock.wake_waiters();
        net_worker_wake(s);
        const double deadline = platform_clock_ms() + wait_ms;
        while (read_running(s) && platform_clock_ms() < deadline) {
            std::unique_lock<std::mutex> lock(s->signal_lock);
            s->signal.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (read_running(s)) return false;
    }
    if (s->worker.joinable()) s->worker.join();
    net_session_end_connection(s);
    return true;
}

bool net_session_close(NetSession* s) {
    // The worker's sends watch the stop request, so it ends within a pass;
    // the long bound is only a backstop. A worker past it is left to finish:
    // its last steps close the sockets, and the next close joins it.
    if (net_session_close_bounded(s, s->close_wait_ms)) return true;
    error_log_append("network thread did not stop\n");
    return false;
}

std::int32_t net_session_host(NetSession* s, std::int32_t port) {
    if (port > 65535) return 0;
    port = game_port(port);
    if (!reset_for_start(s) || !take_startup(s)) return 0;
    const std::int32_t listen = socket_tcp_listen(port);
    if (listen == -1) {
        net_session_close(s);
        return 0;
    }
    // Itself over loopback: the listener takes every address, and loopback
    // needs no interface and keeps the host's own traffic on the machine.
    const SocketAddress self = socket_make_address(127, 0, 0, 1, static_cast<std::uint16_t>(port));
    const std::int32_t connection = socket_tcp_connect(&self, 5000);
    {
        std::lock_guard<NetSendLock> send(s->send_lock);
        s->listen_slot = listen;
        s->connection_slot = connection;
    }
    if (connection == -1 || !start_worker(s, true)) {
        net_session_close(s);  // the listening slot goes too
        return 0;
    }
    return 1;
}

std::int32_t net_session_join(NetSession* s, const char* host, std::int32_t port) {
    if (port > 65535) return 0;
    port = game_port(port);
    if (!reset_for_start(s) || !take_startup(s)) return 0;
    const SocketAddress address = socket_resolve(host ? host : "", static_cast<std::uint16_t>(port));
    if (address.ip == 0 && address.port == 0) {
        net_session_close(s);
        return 0;
    }
    const std::int32_t connection = socket_tcp_connect(&address, 5000);
    {
        std::lock_guard<NetSendLock> send(s->send_lock);
        s->connection_slot = connection;
    }
    if (connection == -1 || !start_worker(s, false)) {
        net_session_close(s);
        return 0;
    }
    const std::uint16_t id = query_id(s);
    NetPacket answer;
    if (id == 0 || (clear_answers(s), !send_packet(s, net_packet_make(NET_PACKET_HELLO, NET_HOST_ID, id))) ||
        !wait_answer(s, NET_PACKET_HELLO, &answer)) {
        net_session_close(s);
        return 0;
    }
    return 1;
}

std::int32_t net_session_is_running(NetSession* s) { return read_running(s); }

void net_session_set_accepting(NetSession* s, std::int32_t flag) {
    RtMutexGuard lock(&s->mutex);
    s->accepting = flag != 0 ? 1 : 0;
}

std::uint16_t net_request_and_wait(NetSession* s, const char* name) {
    auto* p = new NetPlayer;
    p->socket_slot = -1;
    p->hidden = name ? 0 : 1;
    const char* text = name ? name : "query";
    std::strncpy(p->name, text, NET_NAME_SIZE - 1);
    p->id = NET_ID_REQUEST_QUEUED;
    {
        RtMutexGuard lock(&s->mutex);
        net_list_append(s->local_players, p);
    }
    net_worker_wake(s);
    std::uint16_t id = 0;
    // Only this thread frees local records, so p stays valid here.
    if (wait_until(s, [&] { return net_id_assigned(p->id) ? (id = p->id, true) : false; }, true)) return id;
    {
        RtMutexGuard lock(&s->mutex);
        net_list_unlink(s->local_players, p);
        // An id that came just after the wait may have brought messages.
        for (NetPacketNode* n = p->queue.first; n; n = n->next) forget_unread(s, *n);
    }
    net_list_free(p->queue);
    delete p;
    return 0;
}

std::uint16_t net_player_create(NetSession* s, const char* name) { return net_request_and_wait(s, name ? name : ""); }

void net_player_remove(NetSession* s, std::uint16_t id) {
    if (!net_id_assigned(id)) return;
    send_packet(s, net_packet_make(NET_PACKET_REMOVE_PLAYER, NET_HOST_ID, id));
}

std::int32_t net_player_send_message(NetSession* s, std::uint16_t from, std::uint16_t to, const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    // Refused rather than cut: a cut message would arrive as if whole.
    if (length > NET_PACKET_PAYLOAD_SIZE) return 0;
    if (to == 0) to = NET_ID_EVERYONE;
    // Never waits: while the host holds this sender (over its share of a
    // reader's pace) the system has no room, and the message is refused
    // whole for the program to send again later.
    return net_client_send_now(s, net_packet_make(NET_PACKET_MESSAGE, to, from, text, length)) ? 1 : 0;
}

std::string net_player_read_message(NetSession* s, std::uint16_t id) {
    NetPacketNode* taken = nullptr;
    {
        RtMutexGuard lock(&s->mutex);
        for (NetPlayer* p = s->local_players.first; p; p = p->next) {
            if (p->id != id || p->removed) continue;
            net_unread_asked(s->unread, id);
            if ((taken = p->queue.first)) net_list_unlink(p->queue, taken);
            break;
        }
        if (taken) forget_unread(s, *taken);
    }
    if (!taken) return "";
    last_message_sender = taken->from;
    const char* text = reinterpret_cast<const char*>(taken->payload());
    std::string result(text, strnlen(text, taken->length));
    delete taken;
    return result;
}

std::int32_t net_last_message_sender() { return last_message_sender; }

std::int32_t net_player_count(NetSession* s) {
    if (!read_running(s)) return 0;
    NetPacket answer;
    if (!ask(s, net_packet_make(NET_PACKET_PLAYER_COUNT, NET_HOST_ID, 0), &answer)) return 0;
    return net_packet_u16(answer);
}

std::int32_t net_player_id_at(NetSession* s, std::int32_t index) {
    NetPacket answer;
    if (!ask(s, net_packet_make_u16(NET_PACKET_PLAYER_ID, NET_HOST_ID, 0, static_cast<std::uint16_t>(index)), &answer))
        return 0;
    return net_packet_u16(answer);
}

std::string net_player_name(NetSession* s, std::uint16_t id) {
    NetPacket answer;
    if (!ask(s, net_packet_make_u16(NET_PACKET_PLAYER_NAME, NET_HOST_ID, 0, id), &answer)) return "NO_DATA";
    const char* text = reinterpret_cast<const char*>(answer.payload);
    std::size_t n = strnlen(text, answer.length);
    if (n > NET_NAME_ANSWER_MAX) n = NET_NAME_ANSWER_MAX;
    return std::string(text, n);
}

std::uint16_t net_pop_left_player(NetSession* s) {
    NetLeftEvent* e = nullptr;
    {
        RtMutexGuard lock(&s->mutex);
        if (s->is_host && (e = s->departures.last)) net_list_unlink(s->departures, e);
    }
    if (!e) return 0;
    const std::uint16_t id = e->id;
    delete e;
    return id;
}

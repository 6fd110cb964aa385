// The worker's passes over its connections. Every read and write is
// non-blocking: packets are completed over passes by each connection's
// framer, and each peer's output waits in its own buffer, so neither a peer
// that stalls mid-packet nor one that stops reading holds up the others.
#include "net/netgame_worker.h"

#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "net/netgame_dispatch.h"
#include "net/netgame_framing.h"
#include "net/sockets.h"
#include "platform/clock.h"
#include "platform/wake_event.h"

namespace {

struct Connection {
    std::int32_t slot = -1;
    NetFramer framer;
    std::uint8_t in[8192];
    std::size_t in_start = 0;
    std::size_t in_end = 0;
    std::vector<std::uint8_t> out;
    std::size_t out_sent = 0;
    double stalled_since = 0;
    bool dead = false;
};

enum class ReadEnd { idle, more, closed };

// Takes up to NET_PACKETS_PER_SOURCE packets into `received`. A partial
// packet at the end of the stream is dropped with the connection.
ReadEnd read_packets(NetSession* s, Connection& c, std::int32_t source, int* got) {
    *got = 0;
    for (;;) {
        while (c.in_start < c.in_end) {
            std::size_t used = 0;
            NetFrameResult r = net_framer_feed(c.framer, c.in + c.in_start, c.in_end - c.in_start, &used);
            c.in_start += used;
            if (r == NetFrameResult::too_long) return ReadEnd::closed;
            if (r == NetFrameResult::packet) {
                auto* node = new NetPacketNode;
                node->packet = c.framer.packet;
                node->source = source;
                net_list_append(s->received, node);
                if (++*got == NET_PACKETS_PER_SOURCE) return ReadEnd::more;
            }
        }
        c.in_start = c.in_end = 0;
        std::int32_t n = socket_recv(c.slot, c.in, static_cast<std::int32_t>(sizeof c.in), false);
        if (n > 0) {
            c.in_end = static_cast<std::size_t>(n);
            continue;
        }
        if (n == -2) return ReadEnd::idle;
        return ReadEnd::closed;  // end of stream, reset or a broken socket
    }
}

// Writes what the peer's window takes; false when the peer is to be dropped.
bool flush(Connection& c, double now) {
    while (c.out_sent < c.out.size()) {
        std::int32_t n = socket_send_some(c.slot, c.out.data() + c.out_sent,
                                          static_cast<std::int32_t>(c.out.size() - c.out_sent));
        if (n > 0) {
            c.out_sent += static_cast<std::size_t>(n);
            c.stalled_since = now;
            continue;
        }
        if (n == -1) return false;
        return now - c.stalled_since < NET_PEER_SEND_STALL_MS;
    }
    c.out.clear();
    c.out_sent = 0;
    return true;
}

void queue_output(Connection& c, const NetPacket& packet, double now) {
    if (c.out_sent == c.out.size()) {
        c.out.clear();
        c.out_sent = 0;
        c.stalled_since = now;
    }
    std::uint8_t bytes[NET_PACKET_BUFFER_SIZE];
    std::size_t n = net_packet_encode(packet, bytes);
    c.out.insert(c.out.end(), bytes, bytes + n);
    if (c.out.size() - c.out_sent > NET_PEER_OUTPUT_CAP) c.dead = true;
}

// One whole packet on the client connection, which the commands share; it
// gives up when a stop is asked or the host takes nothing for the stall
// limit. False means the stream can no longer be trusted.
bool send_on_client(NetSession* s, const NetPacket& packet) {
    std::uint8_t bytes[NET_PACKET_BUFFER_SIZE];
    const std::size_t n = net_packet_encode(packet, bytes);
    std::unique_lock<std::mutex> lock(s->send_lock, std::defer_lock);
    while (!lock.try_lock()) {
        if (s->stop_now.load()) return false;
        platform_sleep_ms(1);
    }
    std::size_t sent = 0;
    double stalled_since = platform_clock_ms();
    while (sent < n) {
        std::int32_t r = socket_send_some(s->connection_slot, bytes + sent, static_cast<std::int32_t>(n - sent));
        if (r > 0) {
            sent += static_cast<std::size_t>(r);
            stalled_since = platform_clock_ms();
            continue;
        }
        if (r == -1 || s->stop_now.load()) return false;
        if (platform_clock_ms() - stalled_since >= NET_PEER_SEND_STALL_MS) return false;
        SocketWaitItem item;
        item.slot = s->connection_slot;
        item.write = true;
        socket_wait_any(&item, 1, s->wake_fd, nullptr, NET_IDLE_WAIT_MS);
    }
    return true;
}

template <class Node>
bool append_capped(NetList<Node>& list, Node* node, std::uint32_t* dropped) {
    if (list.count >= NET_LIST_CAP) {
        delete node;
        ++*dropped;
        return false;
    }
    net_list_append(list, node);
    return true;
}

NetPlayer* first_local(NetSession* s, std::uint16_t id) {
    for (NetPlayer* p = s->local_players.first; p; p = p->next)
        if (p->id == id) return p;
    return nullptr;
}

// Applies everything but the sends (under the mutex); true when a waiting
// command may care.
bool apply_local(NetSession* s, const std::vector<NetAction>& actions) {
    bool signal = false;
    for (const NetAction& a : actions) {
        switch (a.kind) {
            case NetActionKind::send: break;
            case NetActionKind::departed:
                if (s->is_host) {
                    auto* e = new NetLeftEvent;
                    e->id = a.id;
                    append_capped(s->departures, e, &s->dropped_departures);
                }
                break;
            case NetActionKind::deliver:
                if (NetPlayer* p = first_local(s, a.id)) {
                    auto* node = new NetPacketNode;
                    node->packet = a.packet;
                    append_capped(p->queue, node, &s->dropped_messages);
                }
                break;
            case NetActionKind::answer: {
                auto* node = new NetPacketNode;
                node->packet = a.packet;
                node->source = NET_SOURCE_CLIENT;
                append_capped(s->answers, node, &s->dropped_answers);
                signal = true;
                break;
            }
            case NetActionKind::assign:
                if (!net_id_assigned(a.id)) break;
                if (NetPlayer* p = first_local(s, NET_ID_REQUEST_SENT)) {
                    p->id = a.id;
                    signal = true;
                }
                break;
        }
    }
    return signal;
}

Connection* peer_with_slot(std::vector<std::unique_ptr<Connection>>& peers, std::int32_t slot) {
    for (auto& p : peers)
        if (p->slot == slot) return p.get();
    return nullptr;
}

class Worker {
public:
    explicit Worker(NetSession* s) : s_(s) {
        client_.slot = s->connection_slot;
        listen_slot_ = s->listen_slot;
    }

    void run() {
        for (;;) {
            if (!pass()) break;
        }
        stop();
    }

private:
    // One pass; false when the worker is to stop.
    bool pass() {
        bool activity = false;
        bool more = false;
        std::vector<NetPacket> creates;
        mutex_lock(&s_->mutex);
        if (s_->stop_request) {
            mutex_unlock(&s_->mutex);
            return false;
        }
        // Marked sent before the mutex goes, so a command that gives up
        // meanwhile frees a record nobody points at.
        for (NetPlayer* p = s_->local_players.first; p; p = p->next) {
            if (p->id != NET_ID_REQUEST_QUEUED) continue;
            p->id = NET_ID_REQUEST_SENT;
            creates.push_back(net_create_request(NET_ID_REQUEST_QUEUED, p->hidden != 0, p->name));
        }
        const bool accepting = s_->accepting != 0;
        accepting_ = accepting;
        mutex_unlock(&s_->mutex);
        for (const NetPacket& p : creates) {
            activity = true;
            if (!send_on_client(s_, p)) return false;
        }

        int got = 0;
        ReadEnd end = read_packets(s_, client_, NET_SOURCE_CLIENT, &got);
        if (end == ReadEnd::closed) return false;
        if (got > 0) activity = true;
        if (end == ReadEnd::more) more = true;

        if (listen_slot_ != -1) {
            activity |= accept_peers(accepting);
            for (auto& peer : peers_) {
                end = read_packets(s_, *peer, peer->slot, &got);
                if (got > 0) activity = true;
                if (end == ReadEnd::more) more = true;
                if (end == ReadEnd::closed) peer->dead = true;
            }
        }

        actions_.clear();
        mutex_lock(&s_->mutex);
        NetDispatchState state = net_dispatch_state(s_);
        if (s_->received.count > 0) activity = true;
        for (NetPacketNode* n = s_->received.first; n; n = n->next) net_dispatch(state, n->packet, n->source, actions_);
        net_list_free(s_->received);
        bool signal = apply_local(s_, actions_);
        mutex_unlock(&s_->mutex);

        const double now = platform_clock_ms();
        for (const NetAction& a : actions_) {
            if (a.kind != NetActionKind::send) continue;
            if (Connection* peer = peer_with_slot(peers_, a.connection)) queue_output(*peer, a.packet, now);
        }
        for (auto& peer : peers_)
            if (!peer->dead && !flush(*peer, now)) peer->dead = true;
        activity |= drop_dead_peers();
        if (signal) net_worker_signal(s_);

        if (!activity && !more) wait_idle();
        return true;
    }

    bool accept_peers(bool accepting) {
        if (!accepting) return false;
        bool any = false;
        for (int i = 0; i < NET_PACKETS_PER_SOURCE; ++i) {
            SocketAddress from;
            std::int32_t slot = socket_tcp_accept(listen_slot_, &from);
            if (slot < 0) break;
            any = true;
            // A full table turns newcomers away at once instead of leaving
            // them in the backlog until their connect times out.
            if (static_cast<int>(peers_.size()) >= NET_MAX_PEERS) {
                socket_close(slot);
                continue;
            }
            socket_set_game_options(slot);
            auto peer = std::make_unique<Connection>();
            peer->slot = slot;
            peers_.push_back(std::move(peer));
        }
        return any;
    }

    // Closed, broken, oversized and stalled peers leave with every player
    // that came on them.
    bool drop_dead_peers() {
        bool any = false;
        for (std::size_t i = 0; i < peers_.size();) {
            if (!peers_[i]->dead) {
                ++i;
                continue;
            }
            any = true;
            std::vector<NetAction> gone;
            mutex_lock(&s_->mutex);
            NetDispatchState state = net_dispatch_state(s_);
            net_dispatch_connection_closed(state, peers_[i]->slot, gone);
            apply_local(s_, gone);
            mutex_unlock(&s_->mutex);
            socket_close(peers_[i]->slot);
            // The last entry takes the freed place so the table stays packed;
            // it is read again on the next pass.
            peers_[i] = std::move(peers_.back());
            peers_.pop_back();
            if (i < peers_.size() && peers_[i]->dead) continue;
            ++i;
        }
        return any;
    }

    void wait_idle() {
        std::vector<SocketWaitItem> items;
        items.reserve(peers_.size() + 2);
        SocketWaitItem client;
        client.slot = client_.slot;
        client.read = true;
        items.push_back(client);
        // While not accepting, waiting connections stay in the backlog; the
        // listener would be readable all the time and end every wait.
        if (listen_slot_ != -1 && accepting_) {
            SocketWaitItem listen;
            listen.slot = listen_slot_;
            listen.read = true;
            items.push_back(listen);
        }
        for (auto& peer : peers_) {
            SocketWaitItem item;
            item.slot = peer->slot;
            item.read = true;
            item.write = peer->out_sent < peer->out.size();
            items.push_back(item);
        }
        bool woken = false;
        socket_wait_any(items.data(), static_cast<std::int32_t>(items.size()), s_->wake_fd, &woken, NET_IDLE_WAIT_MS);
        if (woken) platform_wake_event_drain(s_->wake_fd);
    }

    // Clean-up first; clearing `running` is the last touch of the session.
    void stop() {
        for (auto& peer : peers_) socket_close(peer->slot);
        peers_.clear();
        net_list_free(s_->received);
        net_session_end_connection(s_);
    }

    NetSession* s_;
    Connection client_;
    std::int32_t listen_slot_ = -1;
    bool accepting_ = true;
    std::vector<std::unique_ptr<Connection>> peers_;
    std::vector<NetAction> actions_;
};

}  // namespace

void net_session_end_connection(NetSession* s) {
    std::lock_guard<std::mutex> send(s->send_lock);
    mutex_lock(&s->mutex);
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
    mutex_unlock(&s->mutex);
}

std::uint32_t net_session_thread(NetSession* s) {
    // `running` and `stop_request` were set before the thread was made, so a
    // close that comes before this line is not undone here.
    {
        auto worker = std::make_unique<Worker>(s);
        worker->run();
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

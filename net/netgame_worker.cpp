// The worker's passes over its connections. Every read and write is
// non-blocking: packets are completed over passes by each connection's
// framer, and each peer's output waits in its own buffer, so neither a peer
// that stalls mid-packet nor one that stops reading holds up the others.
// Each packet is handled as it is read, under the session mutex for its
// dispatch alone, and its sends are encoded once and shared by the
// recipients' outputs, whose copies are made as each peer drains: the
// host's memory is a window per peer and two bytes per copy still to make,
// whatever the player count.
#include "net/netgame_worker.h"

#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "net/netgame_dispatch.h"
#include "net/netgame_framing.h"
#include "net/netgame_output.h"
#include "net/sockets.h"
#include "platform/clock.h"
#include "platform/wake_event.h"

namespace {

struct Connection {
    std::int32_t slot = -1;
    // A peer's number for its unread account, which no later peer takes.
    std::uint64_t serial = 0;
    NetFramer framer;
    std::uint8_t in[8192];
    std::size_t in_start = 0;
    std::size_t in_end = 0;
    // Packets not yet taken by the peer's window.
    NetOutput out;
    // When its output went over the mark; below 0 while it is not.
    double over_since = -1;
    // The host's own connection back to itself, known once a player of the
    // program came on it: never closed for its output, and its players'
    // messages are charged to each sender, as on a joiner.
    bool self = false;
    bool dead = false;
    // framer.packet found no room in the unread bound and is offered again
    // before anything after it is read.
    bool waiting = false;
    // Listed among the connections over the high-water mark this pass.
    bool heavy = false;
    std::size_t pending() const { return net_output_owed(out); }
};

enum class ReadEnd { idle, more, closed };

// Writes what the peer's window takes, making at most
// NET_PEER_COPIES_PER_FLUSH bytes of waiting copies; false when the
// connection broke or its copies found no memory.
bool flush(Connection& c) {
    std::size_t budget = NET_PEER_COPIES_PER_FLUSH;
    for (;;) {
        std::span<const std::uint8_t> bytes;
        try {
            bytes = net_output_next(c.out, &budget);
        } catch (const std::bad_alloc&) {
            return false;  // no memory for its copies: the peer is dropped, not the program
        }
        if (bytes.empty()) break;
        std::int32_t n = socket_send_some(c.slot, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        if (n > 0) {
            net_output_taken(c.out, static_cast<std::size_t>(n));
            continue;
        }
        return n != -1;
    }
    // A spike's buffer goes back once it has drained.
    if (net_output_empty(c.out) && c.out.ahead.capacity() > NET_PEER_OUTPUT_KEEP)
        std::vector<std::uint8_t>().swap(c.out.ahead);
    return true;
}

// Closes a peer, with one line in the error log naming it and why. Not
// when memory ran out (`why` null): the line would need memory, and a log
// that finds none ends the program.
void close_peer(Connection& c, const char* why) {
    if (c.dead) return;
    c.dead = true;
    if (!why) return;
    const SocketAddress at = socket_slot_address(c.slot);
    const std::uint32_t ip = socket_ntohl(&at);
    error_log_appendf("network game: peer %llu at %u.%u.%u.%u:%u closed, %s\n",
                      static_cast<unsigned long long>(c.serial), ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                      ip & 0xFF, static_cast<unsigned>(socket_ntohs(&at)), why);
}

// The one rule on who is closed for output: past its cap at once, over its
// mark for NET_PEER_BACKLOG_MS whatever it takes meanwhile. The host's own
// connection is never closed for it.
void watch_output(Connection& c, double now) {
    if (c.dead || c.self) return;
    if (net_output_held(c.out) > NET_PEER_OUTPUT_CAP) {
        close_peer(c, "its output passed the cap of 1 MiB");
        return;
    }
    if (c.pending() <= NET_PEER_OUTPUT_HIGH) {
        c.over_since = -1;
        return;
    }
    if (c.over_since < 0) c.over_since = now;
    else if (now - c.over_since >= NET_PEER_BACKLOG_MS) close_peer(c, "its output stayed over 256 KiB for 5 s");
}

// Queues a copy of an encoded packet for each recipient, its `to` field set.
void queue_output(Connection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                  std::span<const std::uint16_t> to, double now) {
    if (c.dead) return;
    try {
        net_output_add(c.out, packet, to);
    } catch (const std::bad_alloc&) {
        close_peer(c, nullptr);
        return;
    }
    watch_output(c, now);
}

// One whole packet on the client connection, which the commands share; it
// gives up when a stop is asked or the host takes nothing for the stall
// limit. False means the stream can no longer be trusted.
bool send_on_client(NetSession* s, const NetPacket& packet) {
    std::uint8_t bytes[NET_PACKET_BUFFER_SIZE];
    const std::size_t n = net_packet_encode(packet, bytes);
    if (!s->send_lock.lock_unless(s->stop_now)) return false;
    std::lock_guard<NetSendLock> held(s->send_lock, std::adopt_lock);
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

// Under the mutex.
void add_departure(NetSession* s, NetLeftEvent* e) {
    if (s->departures.count >= NET_DEPARTURES_CAP) {
        NetLeftEvent* oldest = s->departures.first;
        net_list_unlink(s->departures, oldest);
        delete oldest;
    }
    net_list_append(s->departures, e);
}

NetPlayer* first_local(NetSession* s, std::uint16_t id) {
    for (NetPlayer* p = s->local_players.first; p; p = p->next)
        if (p->id == id && !p->removed) return p;
    return nullptr;
}

// The sends a dispatch asked for, written once the mutex is back: runs of
// copies of one packet on one connection, their recipients in `to`, so a
// broadcast is handed to each peer's output in one piece.
struct PendingSends {
    struct Run {
        std::int32_t connection = -1;
        // Index into the packets the dispatch made; -1 for the one dispatched.
        std::int32_t made = -1;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::vector<Run> runs;
    std::vector<std::uint16_t> to;
    void clear() {
        runs.clear();
        to.clear();
    }
    bool empty() const { return runs.empty(); }
};

// Applies a dispatch's local actions while the worker holds the mutex and
// notes its sends and deliveries for afterwards; nothing here touches a
// socket.
class LocalSink : public NetActionSink {
public:
    LocalSink(NetSession* s, const NetPacket& dispatched, PendingSends& sends, std::vector<NetPacket>& made,
              std::vector<std::uint16_t>& deliveries)
        : s_(s), dispatched_(dispatched), sends_(sends), made_(made), deliveries_(deliveries) {}

    void send(std::int32_t connection, const NetPacket& packet, std::uint16_t to) override {
        const bool relayed = &packet == &dispatched_;
        if (!relayed || sends_.empty() || sends_.runs.back().connection != connection ||
            sends_.runs.back().made >= 0) {
            PendingSends::Run& run = sends_.runs.emplace_back();
            run.connection = connection;
            run.first = sends_.to.size();
            if (!relayed) {
                run.made = static_cast<std::int32_t>(made_.size());
                made_.push_back(packet);
            }
        }
        sends_.to.push_back(to);
        ++sends_.runs.back().count;
    }
    // Never throws: the player is already out of the table.
    void departed(std::uint16_t id) override {
        if (!s_->is_host) return;
        // A removed player of the program reads no more: what waits for it
        // stops costing its senders.
        NetPlayer* p = first_local(s_, id);
        if (p) p->removed = 1;
        if (p && dropped)
            while (NetPacketNode* n = p->queue.first) {
                net_list_unlink(p->queue, n);
                net_unread_remove(s_->unread, n->source, net_unread_charge(n->length));
                net_list_append(*dropped, n);
            }
        if (gone) {
            gone->push_back(id);  // room was made before the batch
            return;
        }
        auto* e = new (std::nothrow) NetLeftEvent;
        if (!e) return;
        e->id = id;
        add_departure(s_, e);
    }
    // Only the dispatched packet is delivered; its copies are made once the
    // unread bound has let them in.
    void deliver(std::uint16_t id, const NetPacket&) override {
        if (first_local(s_, id)) deliveries_.push_back(id);
    }
    void answer(const NetPacket& packet) override {
        signal = true;
        if (s_->answers.count >= NET_ANSWERS_CAP) return;
        if (NetPacketNode* node = NetPacketNode::make(packet, packet.to)) net_list_append(s_->answers, node);
    }
    void assign(std::uint16_t id) override {
        if (!net_id_assigned(id)) return;
        if (NetPlayer* p = first_local(s_, NET_ID_REQUEST_SENT)) {
            p->id = id;
            signal = true;
            // On the host the program's player came on its own connection.
            if (s_->is_host && id < s_->player_by_id.size() && s_->player_by_id[id])
                self_slot = s_->player_by_id[id]->socket_slot;
        }
    }

    // When set, departures are noted here to be published later.
    std::vector<std::uint16_t>* gone = nullptr;
    // When set, a removed local player's queued messages go here, to be
    // freed once the mutex is back.
    NetList<NetPacketNode>* dropped = nullptr;
    // Whether a waiting command may care.
    bool signal = false;
    // The slot of the host's own connection, once an id showed it.
    std::int32_t self_slot = -1;

private:
    NetSession* s_;
    const NetPacket& dispatched_;
    PendingSends& sends_;
    std::vector<NetPacket>& made_;
    std::vector<std::uint16_t>& deliveries_;
};

class Worker {
public:
    // Room for the most peers is made here, so taking one in never needs memory.
    explicit Worker(NetSession* s) : s_(s), by_slot_(SOCKET_SLOT_COUNT, nullptr) {
        client_.slot = s->connection_slot;
        listen_slot_ = s->listen_slot;
        peers_.reserve(NET_MAX_PEERS);
        heavy_.reserve(NET_MAX_PEERS);
        wait_items_.reserve(NET_MAX_PEERS + 2);
    }

    void run() {
        for (;;) {
            try {
                if (!pass()) break;
            } catch (const std::bad_alloc&) {
                // What failed served no one connection: the game ends, the
                // program goes on.
                error_log_append("network game: out of memory, the game ends\n");
                break;
            }
        }
        stop();
    }

private:
    // One pass; false when the worker is to stop.
    bool pass() {
        bool activity = false;
        bool more = false;
        std::vector<NetPacket> creates;
        {
            RtMutexGuard lock(&s_->mutex);
            if (s_->stop_request) return false;
            // Marked sent before the mutex goes, so a command that gives up
            // meanwhile frees a record nobody points at.
            for (NetPlayer* p = s_->local_players.first; p; p = p->next) {
                if (p->id != NET_ID_REQUEST_QUEUED) continue;
                p->id = NET_ID_REQUEST_SENT;
                creates.push_back(net_create_request(NET_ID_REQUEST_QUEUED, p->hidden != 0, p->name));
            }
            accepting_ = s_->accepting != 0;
        }
        for (const NetPacket& p : creates) {
            activity = true;
            if (!send_on_client(s_, p)) return false;
        }

        // Peers whose output was over the mark get a chance to drain first.
        const double start = platform_clock_ms();
        for (auto& peer : peers_) {
            if (!peer->dead && peer->pending() > 0 && !flush(*peer)) peer->dead = true;
            watch_output(*peer, start);
        }
        self_behind_ = self_ && self_->pending() > NET_PEER_OUTPUT_HIGH;

        int got = 0;
        ReadEnd end = read_packets(client_, NET_SOURCE_CLIENT, &got);
        if (end == ReadEnd::closed || stop_game_) return false;
        if (got > 0) activity = true;
        if (end == ReadEnd::more) more = true;

        if (listen_slot_ != -1) {
            activity |= accept_peers();
            // A slow peer costs only itself; only the host's own output
            // over the mark, the host itself behind, holds the others in
            // their windows.
            for (std::size_t i = 0; i < peers_.size(); ++i) {
                Connection& peer = *peers_[i];
                if (peer.dead || (self_behind_ && !peer.self)) continue;
                end = read_packets(peer, peer.slot, &got);
                if (got > 0) activity = true;
                if (end == ReadEnd::more) more = true;
                if (end == ReadEnd::closed) peer.dead = true;
            }
            if (stop_game_) return false;
        }

        const double now = platform_clock_ms();
        for (auto& peer : peers_) {
            if (!peer->dead && !flush(*peer)) peer->dead = true;
            watch_output(*peer, now);
        }
        activity |= drop_dead_peers();
        if (signal_) net_worker_signal(s_);
        signal_ = false;

        if ((!activity && !more) || self_behind_) wait_idle();
        return true;
    }

    // Takes up to NET_PACKETS_PER_SOURCE packets and handles each as it is
    // read. A partial packet at the end of the stream is dropped with the
    // connection.
    ReadEnd read_packets(Connection& c, std::int32_t source, int* got) {
        *got = 0;
        if (c.waiting) {
            if (!handle(c.framer.packet, c, source)) return ReadEnd::idle;
            c.waiting = false;
            ++*got;
            if (stop_game_ || c.dead) return ReadEnd::closed;
        }
        for (;;) {
            while (c.in_start < c.in_end) {
                std::size_t used = 0;
                NetFrameResult r = net_framer_feed(c.framer, c.in + c.in_start, c.in_end - c.in_start, &used);
                c.in_start += used;
                if (r == NetFrameResult::too_long) {
                    if (&c != &client_) close_peer(c, "it sent a packet longer than any");
                    return ReadEnd::closed;
                }
                if (r == NetFrameResult::packet) {
                    // Until it finds room the packet stays in the framer and
                    // the rest in the sender's window.
                    if (!handle(c.framer.packet, c, source)) {
                        c.waiting = true;
                        return ReadEnd::idle;
                    }
                    // A flooding peer is read no further: what it sent within
                    // its share stays queued, nothing after it is taken.
                    if (stop_game_ || c.dead) return ReadEnd::closed;
                    if (++*got == NET_PACKETS_PER_SOURCE) return ReadEnd::more;
                    if (source != NET_SOURCE_CLIENT && self_behind_ && !c.self) return ReadEnd::more;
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

    // One packet: dispatched under the mutex, which is held for no socket
    // call and no output copy, its copies for the local players queued as
    // the unread bound allows; its sends are then written straight into the
    // peers' output buffers, the packet encoded once for all its recipients.
    // False when it must wait for room. An allocation that fails closes the
    // connection it came on.
    bool handle(const NetPacket& packet, Connection& c, std::int32_t source) {
        sends_.clear();
        made_.clear();
        deliveries_.clear();
        NetAdmitVerdict verdict;
        bool newly_closed = false;
        NetList<NetPacketNode> dropped;
        try {
            LocalSink sink(s_, packet, sends_, made_, deliveries_);
            sink.dropped = &dropped;
            {
                RtMutexGuard lock(&s_->mutex);
                NetDispatchState state = net_dispatch_state(s_);
                net_dispatch(state, packet, source, sink);
                if (!deliveries_.empty()) verdict = queue_deliveries(packet, c, source, &newly_closed);
            }
            signal_ |= sink.signal;
            if (sink.self_slot >= 0) mark_self(sink.self_slot);
        } catch (const std::bad_alloc&) {
            close_served(c);
            return true;
        }
        net_list_free(dropped);
        if (verdict.pays != 0) charge(verdict.pays, newly_closed, c);
        if (verdict.what == NetAdmit::wait || waits_for_recipient(packet, c)) return false;
        // What passed its sender's bound goes nowhere else either.
        if (verdict.what != NetAdmit::refuse) write_sends(packet, c);
        return true;
    }

    // A message to one player waits while its recipient's output is over
    // the mark, and its sender with it, so a flood to one player goes at
    // that player's pace rather than closing it. A broadcast's copies never
    // wait: a peer that cannot take them is closed by its output rule.
    bool waits_for_recipient(const NetPacket& packet, const Connection& c) {
        if (packet.type != NET_PACKET_MESSAGE || sends_.runs.size() != 1 || sends_.runs[0].count != 1) return false;
        if (packet.to == NET_ID_EVERYONE) return false;
        const Connection* peer = peer_with_slot(sends_.runs[0].connection);
        return peer && peer != &c && !peer->dead && peer->pending() > NET_PEER_OUTPUT_HIGH;
    }

    // Under the mutex: the packet's copies for the players in deliveries_,
    // charged to its sender (the peer it came on; on the client connection
    // the player who sent it), queued if the bound lets them in. Throws
    // std::bad_alloc with nothing queued.
    NetAdmitVerdict queue_deliveries(const NetPacket& packet, const Connection& c, std::int32_t source,
                                     bool* newly_closed) {
        // The program's own players are charged each, as on a joiner, so
        // the host's own connection is never closed for them.
        const bool from_peer = source != NET_SOURCE_CLIENT && !c.self;
        const std::uint64_t key = from_peer ? net_unread_peer_key(c.serial) : net_unread_player_key(packet.from);
        const std::size_t bytes = net_unread_charge(packet.length) * deliveries_.size();
        const NetAdmitVerdict verdict = net_unread_admit(s_->unread, key, bytes, from_peer);
        if (verdict.pays != 0) *newly_closed = net_unread_close(s_->unread, verdict.pays);
        if (verdict.what != NetAdmit::take) return verdict;
        NetList<NetPacketNode> copies;
        for (std::uint16_t id : deliveries_) {
            NetPacketNode* node = NetPacketNode::make(packet, id);
            if (!node) {
                net_list_free(copies);
                throw std::bad_alloc();
            }
            node->source = key;
            net_list_append(copies, node);
        }
        try {
            net_unread_add(s_->unread, key, bytes);
        } catch (const std::bad_alloc&) {
            net_list_free(copies);
            throw;
        }
        while (NetPacketNode* node = copies.first) {
            net_list_unlink(copies, node);
            net_list_append(first_local(s_, node->to)->queue, node);
        }
        return verdict;
    }

    // The sender pays for its share: a peer is closed; a player's messages
    // are refused until the program has read it down, logged once a time.
    void charge(std::uint64_t key, bool newly_closed, Connection& c) {
        if (!net_unread_is_peer_key(key)) {
            if (newly_closed)
                error_log_appendf("network game: messages from player %u refused, too many unread\n",
                                  static_cast<unsigned>(key));
            return;
        }
        if (&c != &client_) close_peer(c, "it left more than its share of 16 MiB unread");
    }

    // The connection that brought the program's own player.
    void mark_self(std::int32_t slot) {
        Connection* peer = peer_with_slot(slot);
        if (!peer || peer == self_) return;
        peer->self = true;
        self_ = peer;
    }

    // The connection a failed allocation served: a peer is dropped; on the
    // client connection the game ends.
    void close_served(Connection& c) {
        if (&c == &client_) stop_game_ = true;
        else close_peer(c, nullptr);
    }

    // The packet's copies into its recipients' output; an allocation that
    // fails closes the connection the packet came on.
    void write_sends(const NetPacket& packet, Connection& c) {
        if (sends_.empty()) return;
        try {
            queue_sends(packet);
        } catch (const std::bad_alloc&) {
            for (Connection* peer : heavy_) peer->heavy = false;
            heavy_.clear();
            close_served(c);
        }
    }

    void queue_sends(const NetPacket& packet) {
        const double now = platform_clock_ms();
        std::int32_t encoded = -2;
        for (const PendingSends::Run& send : sends_.runs) {
            Connection* peer = peer_with_slot(send.connection);
            if (!peer || peer->dead) continue;
            if (send.made != encoded) {
                encode(send.made < 0 ? packet : made_[static_cast<std::size_t>(send.made)]);
                encoded = send.made;
            }
            queue_output(*peer, encoded_, {sends_.to.data() + send.first, send.count}, now);
            if (peer->pending() > NET_PEER_OUTPUT_HIGH && !peer->heavy) {
                peer->heavy = true;
                heavy_.push_back(peer);
            }
        }
        // A broadcast to thousands of players leaves a long list behind.
        if (sends_.to.capacity() > NET_SENDS_KEEP) std::vector<std::uint16_t>().swap(sends_.to);
        if (sends_.runs.capacity() > NET_SENDS_KEEP) std::vector<PendingSends::Run>().swap(sends_.runs);
        if (made_.capacity() > 16) std::vector<NetPacket>().swap(made_);
        for (Connection* peer : heavy_) {
            peer->heavy = false;
            if (!peer->dead && !flush(*peer)) peer->dead = true;
            if (peer->self && peer->pending() > NET_PEER_OUTPUT_HIGH) self_behind_ = true;
        }
        heavy_.clear();
    }

    // Into encoded_, whose buffer is used again unless copies still wait on
    // it.
    void encode(const NetPacket& packet) {
        if (!encoded_ || encoded_.use_count() > 1) {
            auto fresh = std::make_shared<NetEncodedPacket>();
            writable_ = fresh.get();
            encoded_ = std::move(fresh);
        }
        writable_->size = net_packet_encode(packet, writable_->bytes);
    }

    Connection* peer_with_slot(std::int32_t slot) {
        if (slot < 0 || slot >= SOCKET_SLOT_COUNT) return nullptr;
        return by_slot_[static_cast<std::size_t>(slot)];
    }

    bool accept_peers() {
        if (!accepting_) return false;
        bool any = false;
        for (int i = 0; i < NET_PACKETS_PER_SOURCE; ++i) {
            SocketAddress from;
            std::int32_t slot = socket_tcp_accept(listen_slot_, &from);
            if (slot < 0) break;
            any = true;
            // A full table turns newcomers away at once instead of leaving
            // them in the backlog until their connect times out.
            if (static_cast<int>(peers_.size()) >= NET_MAX_PEERS || slot >= SOCKET_SLOT_COUNT) {
                socket_close(slot);
                continue;
            }
            socket_set_game_options(slot);
            std::unique_ptr<Connection> peer(new (std::nothrow) Connection);
            if (!peer) {
                socket_close(slot);
                continue;
            }
            peer->slot = slot;
            peer->serial = ++serials_;
            by_slot_[static_cast<std::size_t>(slot)] = peer.get();
            peers_.push_back(std::move(peer));  // within the room reserved
        }
        return any;
    }

    // Closed, broken, oversized, stalled and flooding peers leave with every
    // player that came on them.
    bool drop_dead_peers() {
        bool any = false;
        for (std::size_t i = 0; i < peers_.size();) {
            if (!peers_[i]->dead) {
                ++i;
                continue;
            }
            any = true;
            const std::int32_t slot = peers_[i]->slot;
            NetPacket none;
            sends_.clear();
            made_.clear();
            deliveries_.clear();
            LocalSink sink(s_, none, sends_, made_, deliveries_);
            gone_.clear();
            // A peer may have brought thousands of players: the commands get
            // the mutex between batches of them, and their departures come
            // out together, made outside the mutex, so a program that takes
            // them all in a frame does not chase the batches. Without
            // memory for the list they come out one by one.
            for (bool done = false; !done;) {
                sink.gone = make_room_for_departures() ? &gone_ : nullptr;
                RtMutexGuard lock(&s_->mutex);
                NetDispatchState state = net_dispatch_state(s_);
                done = net_dispatch_connection_closed(state, slot, sink, NET_DEPARTURES_PER_LOCK);
            }
            publish_departures();
            close_unread(peers_[i]->serial);
            if (peers_[i].get() == self_) self_ = nullptr;
            by_slot_[static_cast<std::size_t>(slot)] = nullptr;
            socket_close(slot);
            // The last entry takes the freed place so the table stays packed;
            // it is read again on the next pass.
            peers_[i] = std::move(peers_.back());
            peers_.pop_back();
        }
        return any;
    }

    // The closed peer's messages stay for the program to read and still
    // count, in the total, until they are read; its account takes no more.
    void close_unread(std::uint64_t serial) {
        RtMutexGuard lock(&s_->mutex);
        net_unread_close(s_->unread, net_unread_peer_key(serial));
    }

    bool make_room_for_departures() {
        try {
            gone_.reserve(gone_.size() + NET_DEPARTURES_PER_LOCK);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // A departure that finds no memory is not recorded; the player has left anyway.
    void publish_departures() {
        if (gone_.empty()) return;
        NetList<NetLeftEvent> events;
        for (std::uint16_t id : gone_) {
            auto* e = new (std::nothrow) NetLeftEvent;
            if (!e) continue;
            e->id = id;
            net_list_append(events, e);
        }
        {
            RtMutexGuard lock(&s_->mutex);
            while (NetLeftEvent* e = events.first) {
                net_list_unlink(events, e);
                add_departure(s_, e);
            }
        }
        if (gone_.capacity() > NET_SENDS_KEEP) std::vector<std::uint16_t>().swap(gone_);
    }

    void wait_idle() {
        std::vector<SocketWaitItem>& items = wait_items_;
        items.clear();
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
            // Unread input waits while the host's own output is behind, or
            // while the peer's last packet waits for room, so it must not end
            // the wait either.
            item.read = !(self_behind_ && !peer->self) && !peer->waiting;
            item.write = peer->pending() > 0;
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
        net_session_end_connection(s_);
    }

    NetSession* s_;
    Connection client_;
    std::int32_t listen_slot_ = -1;
    bool accepting_ = true;
    std::vector<std::unique_ptr<Connection>> peers_;
    std::vector<Connection*> by_slot_;
    // Scratch of one packet's dispatch, kept between packets.
    PendingSends sends_;
    std::vector<NetPacket> made_;
    std::vector<Connection*> heavy_;
    std::vector<std::uint16_t> gone_;
    std::vector<std::uint16_t> deliveries_;
    std::vector<SocketWaitItem> wait_items_;
    std::uint64_t serials_ = 0;
    // The packet being written, shared with the copies that wait on it.
    std::shared_ptr<const NetEncodedPacket> encoded_;
    NetEncodedPacket* writable_ = nullptr;
    // The host's own connection, and whether its output is over the mark.
    Connection* self_ = nullptr;
    bool self_behind_ = false;
    bool signal_ = false;
    bool stop_game_ = false;
};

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
        auto worker = std::make_unique<Worker>(s);
        worker->run();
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

// The turns of a peer's output give each sender with copies waiting no less
// than any other of what the peer reads, so a light sender's copies never
// stay long: the one sender behind in a peer that is behind got its fair
// share and wanted more, and pays for it. With two or more behind the peer
// reads slower than a fair share of each, and pays itself. The host's own
// connection is never closed for its output; the passes hold the others
// instead while it is behind.
#include "net/netgame_flow.h"

#include <cstdio>
#include <new>
#include <vector>

#include "core/error.h"
#include "net/sockets.h"

namespace {

const char* line_of(NetFlowClose why) {
    switch (why) {
        case NetFlowClose::idle:
            return "its output waited unread for more than 5 s, under 32 KiB taken in 2.5 s";
        case NetFlowClose::behind:
            return "its output waited unread for more than 5 s, slower than a fair share of each of its senders behind";
        case NetFlowClose::cap:
            return "its output passed the cap of 16 MiB, with no one sender behind";
        case NetFlowClose::total:
            return "its output was the furthest behind when all outputs passed 64 MiB";
        case NetFlowClose::none:
            break;
    }
    return nullptr;
}

const char* over_line_of(NetFlowOver why) {
    return why == NetFlowOver::time ? "kept it over 5 s behind, the one sender past its fair share"
                                    : "past the cap of 16 MiB, the one sender behind there, until its copies drain";
}

bool behind(const NetFlowParty& p) { return p.waited_ms > NET_PEER_BEHIND_MS || p.held > NET_PEER_OUTPUT_CAP; }

bool sender_behind(const NetFlowSender& s) { return s.waited_ms > NET_SENDER_BEHIND_MS || s.held > NET_SENDER_HEAVY; }

// The peer alone: it pays, or the one sender behind in its output does.
void judge_party(NetFlowParty& p) {
    p.close = NetFlowClose::none;
    for (NetFlowSender& s : p.senders) s.pays = NetFlowOver::none;
    if (p.self || p.closed || !behind(p)) return;
    if (p.read_lately < NET_PEER_LEAST_READ) {
        p.close = NetFlowClose::idle;
        return;
    }
    NetFlowSender* one = nullptr;
    std::size_t count = 0;
    for (NetFlowSender& s : p.senders)
        if (sender_behind(s)) ++count, one = &s;
    const bool late = p.waited_ms > NET_PEER_BEHIND_MS;
    if (count == 1) one->pays = late ? NetFlowOver::time : NetFlowOver::cap;
    else
        p.close = late ? NetFlowClose::behind : NetFlowClose::cap;
}

// What the party still holds once the senders that pay in time have their
// copies dropped.
std::size_t kept_of(const NetFlowParty& p) {
    if (p.closed || p.close != NetFlowClose::none) return 0;
    std::size_t held = p.held;
    for (const NetFlowSender& s : p.senders)
        if (s.pays == NetFlowOver::time) held -= s.held < held ? s.held : held;
    return held;
}

// The open party furthest behind that still holds something, or null.
NetFlowParty* furthest_behind(std::span<NetFlowParty> parties) {
    NetFlowParty* worst = nullptr;
    for (NetFlowParty& p : parties) {
        if (p.self || kept_of(p) == 0) continue;
        if (!worst || p.waited_ms > worst->waited_ms || (p.waited_ms == worst->waited_ms && p.held > worst->held))
            worst = &p;
    }
    return worst;
}

NetConnection* peer_with(std::span<const std::unique_ptr<NetConnection>> peers, std::uint64_t serial) {
    for (const auto& c : peers)
        if (c->serial == serial) return c.get();
    return nullptr;
}

// The peer's address for a line: its number, then a.b.c.d:port.
void address_of(const NetConnection& c, char* out, std::size_t size) {
    const SocketAddress at = socket_slot_address(c.slot);
    const std::uint32_t ip = socket_ntohl(&at);
    std::snprintf(out, size, "peer %llu at %u.%u.%u.%u:%u", static_cast<unsigned long long>(c.serial), ip >> 24,
                  (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF, static_cast<unsigned>(socket_ntohs(&at)));
}

// The sender pays for its copies in the reader's output. Past the time its
// queued copies are dropped and it is closed, or when it cannot be (the
// host's own connection, or it is gone) the line says so; past the cap its
// new copies are dropped until its queue there drains, so the time rule
// judges it by what waits.
void charge(std::span<const std::unique_ptr<NetConnection>> peers, NetConnection& reader, std::uint64_t serial,
            NetFlowOver why, double now) {
    char to[64];
    address_of(reader, to, sizeof to);
    if (why == NetFlowOver::cap) {
        NetOutputQueue* q = net_output_queue_of(reader.out, serial);
        if (!q || q->refused) return;
        q->refused = true;
        error_log_appendf("network game: new messages from peer %llu to %s dropped %s\n",
                          static_cast<unsigned long long>(serial), to, over_line_of(why));
        return;
    }
    net_output_drop(reader.out, serial, now);
    char line[256];
    NetConnection* sender = peer_with(peers, serial);
    if (sender && !sender->self && !sender->dead) {
        std::snprintf(line, sizeof line, "its messages to %s %s", to, over_line_of(why));
        net_flow_close_peer(*sender, line);
        return;
    }
    error_log_appendf("network game: messages from peer %llu to %s dropped, they %s\n",
                      static_cast<unsigned long long>(serial), to, over_line_of(why));
}

// What the peer's system still holds unsent of what it took; 0 where it
// cannot say, as of a connection already broken.
std::size_t system_unsent(const NetConnection& c) {
    const std::int32_t n = socket_unsent_bytes(c.slot);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

NetFlowParty party_of(NetFlowState& state, NetConnection& c, double now) {
    NetFlowParty p;
    // A closed peer's output goes with it at the end of the pass.
    p.self = c.self;
    p.closed = c.dead;
    p.serial = c.serial;
    if (c.dead) return p;
    p.held = net_output_held(c.out);
    // Bytes that wait unsent in the system wait as long as those in the
    // output; what it sent since the last write is known only by asking.
    if (c.out.unsent > 0) net_output_taken(c.out, 0, system_unsent(c));
    p.waited_ms = now - net_output_oldest_at(c.out, now);
    p.read_lately = net_flow_reads_lately(c.reads, now);
    const std::size_t first = state.senders.size();
    for (const NetOutputQueue& q : c.out.queues)
        state.senders.push_back({q.serial, now - net_output_queue_oldest_at(q), q.held, NetFlowOver::none});
    p.senders = {state.senders.data() + first, state.senders.size() - first};
    return p;
}

// Each party's senders, once all are in place (a party's span holds only
// their count until then, as the scratch may move).
void point_at_senders(NetFlowState& state) {
    std::size_t first = 0;
    for (NetFlowParty& p : state.parties) {
        const std::size_t count = p.senders.size();
        p.senders = std::span<NetFlowSender>(state.senders).subspan(first, count);
        first += count;
    }
}

}  // namespace

void net_flow_judge(std::span<NetFlowParty> parties) {
    for (NetFlowParty& p : parties) judge_party(p);
    std::size_t kept = 0;
    for (const NetFlowParty& p : parties) kept += kept_of(p);
    while (kept > NET_OUTPUT_TOTAL) {
        NetFlowParty* worst = furthest_behind(parties);
        if (!worst) break;
        kept -= kept_of(*worst);
        for (NetFlowSender& s : worst->senders) s.pays = NetFlowOver::none;
        worst->close = NetFlowClose::total;
    }
}

bool net_flow_flush(NetConnection& c, double now) {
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
            // Unsent until the system says what it sent, asked once a pass
            // where the peer is judged rather than after every write.
            net_output_taken(c.out, static_cast<std::size_t>(n), c.out.unsent + static_cast<std::size_t>(n));
            net_flow_reads_taken(c.reads, static_cast<std::size_t>(n), now);
            continue;
        }
        if (n == -1) return false;
        break;
    }
    // A spike's buffer goes back once it has drained.
    if (net_output_empty(c.out) && c.out.ahead.capacity() > NET_PEER_OUTPUT_KEEP)
        std::vector<std::uint8_t>().swap(c.out.ahead);
    return true;
}

// A log that finds no memory ends the program, hence no line without `why`.
void net_flow_close_peer(NetConnection& c, const char* why) {
    if (c.dead) return;
    c.dead = true;
    if (!why) return;
    char who[64];
    address_of(c, who, sizeof who);
    error_log_appendf("network game: %s closed, %s\n", who, why);
}

void net_flow_watch_outputs(NetFlowState& state, std::span<const std::unique_ptr<NetConnection>> peers, double now,
                            const NetConnection* only) {
    state.parties.clear();
    state.senders.clear();
    for (const auto& c : peers)
        if (!only || c.get() == only) state.parties.push_back(party_of(state, *c, now));
    point_at_senders(state);
    if (only) judge_party(state.parties.front());
    else
        net_flow_judge(state.parties);
    std::size_t i = 0;
    for (const auto& c : peers) {
        if (only && c.get() != only) continue;
        const NetFlowParty& p = state.parties[i++];
        if (const char* why = line_of(p.close)) net_flow_close_peer(*c, why);
        for (const NetFlowSender& s : p.senders)
            if (s.pays != NetFlowOver::none) charge(peers, *c, s.serial, s.pays, now);
    }
}

bool net_flow_queue_output(NetConnection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, double now, std::uint64_t sender) {
    if (c.dead) return false;
    if (const NetOutputQueue* q = net_output_queue_of(c.out, sender); q && q->refused) return false;
    try {
        net_output_add(c.out, packet, to, sender, now);
    } catch (const std::bad_alloc&) {
        net_flow_close_peer(c, nullptr);
        return false;
    }
    // Memory is bounded at once; the time and the total per pass.
    return !c.self && net_output_held(c.out) > NET_PEER_OUTPUT_CAP;
}

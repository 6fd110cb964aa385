// The turns of a peer's output give each sender with copies waiting no less
// than any other of what the peer reads, so a sender within its share sees
// its queue emptied every round: one whose queue grows wants more than its
// share, and is slowed at its own socket by not being read, however many
// such senders a peer has. Only a sender its other recipients keep up with
// is let past that, briefly, for the slow peer is then the one behind. The
// host's own connection is never closed for its output; the passes hold the
// others instead while it is behind.
#include "net/netgame_flow.h"

#include <array>
#include <cstdio>
#include <new>
#include <vector>

#include "core/error.h"
#include "net/sockets.h"

namespace {

const char* line_of(NetFlowClose why) {
    switch (why) {
        case NetFlowClose::idle:
            return "its output waited unread for more than 5 s, under 64 KiB taken in 5 s";
        case NetFlowClose::behind:
            return "its output waited unread for more than 5 s, slower than a sender its other players keep up with";
        case NetFlowClose::cap:
            return "its output passed the cap of 16 MiB, slower than a sender its other players keep up with";
        case NetFlowClose::total:
            return "its output was the furthest behind when all outputs passed 64 MiB";
        case NetFlowClose::none:
            break;
    }
    return nullptr;
}

bool behind(const NetFlowParty& p) { return p.waited_ms > NET_PEER_BEHIND_MS || p.held > NET_PEER_OUTPUT_CAP; }

// Points each queue at its sender's party, through a table on the stack by
// number, so a pass over a full table needs no memory and no search.
void find_senders(std::span<NetFlowParty> parties) {
    constexpr std::size_t kSlots = 4 * NET_MAX_PEERS;
    std::array<NetFlowParty*, kSlots> by_serial{};
    const bool indexed = parties.size() <= kSlots / 2;
    for (NetFlowParty& p : parties) {
        if (!indexed) break;
        std::size_t at = p.serial % kSlots;
        while (by_serial[at]) at = (at + 1) % kSlots;
        by_serial[at] = &p;
    }
    for (NetFlowParty& p : parties)
        for (NetFlowSender& s : p.senders) {
            s.from = nullptr;
            if (!indexed) {
                for (NetFlowParty& q : parties)
                    if (q.serial == s.serial) s.from = &q;
                continue;
            }
            for (std::size_t at = s.serial % kSlots; by_serial[at]; at = (at + 1) % kSlots)
                if (by_serial[at]->serial == s.serial) {
                    s.from = by_serial[at];
                    break;
                }
        }
}

// Which of the peer's queues are over their share.
void mark_over(NetFlowParty& p) {
    for (NetFlowSender& s : p.senders) s.over = s.release = s.revoke = s.calm = false;
    if (p.closed) return;
    const std::size_t share = net_flow_share(p.read_lately, p.senders.size());
    p.within = 0;
    for (const NetFlowSender& s : p.senders) p.within += s.owed <= share ? s.owed : 0;
    for (NetFlowSender& s : p.senders) {
        s.over = !s.released && net_flow_over_share(s.owed, share, p.within);
        s.calm = s.owed <= share / 2;
    }
}

// Behind since NET_HOLD_FOR_OTHERS_MS at least: over its share then, and not
// down to half of it since while its sender was read.
bool long_over(const NetFlowSender& s) { return !s.calm && s.over_ms >= NET_HOLD_FOR_OTHERS_MS; }

// A sender let past somewhere that had messages waiting at every read since,
// and is behind for as long in another peer's output, floods everyone: the
// others do not keep up with it either. It is held again wherever it was let
// past, until it is behind nowhere.
void revoke_floods(std::span<NetFlowParty> parties) {
    for (NetFlowParty& p : parties) {
        p.let_past_in = p.behind_in = 0;
        p.long_over = false;
    }
    for (NetFlowParty& p : parties)
        for (const NetFlowSender& s : p.senders) {
            NetFlowParty* from = s.from;
            if (!from) continue;
            from->let_past_in += s.released;
            from->behind_in += !s.released && !s.calm && s.over_ms >= 0;
            from->long_over |= !s.released && long_over(s);
        }
    // Messages waiting at every read alone may be the host's own pace; a
    // recipient behind for as long is the sender's.
    for (NetFlowParty& p : parties) {
        const bool never_dry = p.let_past_ms >= NET_HOLD_FOR_OTHERS_MS && p.dry_ms >= p.let_past_ms;
        p.floods = (p.floods || (p.let_past_in > 0 && never_dry && p.long_over)) && p.behind_in + p.let_past_in > 0;
    }
    for (NetFlowParty& p : parties) {
        if (p.closed) continue;
        const std::size_t share = net_flow_share(p.read_lately, p.senders.size());
        for (NetFlowSender& s : p.senders) {
            NetFlowParty* from = s.released ? s.from : nullptr;
            if (!from || !from->floods) continue;
            s.revoke = true;
            s.over = net_flow_over_share(s.owed, share, p.within);
            // Held again, it is behind there too.
            ++from->behind_in;
            --from->let_past_in;
        }
    }
}

// A queue behind for long, of a sender whose other recipients keep up (it
// is behind or let past in fewer peers than it sent to lately, and they
// took a good part of it), holds that sender no more.
void release_for_others(std::span<NetFlowParty> parties) {
    for (NetFlowParty& p : parties) {
        if (p.self) continue;
        for (NetFlowSender& s : p.senders) {
            if (s.released || !long_over(s)) continue;
            NetFlowParty* from = s.from;
            if (!from || from->floods) continue;
            if (from->sent) s.sent_here = net_flow_sent_to(*from->sent, p.serial);
            // The others must keep up with a part of it worth the name: a
            // trickle beside a flood at one player frees no flood.
            const std::uint32_t spread = from->sent ? net_flow_sent_recipients(*from->sent) : from->spread;
            if (spread < 2 || from->behind_in + from->let_past_in >= spread ||
                s.sent_here * 4 > from->sent_lately * 3)
                continue;
            if (s.over) --from->over_in;
            s.over = false;
            s.release = true;
            --from->behind_in;
            ++from->let_past_in;
        }
    }
}

// The peer alone, once its queues are judged: it pays only for reading
// nothing, or for falling behind a sender let past, and not catching up.
void judge_party(NetFlowParty& p) {
    p.close = NetFlowClose::none;
    if (p.self || p.closed || !behind(p)) return;
    if (p.read_lately < NET_PEER_LEAST_READ) {
        p.close = NetFlowClose::idle;
        return;
    }
    bool let_past = false, late = false;
    for (const NetFlowSender& s : p.senders) {
        const bool past = (s.released && !s.revoke) || s.release;
        let_past |= past;
        late |= past && s.waited_ms > NET_PEER_BEHIND_MS;
    }
    if (let_past && p.held > NET_PEER_OUTPUT_CAP) p.close = NetFlowClose::cap;
    else if (late && p.owed > p.read_lately)
        p.close = NetFlowClose::behind;
}

// What the party still holds, open.
std::size_t kept_of(const NetFlowParty& p) { return p.closed || p.close != NetFlowClose::none ? 0 : p.held; }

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

// The peer's address for a line: its number, then a.b.c.d:port.
void address_of(const NetConnection& c, char* out, std::size_t size) {
    const SocketAddress at = socket_slot_address(c.slot);
    const std::uint32_t ip = socket_ntohl(&at);
    std::snprintf(out, size, "peer %llu at %u.%u.%u.%u:%u", static_cast<unsigned long long>(c.serial), ip >> 24,
                  (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF, static_cast<unsigned>(socket_ntohs(&at)));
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
    p.was_held = c.held;
    p.floods = c.floods;
    p.dry_ms = now - c.dry_at;
    p.let_past_ms = now - c.let_past_at;
    p.sent_lately = net_flow_sent_lately(c.sent);
    p.sent = &c.sent;
    if (c.dead) return p;
    p.held = net_output_held(c.out);
    p.owed = net_output_owed(c.out);
    // Bytes that wait unsent in the system wait as long as those in the
    // output; what it sent since the last write is known only by asking.
    if (c.out.unsent > 0) net_output_taken(c.out, 0, system_unsent(c));
    p.waited_ms = now - net_output_oldest_at(c.out, now);
    p.read_lately = net_flow_reads_lately(c.reads, now);
    const std::size_t first = state.senders.size();
    for (const NetOutputQueue& q : c.out.queues) {
        NetFlowSender& s = state.senders.emplace_back();
        s.serial = q.serial;
        s.waited_ms = now - net_output_queue_oldest_at(q);
        s.owed = q.owed;
        s.held = q.held;
        s.over_ms = q.over_since < 0 ? -1 : now - q.over_since;
        s.released = q.released;
    }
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

std::size_t net_flow_share(std::uint64_t read_lately, std::size_t senders) {
    const std::uint64_t moved = read_lately * NET_SHARE_WAIT_MS / NET_PEER_IDLE_MS / (senders > 0 ? senders : 1);
    if (moved < NET_SHARE_FLOOR) return NET_SHARE_FLOOR;
    return moved > NET_PEER_OUTPUT_HIGH ? NET_PEER_OUTPUT_HIGH : static_cast<std::size_t>(moved);
}

void net_flow_judge(std::span<NetFlowParty> parties) {
    find_senders(parties);
    for (NetFlowParty& p : parties) {
        p.over_in = 0;
        mark_over(p);
    }
    // A queue that drained while its sender was held says nothing of what
    // the sender would send.
    for (NetFlowParty& p : parties)
        for (NetFlowSender& s : p.senders)
            if (s.calm && s.from && s.from->was_held) s.calm = false;
    revoke_floods(parties);
    for (NetFlowParty& p : parties)
        for (const NetFlowSender& s : p.senders)
            if (s.over && s.from) ++s.from->over_in;
    release_for_others(parties);
    for (NetFlowParty& p : parties) {
        p.hold = p.over_in > 0;
        judge_party(p);
    }
    std::size_t kept = 0;
    for (const NetFlowParty& p : parties) kept += kept_of(p);
    while (kept > NET_OUTPUT_TOTAL) {
        NetFlowParty* worst = furthest_behind(parties);
        if (!worst) break;
        kept -= kept_of(*worst);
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

void net_flow_watch_outputs(NetFlowState& state, std::span<const std::unique_ptr<NetConnection>> peers, double now) {
    state.parties.clear();
    state.senders.clear();
    state.view.clear();
    for (const auto& c : peers) state.view.push_back(c.get());
    for (const auto& c : peers) state.parties.push_back(party_of(state, *c, now));
    point_at_senders(state);
    net_flow_judge(state.parties);
    std::size_t i = 0;
    for (const auto& c : peers) {
        const NetFlowParty& p = state.parties[i++];
        c->held = p.hold && !c->dead;
        c->floods = p.floods;
        if (const char* why = line_of(p.close)) net_flow_close_peer(*c, why);
        auto q = c->out.queues.begin();
        for (const NetFlowSender& s : p.senders) {
            // The queues are as the party saw them, in the same order.
            NetOutputQueue& queue = *q++;
            queue.released = (queue.released && !s.revoke) || s.release;
            if (s.release)
                for (NetConnection* from : state.view)
                    if (from->serial == s.serial) from->let_past_at = now;
            if (s.calm) queue.over_since = -1;
            else if (s.over && queue.over_since < 0)
                queue.over_since = now;
        }
    }
}

bool net_flow_queue_output(NetConnection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, double now, NetConnection& sender) {
    if (c.dead) return false;
    try {
        net_output_add(c.out, packet, to, sender.serial, now);
    } catch (const std::bad_alloc&) {
        net_flow_close_peer(c, nullptr);
        return false;
    }
    // Read no more of the sender this pass once it is over its share here;
    // the judgement of the pass decides the rest.
    if (NetOutputQueue* q = net_output_queue_of(c.out, sender.serial);
        q && !q->released && q->owed > net_flow_share(net_flow_reads_lately(c.reads, now), c.out.queues.size())) {
        sender.held = true;
        if (q->over_since < 0) q->over_since = now;
    }
    // Memory is bounded at once; the time and the total per pass.
    return !c.self && net_output_held(c.out) > NET_PEER_OUTPUT_CAP;
}

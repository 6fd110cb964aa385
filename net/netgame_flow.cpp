// A slow peer costs only itself: its output waits in its own buffer, judged
// by its age, and only the peer is closed when it falls too far behind. The
// host's own connection is never closed for it; the passes hold the others
// instead while it is behind.
#include "net/netgame_flow.h"

#include <new>
#include <vector>

#include "core/error.h"
#include "net/sockets.h"

namespace {

constexpr const char* kBehindLine = "its output waited unread for more than 5 s";
constexpr const char* kCapLine = "its output passed the cap of 16 MiB";
constexpr const char* kTotalLine = "its output was the furthest behind when all outputs passed 64 MiB";
constexpr const char* kFloodLine = "its messages held more than 6 MiB of a peer's output past the cap of 16 MiB";

const char* line_of(NetFlowClose why) {
    switch (why) {
        case NetFlowClose::behind:
            return kBehindLine;
        case NetFlowClose::cap:
            return kCapLine;
        case NetFlowClose::total:
            return kTotalLine;
        case NetFlowClose::flood:
            return kFloodLine;
        case NetFlowClose::none:
            break;
    }
    return nullptr;
}

// The open party furthest behind that still holds something, or null.
NetFlowParty* furthest_behind(std::span<NetFlowParty> parties) {
    NetFlowParty* worst = nullptr;
    for (NetFlowParty& p : parties) {
        if (p.self || p.closed || p.close != NetFlowClose::none || p.held == 0) continue;
        if (!worst || p.behind_ms > worst->behind_ms || (p.behind_ms == worst->behind_ms && p.held > worst->held))
            worst = &p;
    }
    return worst;
}

// The party named `serial`, or null once it has left the table.
NetFlowParty* party_with(std::span<NetFlowParty> parties, std::uint64_t serial) {
    for (NetFlowParty& p : parties)
        if (p.serial == serial) return &p;
    return nullptr;
}

// Whether the sender numbered `serial` is closed, being closed or has left.
bool sender_gone(std::span<NetFlowParty> parties, std::uint64_t serial) {
    const NetFlowParty* p = party_with(parties, serial);
    return !p || p->closed || p->close != NetFlowClose::none;
}

// Each open sender over its limit in the output of `p` is closed (unless
// named for something else already); whether there was any.
bool close_flooders(std::span<NetFlowParty> parties, const NetFlowParty& p) {
    bool any = false;
    for (const NetFlowSenderBytes& s : p.senders) {
        if (!net_flow_sender_over(s)) continue;
        NetFlowParty* sender = party_with(parties, s.serial);
        if (!sender || sender->self || sender->closed) continue;
        any = true;
        if (sender->close == NetFlowClose::none) sender->close = NetFlowClose::flood;
    }
    return any;
}

}  // namespace

std::size_t net_flow_charged(std::size_t held, std::span<const NetFlowSenderBytes> senders) {
    for (const NetFlowSenderBytes& s : senders)
        if (net_flow_sender_over(s)) held = held > s.memory ? held - s.memory : 0;
    return held;
}

void net_flow_judge(std::span<NetFlowParty> parties) {
    for (NetFlowParty& p : parties) p.close = NetFlowClose::none;
    for (NetFlowParty& p : parties) {
        if (p.self || p.closed || p.behind_ms <= NET_PEER_BEHIND_MS) continue;
        if (p.relieved && close_flooders(parties, p)) continue;
        p.close = NetFlowClose::behind;
    }
    for (NetFlowParty& p : parties) {
        if (p.self || p.closed || p.held <= NET_PEER_OUTPUT_CAP) continue;
        close_flooders(parties, p);
        if (p.close == NetFlowClose::none && net_flow_charged(p.held, p.senders) > NET_PEER_OUTPUT_CAP)
            p.close = NetFlowClose::cap;
    }
    std::size_t kept = 0;
    for (const NetFlowParty& p : parties)
        if (!p.closed && p.close == NetFlowClose::none) kept += p.held;
    while (kept > NET_OUTPUT_TOTAL) {
        NetFlowParty* worst = furthest_behind(parties);
        if (!worst) break;
        worst->close = NetFlowClose::total;
        kept -= worst->held;
    }
}

double net_flow_peer_behind_ms(const NetConnection& c, double now) {
    const std::size_t due = net_flow_senders_due(c.senders);
    return due == NET_FLOW_NONE_DUE ? 0 : net_flow_waited_ms(c.age, due, now);
}

bool net_flow_peer_relieved(const NetConnection& c, double now) {
    bool took = false;
    const std::size_t due = net_flow_senders_due_relieved(c.senders, &took);
    return took && (due == NET_FLOW_NONE_DUE || net_flow_waited_ms(c.age, due, now) <= NET_PEER_BEHIND_MS);
}

void net_flow_taken(NetConnection& c, std::size_t n) {
    net_output_taken(c.out, n);
    net_flow_age_taken(c.age, n);
    net_flow_senders_taken(c.senders, n);
}

bool net_flow_flush(NetConnection& c) {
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
            net_flow_taken(c, static_cast<std::size_t>(n));
            continue;
        }
        return n != -1;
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
    const SocketAddress at = socket_slot_address(c.slot);
    const std::uint32_t ip = socket_ntohl(&at);
    error_log_appendf("network game: peer %llu at %u.%u.%u.%u:%u closed, %s\n",
                      static_cast<unsigned long long>(c.serial), ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                      ip & 0xFF, static_cast<unsigned>(socket_ntohs(&at)), why);
}

void net_flow_watch_outputs(NetFlowState& state, std::span<const std::unique_ptr<NetConnection>> peers, double now) {
    state.parties.clear();
    for (const auto& c : peers) {
        NetFlowParty& p = state.parties.emplace_back();
        // A closed peer's output goes with it at the end of the pass.
        p.self = c->self;
        p.closed = c->dead;
        p.serial = c->serial;
        if (c->dead) continue;
        p.held = net_output_held(c->out);
        p.behind_ms = net_flow_peer_behind_ms(*c, now);
        p.relieved = p.behind_ms > NET_PEER_BEHIND_MS && net_flow_peer_relieved(*c, now);
        p.senders = c->senders.waiting;
    }
    net_flow_judge(state.parties);
    for (std::size_t i = 0; i < peers.size(); ++i)
        if (const char* why = line_of(state.parties[i].close)) net_flow_close_peer(*peers[i], why);
    for (const auto& c : peers) {
        if (c->dead) continue;
        for (std::size_t k = 0; k < c->senders.waiting.size(); ++k) {
            const NetFlowSenderBytes& e = c->senders.waiting[k];
            if (!net_flow_sender_over(e) || !sender_gone(state.parties, e.serial)) continue;
            try {
                net_flow_senders_excuse(c->senders, e.serial);
            } catch (const std::bad_alloc&) {
                net_flow_close_peer(*c, nullptr);
                break;
            }
        }
    }
}

void net_flow_queue_output(NetConnection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, double now, std::uint64_t payer) {
    if (c.dead) return;
    const std::size_t wire = to.size() * packet->size;
    try {
        net_flow_age_queued(c.age, wire, now);
        const std::size_t memory = net_output_add(c.out, packet, to);
        net_flow_senders_queued(c.senders, {payer, wire, memory}, now);
    } catch (const std::bad_alloc&) {
        net_flow_close_peer(c, nullptr);
        return;
    }
    // Memory is bounded at once; the time, the total and the senders over
    // their limit (read for the rest of this pass at most) per pass.
    const std::size_t held = net_output_held(c.out);
    if (!c.self && held > NET_PEER_OUTPUT_CAP && net_flow_charged(held, c.senders.waiting) > NET_PEER_OUTPUT_CAP)
        net_flow_close_peer(c, kCapLine);
}

// Who waits and who is closed for output, and when: each peer's output keeps
// a queue per sender, drained in turn a window at a time. A sender over its
// share of what a peer reads is held (its connection is read no further)
// until its queue there is back under; a peer is judged by how long the
// oldest byte it has not taken has waited and by its memory (a per-peer cap
// and a total), and is closed only when it read nothing, or is slower than a
// sender its other recipients keep up with. No sender waits for one of its
// recipients longer than NET_HOLD_FOR_OTHERS_MS, and no copy is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "net/netgame_connection.h"
#include "net/netgame_limits.h"
#include "net/netgame_packet.h"

// Why a peer is closed for its own output: `idle` it took less than
// NET_PEER_LEAST_READ in NET_PEER_IDLE_MS, `behind` and `cap` its output
// passed NET_PEER_BEHIND_MS or NET_PEER_OUTPUT_CAP holding copies of a
// sender its other recipients kept up with, `total` it was furthest behind
// when all outputs passed NET_OUTPUT_TOTAL.
enum class NetFlowClose : std::uint8_t { none, idle, behind, cap, total };

struct NetFlowParty;

// One sender's queue in a peer's output as the judgement sees it.
struct NetFlowSender {
    std::uint64_t serial = 0;
    double waited_ms = 0;    // its oldest copy not yet made ahead
    std::size_t owed = 0;    // wire bytes its copies there still owe
    std::size_t held = 0;    // memory its copies keep
    double over_ms = -1;     // how long it has been behind (NetOutputQueue::over_since); below 0 not
    std::uint64_t sent_here = 0;  // what its sender sent this peer lately
    bool released = false;   // no longer held for this peer
    // The judgement: over its share, holding its sender; let past now; held
    // again now, its sender flooding.
    bool over = false;
    bool release = false;
    bool revoke = false;
    bool calm = false;  // at most half its share while its sender was read: behind no longer
    NetFlowParty* from = nullptr;  // its sender among the parties, if there (scratch)
};

// One peer as the judgement sees it, as a reader of its output and as a
// sender into the others'.
struct NetFlowParty {
    std::size_t held = 0;           // memory its output keeps
    std::size_t owed = 0;           // wire bytes its output still owes
    std::size_t within = 0;         // of which in queues within their shares (scratch)
    double waited_ms = 0;           // its oldest byte not taken
    std::uint64_t read_lately = 0;  // what it took over NET_PEER_IDLE_MS
    bool self = false;              // the host's own connection, never closed
    bool closed = false;            // closed already, judged no more
    std::uint64_t serial = 0;
    // As a sender: what it sent lately, and to how many recipients; what it
    // sent each, when known (else `spread` and its queues' `sent_here` are
    // taken as given).
    std::uint64_t sent_lately = 0;
    std::uint32_t spread = 0;
    const NetFlowSent* sent = nullptr;
    std::span<NetFlowSender> senders;  // those with copies waiting
    NetFlowClose close = NetFlowClose::none;
    bool was_held = false;      // held since the last judgement
    bool floods = false;        // let past nowhere (NetConnection::floods), judged anew
    double dry_ms = 0;          // since a read of it last found nothing waiting
    double let_past_ms = 1e300; // since it was last let past for a peer
    // Scratch, as a sender: the peers it is let past in and behind in, and
    // whether it is behind for long in one it is not let past in.
    std::uint32_t let_past_in = 0, behind_in = 0;
    bool long_over = false;
    std::uint32_t over_in = 0;  // the peers' outputs it is over its share in
    bool hold = false;          // over in any: not read
};

// What a sender's queue in a peer's output may owe before it is over its
// share: what that share (of `senders` with copies waiting) moves in
// NET_SHARE_WAIT_MS at what the peer took lately, within NET_SHARE_FLOOR and
// NET_PEER_OUTPUT_HIGH.
std::size_t net_flow_share(std::uint64_t read_lately, std::size_t senders);
// Whether a queue owing `owed` is over its share (as above) in a peer's
// output where the queues within their shares owe `within` in all: past its
// share, or past a turn once those pass NET_PEER_OUTPUT_HIGH, so many
// senders each within a small share still keep the output small.
inline bool net_flow_over_share(std::size_t owed, std::size_t share, std::size_t within) {
    return owed > share || (within > NET_PEER_OUTPUT_HIGH && owed > NET_OUTPUT_TURN);
}

// Who waits and who pays, into each party's `close` and `hold` and its
// senders' `over`, `release` and `revoke`. A queue over its share holds its
// sender. One behind for NET_HOLD_FOR_OTHERS_MS is let past when its
// sender's recipients lately number more than the peers it is behind or
// let past in (the others keep up) and took at least a quarter of what it sent lately; never
// in the host's own output. A sender let past that had messages waiting at
// every read for NET_HOLD_FOR_OTHERS_MS since, and is behind as long in
// another peer's output, floods everyone (the others do not keep up
// either): it is held again everywhere, and let past nowhere until it is
// behind nowhere. A peer past
// NET_PEER_BEHIND_MS is closed when it took less than NET_PEER_LEAST_READ
// over NET_PEER_IDLE_MS (`idle`), or when a queue let past waited that long
// and it owes more than it took over NET_PEER_IDLE_MS (`behind`: it is not
// catching up from a pause); past NET_PEER_OUTPUT_CAP holding a queue let
// past, for the memory (`cap`).
// Else it waits, its senders held. Then, while what the others still hold
// passes NET_OUTPUT_TOTAL, the one furthest behind (the one holding most on a
// tie). Never the host's own connection.
void net_flow_judge(std::span<NetFlowParty> parties);

// What the flow rules decide of the worker's state: the peers a dispatch put
// over the mark, written to at once; whether the host's own output is over
// it, the host being behind; and the judgement's scratch, kept so a pass
// needs no memory.
struct NetFlowState {
    std::vector<NetConnection*> heavy;
    bool self_behind = false;
    std::vector<NetFlowParty> parties;
    std::vector<NetFlowSender> senders;
    std::vector<NetConnection*> view;
};

// Whether the connection's output is over the high-water mark.
inline bool net_flow_over_mark(const NetConnection& c) { return c.pending() > NET_PEER_OUTPUT_HIGH; }
// Writes what the peer's window takes, making at most
// NET_PEER_COPIES_PER_FLUSH bytes of waiting copies, what it took counted
// at `now` (ms). False when the connection broke or its copies
// found no memory.
bool net_flow_flush(NetConnection& c, double now);
// Closes a peer, with one line in the error log naming it and `why`; with
// `why` null (memory ran out) no line, as the line would need memory.
void net_flow_close_peer(NetConnection& c, const char* why);
// Judges every peer at `now` (ms) and carries the judgement out: a peer
// named is closed with its line, each sender's `held` set, a queue's time
// over its share and its release kept. `state` keeps room for every peer;
// its senders' room grows as needed.
void net_flow_watch_outputs(NetFlowState& state, std::span<const std::unique_ptr<NetConnection>> peers, double now);
// Queues a copy of an encoded packet for each recipient in `to`, its `to`
// field set, in the queue of `sender`, whose `held` is set at once when that
// queue is over its share; no memory closes the peer. True when its output
// passed the cap, to be judged at once.
bool net_flow_queue_output(NetConnection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, double now, NetConnection& sender);

// Who waits and who is closed for output, and when: each peer's output keeps
// a queue per sender, drained in turn a window at a time; a peer is judged
// by how long the oldest byte it has not taken has waited and by its memory
// (a per-peer cap and a total), and what it fell behind on is charged to the
// one sender behind there, past its fair share of what the peer read, or to
// the peer itself when it read nothing or more than one sender is behind.
// No sender waits for one of its recipients.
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
// passed NET_PEER_BEHIND_MS or NET_PEER_OUTPUT_CAP with no one sender
// behind, `total` it was furthest behind when all outputs passed
// NET_OUTPUT_TOTAL.
enum class NetFlowClose : std::uint8_t { none, idle, behind, cap, total };
// Why a sender pays for its copies in a peer's output, the one sender behind
// there: the peer's oldest byte waited past NET_PEER_BEHIND_MS (`time`: its
// copies there are dropped and it is closed), or its output passed the cap
// (`cap`: its new copies there are dropped until its queue drains).
enum class NetFlowOver : std::uint8_t { none, time, cap };

// One sender's queue in a peer's output as the judgement sees it.
struct NetFlowSender {
    std::uint64_t serial = 0;
    double waited_ms = 0;  // its oldest copy's wait
    std::size_t held = 0;  // memory its copies keep
    NetFlowOver pays = NetFlowOver::none;
};

// One peer as the judgement sees it.
struct NetFlowParty {
    std::size_t held = 0;           // memory its output keeps
    double waited_ms = 0;           // its oldest byte not taken
    std::uint64_t read_lately = 0;  // what it took over NET_PEER_IDLE_MS
    bool self = false;              // the host's own connection, never closed
    bool closed = false;            // closed already, judged no more
    std::uint64_t serial = 0;
    std::span<NetFlowSender> senders;  // those with copies waiting
    NetFlowClose close = NetFlowClose::none;
};

// Who pays, into each party's `close` and its senders' `pays`. A peer past
// NET_PEER_BEHIND_MS or NET_PEER_OUTPUT_CAP that took less than
// NET_PEER_LEAST_READ over NET_PEER_IDLE_MS is closed (`idle`). Else when
// exactly one sender is behind there (waited past NET_SENDER_BEHIND_MS, or
// holds past NET_SENDER_HEAVY) it pays; else the peer is closed (`behind`,
// or `cap`). Then, while what the others still hold passes
// NET_OUTPUT_TOTAL, the one furthest behind (the one holding most on a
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
// Judges every peer at `now` (ms), or only `only` when given (an output that
// passed its cap), and carries the judgement out: a peer named is closed
// with its line; a sender that pays in time has its copies in that output
// dropped and is closed, with a line naming both, or when it cannot be (the
// host's own connection, or it is gone) a line says its copies were
// dropped; one that pays for the cap has its new copies there dropped, with
// a line, until its queue drains.
// `state` keeps room for every peer; its senders' room grows as needed.
void net_flow_watch_outputs(NetFlowState& state, std::span<const std::unique_ptr<NetConnection>> peers, double now,
                            const NetConnection* only = nullptr);
// Queues a copy of an encoded packet for each recipient in `to`, its `to`
// field set, in the queue of the peer numbered `sender`, unless that queue
// drops new copies; no memory closes the peer. True when its output passed the cap, to be judged at once. A
// sender is never held for it.
bool net_flow_queue_output(NetConnection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, double now, std::uint64_t sender);

// Whose messages wait in a peer's output: each sender's copies not yet
// taken, in wire bytes and in the memory they take, so a full output charges
// the sender that filled it, not the recipient. Kept per run of
// NET_OUTPUT_MARK_MS as the age is, so a peer costs a few entries a second
// per sender, not one per packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "net/netgame_limits.h"

// One sender's copies: `serial` its peer's number, 0 for copies no peer pays
// for; `memory` what the copies take at their size (a broadcast's kept as
// ids takes far less than its wire bytes).
struct NetFlowSenderBytes {
    std::uint64_t serial = 0;
    std::size_t wire = 0;
    std::size_t memory = 0;
    // In `waiting` only: the sender's wire bytes the peer took since its
    // copies began to wait here, without a moment with none waiting.
    std::size_t taken = 0;
};

// `runs` in the order queued, a sender's copies in one run of output merged
// at its first place in it (the newest run is the last `newest` entries,
// begun at `newest_at`); `waiting` the totals, one entry per sender with
// bytes still waiting.
struct NetFlowSenders {
    std::deque<NetFlowSenderBytes> runs;
    std::size_t newest = 0;
    double newest_at = 0;
    std::vector<NetFlowSenderBytes> waiting;
    // Senders excused from this peer's time (net_flow_senders_excuse) while
    // their copies wait, and the credit: their bytes the peer took, which
    // count as that many of the others' taken, never more than wait.
    std::vector<std::uint64_t> excused;
    std::size_t credit = 0;
};

// Whether a sender's copies in one output are its own to pay for: a peer's,
// past NET_SENDER_OUTPUT_LIMIT.
inline bool net_flow_sender_over(const NetFlowSenderBytes& s) {
    return s.serial != 0 && s.memory > NET_SENDER_OUTPUT_LIMIT;
}

// No byte the peer is judged by waits.
inline constexpr std::size_t NET_FLOW_NONE_DUE = static_cast<std::size_t>(-1);

// `sender`'s copies queued at `now` (ms); may throw std::bad_alloc, with
// nothing changed.
void net_flow_senders_queued(NetFlowSenders& s, const NetFlowSenderBytes& sender, double now);
// The peer took `wire` more bytes, oldest first; within a sender's entry
// the memory goes in proportion.
void net_flow_senders_taken(NetFlowSenders& s, std::size_t wire);
// The peer is no longer judged in time by `serial`'s copies waiting here: it
// takes them as before, but is judged as if they were not in its output and
// each of their bytes it took, before and after, were one of the others'.
// Nothing when none of that sender's copies waits. May throw std::bad_alloc,
// with nothing changed.
void net_flow_senders_excuse(NetFlowSenders& s, std::uint64_t serial);
// The first byte the peer is judged by, as an offset in wire bytes from the
// first one it has not taken: past the excused senders' copies and as many
// of the others' as the credit covers; NET_FLOW_NONE_DUE when none waits.
std::size_t net_flow_senders_due(const NetFlowSenders& s);
// As net_flow_senders_due, were the senders over NET_SENDER_OUTPUT_LIMIT
// here excused too; `took` tells whether the peer took any of those
// senders' copies while they waited.
std::size_t net_flow_senders_due_relieved(const NetFlowSenders& s, bool* took);

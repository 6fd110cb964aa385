// A peer's output on the host: a queue of copies per sender, taken in turn a
// few KiB at a time into the bytes written ahead for the peer's window, so an
// honest sender's copies never wait behind a flood and each sender gets a
// fair share of what the peer reads. A queue keeps encoded packets shared by
// their copies and the ids of the players still to get theirs: a broadcast to
// thousands of players on one peer costs two bytes a recipient until its
// copies are made, and no single packet can fill the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "net/netgame_packet.h"

// Copies made ahead of the peer's window: small, as a sender's copies made
// ahead are ones the others' wait behind.
inline constexpr std::size_t NET_OUTPUT_AHEAD = 32u << 10;
// What one sender's queue gives per turn: more than the largest packet, so
// every turn moves at least one.
inline constexpr std::size_t NET_OUTPUT_TURN = 4u << 10;
// The bookkeeping of one waiting run of copies, over its ids and packet.
inline constexpr std::size_t NET_OUTPUT_RUN_OVERHEAD = 64;
// Copies made behind a waiting run gather in chunks of about this much.
inline constexpr std::size_t NET_OUTPUT_MADE_CHUNK = 64u << 10;
// A queue's copies queued within this long share one time mark, so a queue
// keeps a few marks a second, not one per packet.
inline constexpr int NET_OUTPUT_MARK_MS = 50;

// One packet's encoded bytes, shared by every copy of it still to be made;
// bytes[3..4] (`to`) are rewritten in each copy.
struct NetEncodedPacket {
    std::uint8_t bytes[NET_PACKET_BUFFER_SIZE] = {};
    std::size_t size = 0;
};

// The relay's packet being written, shared with the copies that wait on it
// and used again once none does.
struct NetEncodedBuffer {
    std::shared_ptr<const NetEncodedPacket> shared;
    NetEncodedPacket* writable = nullptr;
};

// Copies of one packet still to be made, for `to[next]` on; or, with no
// packet, whole copies already made, from `made[next]` on. A few copies of a
// packet cost less made than waiting as a shared packet, so single answers
// and messages queue as made bytes.
struct NetOutputRun {
    std::shared_ptr<const NetEncodedPacket> packet;
    std::vector<std::uint16_t> to;
    std::vector<std::uint8_t> made;
    std::size_t next = 0;
};

// When bytes were queued: `end` counts the bytes of a ledger up to the end of
// the run of them that began at `at` (ms); made ahead, whose they are.
struct NetOutputMark {
    std::uint64_t end = 0;
    double at = 0;
    std::uint64_t serial = 0;
};

// One sender's copies not yet made ahead, in its order: `serial` its peer's
// number (0: nobody's). Its `marks` cover its bytes from `moved` to `queued`.
struct NetOutputQueue {
    std::uint64_t serial = 0;
    std::deque<NetOutputRun> runs;
    std::size_t owed = 0;  // wire bytes
    std::size_t held = 0;  // memory the runs keep
    std::uint64_t queued = 0;
    std::uint64_t moved = 0;
    std::deque<NetOutputMark> marks;
    // What its turn still lets through; carried over when its next packet
    // did not fit, so a turn is fair in bytes.
    std::size_t allowance = 0;
    // Since when (ms) it has been behind: first over its share, holding its
    // sender, and not down to half of it since; below 0 while it is not.
    double over_since = -1;
    // Its sender is held for it no longer, as its other recipients kept up:
    // its copies wait here until it drains.
    bool released = false;
};

struct NetOutput {
    // Copies made, from `sent` on not yet taken by the peer; `ahead_marks`
    // say when they were queued, over `ahead_made` and `ahead_taken`.
    std::vector<std::uint8_t> ahead;
    std::size_t sent = 0;
    std::uint64_t ahead_made = 0;
    std::uint64_t ahead_taken = 0;
    // Of the bytes taken, those the peer's system still holds unsent: their
    // marks stay, so the wait of a byte counts until it is on the wire.
    std::size_t unsent = 0;
    std::deque<NetOutputMark> ahead_marks;
    // The senders with copies waiting, in turn from `turn`; `turn_begun`
    // once that queue had its turn's allowance.
    std::vector<NetOutputQueue> queues;
    std::size_t turn = 0;
    bool turn_begun = false;
    // Wire bytes of the copies in the queues, and the memory they keep.
    std::size_t runs_owed = 0;
    std::size_t runs_held = 0;
};

// The packet's encoded bytes, ready to share.
std::shared_ptr<NetEncodedPacket> net_encoded_packet(const NetPacket& packet);
// Queues a copy of `packet` for each id in `to`, in order, with its `to`
// field set to that id, behind `sender`'s copies queued before, at `now`
// (ms): made at once while nothing waits and little is ahead, the rest kept
// in the sender's queue. Returns the memory the copies take at their size
// (bookkeeping included, not a buffer's spare room). May throw
// std::bad_alloc, after which the output goes with its peer.
std::size_t net_output_add(NetOutput& out, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, std::uint64_t sender = 0, double now = 0);
// The bytes to write next, made from the queues in turn when none are left
// ahead, whole packets, at most *budget bytes (at least one copy) per call,
// which is lowered by what it makes. Empty when nothing is left, or the
// budget is spent while copies still wait.
std::span<const std::uint8_t> net_output_next(NetOutput& out, std::size_t* budget);
// The peer's system took n of the bytes net_output_next gave, and of all it
// took `unsent` are not yet sent (0 where that is not known).
void net_output_taken(NetOutput& out, std::size_t n, std::size_t unsent = 0);
// Drops the copies of `sender` still in its queue; those made ahead stay,
// counted as queued at `now` (ms), as the peer is judged by the others'
// copies from then on. The wire bytes dropped.
std::size_t net_output_drop(NetOutput& out, std::uint64_t sender, double now);
// The sender's queue, or null when none of its copies waits.
NetOutputQueue* net_output_queue_of(NetOutput& out, std::uint64_t sender);
// When the oldest byte the peer has not taken was queued; `now` when none is.
double net_output_oldest_at(const NetOutput& out, double now);
// When the oldest copy of a queue was queued.
inline double net_output_queue_oldest_at(const NetOutputQueue& q) { return q.marks.front().at; }
// Bytes still to go on the wire, whether made or not.
inline std::size_t net_output_owed(const NetOutput& out) { return out.ahead.size() - out.sent + out.runs_owed; }
// The memory the output keeps for the peer: bytes made and not yet taken,
// plus each waiting run's packet, ids and bookkeeping.
inline std::size_t net_output_held(const NetOutput& out) { return out.ahead.size() - out.sent + out.runs_held; }
// Whether nothing is left to write.
inline bool net_output_empty(const NetOutput& out) { return out.sent == out.ahead.size() && out.queues.empty(); }

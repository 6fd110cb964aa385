// A peer's output on the host: encoded packets written ahead for the peer's
// window, then copies that wait as one shared encoded packet and the ids of
// the players still to get theirs. A broadcast to thousands of players on
// one peer so costs two bytes a recipient until its copies are made, a
// window at a time as the peer reads, and no single packet can fill the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "net/netgame_packet.h"

// Copies made ahead of the peer's window; past this much unwritten output
// the rest of a packet's copies wait as their recipients' ids.
inline constexpr std::size_t NET_OUTPUT_AHEAD = 256u << 10;
// The bookkeeping of one waiting run of copies, over its ids and packet.
inline constexpr std::size_t NET_OUTPUT_RUN_OVERHEAD = 64;
// Copies made behind a waiting run gather in chunks of about this much.
inline constexpr std::size_t NET_OUTPUT_MADE_CHUNK = 64u << 10;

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
// packet, copies already made that wait behind the runs before them, from
// `made[next]` on. A few copies of a packet cost less made than waiting as
// a shared packet, so single answers and messages queue as made bytes.
struct NetOutputRun {
    std::shared_ptr<const NetEncodedPacket> packet;
    std::vector<std::uint16_t> to;
    std::vector<std::uint8_t> made;
    std::size_t next = 0;
};

struct NetOutput {
    // Copies made, from `sent` on not yet taken by the peer.
    std::vector<std::uint8_t> ahead;
    std::size_t sent = 0;
    // Copies not yet made, oldest first; they go out after `ahead`.
    std::deque<NetOutputRun> runs;
    // Wire bytes of the copies in `runs`, and the memory the runs keep.
    std::size_t runs_owed = 0;
    std::size_t runs_held = 0;
};

// The packet's encoded bytes, ready to share.
std::shared_ptr<NetEncodedPacket> net_encoded_packet(const NetPacket& packet);
// Queues a copy of `packet` for each id in `to`, in order, with its `to`
// field set to that id, after everything queued before: made at once while
// little is waiting, the rest kept as ids. Returns the memory the copies
// take at their size (bookkeeping included, not a buffer's spare room), so
// what one sender's copies take can be told apart from what others' do.
std::size_t net_output_add(NetOutput& out, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to);
// The bytes to write next, made from the waiting copies when none are left
// ahead, at most *budget bytes of copies (at least one copy, or a byte of
// copies made already) per call, which is lowered by what it makes. Empty when nothing is left, or the budget is
// spent while copies still wait.
std::span<const std::uint8_t> net_output_next(NetOutput& out, std::size_t* budget);
// The peer took n of the bytes net_output_next gave.
void net_output_taken(NetOutput& out, std::size_t n);
// Bytes still to go on the wire, whether made or not.
inline std::size_t net_output_owed(const NetOutput& out) { return out.ahead.size() - out.sent + out.runs_owed; }
// The memory the output keeps for the peer: bytes made and not yet taken,
// plus each waiting run's packet, ids and bookkeeping.
inline std::size_t net_output_held(const NetOutput& out) { return out.ahead.size() - out.sent + out.runs_held; }
// Whether nothing is left to write.
inline bool net_output_empty(const NetOutput& out) { return out.sent == out.ahead.size() && out.runs.empty(); }

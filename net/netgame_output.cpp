// Copies are made from a sender's queue only in its turn and in whole
// packets, so the peer's stream stays whole and each sender's copies keep
// their order; the ahead bytes carry their copies' queue times, so a peer's
// oldest byte is known wherever it waits.
#include "net/netgame_output.h"

#include <algorithm>
#include <cstring>

namespace {

std::size_t run_held(const NetOutputRun& run) {
    if (!run.packet) return NET_OUTPUT_RUN_OVERHEAD + run.made.capacity();
    return NET_OUTPUT_RUN_OVERHEAD + sizeof(NetEncodedPacket) + run.to.capacity() * sizeof(std::uint16_t);
}

// Drops the bytes the peer has taken once they are at least half of those
// made, so the buffer stays within twice what is ahead.
void compact(NetOutput& out) {
    if (out.sent == 0) return;
    if (out.sent == out.ahead.size()) out.ahead.clear();
    else if (out.sent * 2 >= out.ahead.size())
        out.ahead.erase(out.ahead.begin(), out.ahead.begin() + static_cast<std::ptrdiff_t>(out.sent));
    else return;
    out.sent = 0;
}

// Appends a copy of the packet for each id.
void make(std::vector<std::uint8_t>& into, const NetEncodedPacket& packet, std::span<const std::uint16_t> to) {
    const std::size_t n = packet.size;
    std::size_t at = into.size();
    into.resize(at + to.size() * n);
    for (std::uint16_t id : to) {
        std::uint8_t* copy = into.data() + at;
        std::memcpy(copy, packet.bytes, n);
        copy[3] = static_cast<std::uint8_t>(id & 0xFF);
        copy[4] = static_cast<std::uint8_t>(id >> 8);
        at += n;
    }
}

// `bytes` more of a ledger that counted `before`, queued at `now`: they join
// the newest mark while it is younger than NET_OUTPUT_MARK_MS, so a wait is
// never under-stated. May throw std::bad_alloc before any change.
void mark_queued(std::deque<NetOutputMark>& marks, std::uint64_t before, std::size_t bytes, double now) {
    if (marks.empty() || now - marks.back().at >= NET_OUTPUT_MARK_MS) marks.push_back({before, now});
    marks.back().end = before + bytes;
}

// `bytes` of `serial`'s, queued at `at`, made ahead; they join the newest
// mark while it is the sender's and younger than NET_OUTPUT_MARK_MS.
void mark_ahead(NetOutput& out, std::size_t bytes, double at, std::uint64_t serial) {
    const NetOutputMark* last = out.ahead_marks.empty() ? nullptr : &out.ahead_marks.back();
    if (!last || last->serial != serial || at - last->at >= NET_OUTPUT_MARK_MS || at < last->at)
        out.ahead_marks.push_back({out.ahead_made, at, serial});
    out.ahead_made += bytes;
    out.ahead_marks.back().end = out.ahead_made;
}

// The queue's bytes made ahead carry their marks' times there.
void move_marks(NetOutput& out, NetOutputQueue& q, std::size_t bytes) {
    while (bytes > 0) {
        const NetOutputMark m = q.marks.front();
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, m.end - q.moved));
        mark_ahead(out, part, m.at, q.serial);
        q.moved += part;
        bytes -= part;
        if (q.moved == m.end) q.marks.pop_front();
    }
}

std::size_t made_size_at(const std::vector<std::uint8_t>& made, std::size_t at) {
    return NET_PACKET_HEADER_SIZE + net_packet_header_read(made.data() + at).length;
}

std::size_t next_size(const NetOutputQueue& q) {
    const NetOutputRun& run = q.runs.front();
    return run.packet ? run.packet->size : made_size_at(run.made, run.next);
}

// Makes whole copies from the front of the queue into the bytes ahead, up
// to `allow` bytes (one copy at least when `one`); the bytes made.
std::size_t take_from(NetOutput& out, NetOutputQueue& q, std::size_t allow, bool one) {
    std::size_t moved = 0;
    while (!q.runs.empty()) {
        NetOutputRun& run = q.runs.front();
        const bool first = one && moved == 0;
        std::size_t bytes = 0;
        if (run.packet) {
            const std::size_t n = run.packet->size;
            std::size_t count = (allow > moved ? allow - moved : 0) / n;
            if (count == 0 && first) count = 1;
            count = std::min(count, run.to.size() - run.next);
            if (count == 0) break;
            make(out.ahead, *run.packet, std::span<const std::uint16_t>(run.to).subspan(run.next, count));
            run.next += count;
            bytes = count * n;
        } else {
            // A run that fits whole is taken without looking into it.
            std::size_t end = run.made.size() - run.next + moved <= allow ? run.made.size() : run.next;
            while (end < run.made.size()) {
                const std::size_t n = made_size_at(run.made, end);
                if (moved + (end - run.next) + n > allow && !(first && end == run.next)) break;
                end += n;
            }
            if (end == run.next) break;
            const auto from = run.made.begin();
            out.ahead.insert(out.ahead.end(), from + static_cast<std::ptrdiff_t>(run.next),
                             from + static_cast<std::ptrdiff_t>(end));
            bytes = end - run.next;
            run.next = end;
        }
        moved += bytes;
        q.owed -= bytes;
        out.runs_owed -= bytes;
        move_marks(out, q, bytes);
        if (run.packet ? run.next < run.to.size() : run.next < run.made.size()) break;
        q.held -= run_held(run);
        out.runs_held -= run_held(run);
        q.runs.pop_front();
    }
    return moved;
}

void erase_queue(NetOutput& out, std::size_t i) {
    out.runs_owed -= out.queues[i].owed;
    out.runs_held -= out.queues[i].held;
    out.queues.erase(out.queues.begin() + static_cast<std::ptrdiff_t>(i));
    // The queue in its turn keeps it; the one after a queue that went begins anew.
    if (i < out.turn) {
        --out.turn;
    } else if (i == out.turn) {
        out.turn_begun = false;
    }
    if (out.turn >= out.queues.size()) out.turn = 0;
}

// Makes copies into the (empty) bytes ahead from the queues in turn, each
// turn up to NET_OUTPUT_TURN bytes and the rest of what a turn left over, up
// to the lesser of the budget and NET_OUTPUT_AHEAD, and at least one copy.
void make_from_queues(NetOutput& out, std::size_t* budget) {
    const std::size_t limit = std::min(*budget, NET_OUTPUT_AHEAD);
    std::size_t made = 0;
    while (!out.queues.empty()) {
        NetOutputQueue& q = out.queues[out.turn];
        if (!out.turn_begun) {
            q.allowance += NET_OUTPUT_TURN;
            out.turn_begun = true;
        }
        const std::size_t room = made < limit ? limit - made : 0;
        // A lone queue has no one to share its turn with, and keeps none of
        // it for when another comes.
        const bool lone = out.queues.size() == 1;
        const std::size_t got = take_from(out, q, lone ? room : std::min(q.allowance, room), made == 0);
        made += got;
        q.allowance = lone ? 0 : q.allowance - std::min(got, q.allowance);
        if (q.owed == 0) {
            erase_queue(out, out.turn);
            continue;
        }
        // Stopped by the room left, not by its turn: it goes on next time.
        if (lone || q.allowance >= next_size(q)) break;
        out.turn = out.turn + 1 == out.queues.size() ? 0 : out.turn + 1;
        out.turn_begun = false;
    }
    *budget = made < *budget ? *budget - made : 0;
}

NetOutputQueue& queue_of(NetOutput& out, std::uint64_t sender) {
    for (NetOutputQueue& q : out.queues)
        if (q.serial == sender) return q;
    out.queues.emplace_back().serial = sender;
    return out.queues.back();
}

// Into the sender's queue, its time marked.
std::size_t queue(NetOutput& out, const std::shared_ptr<const NetEncodedPacket>& packet,
                  std::span<const std::uint16_t> to, NetOutputQueue& q, double now) {
    const std::size_t n = packet->size;
    std::size_t memory = 0;
    mark_queued(q.marks, q.queued, to.size() * n, now);
    const bool same_packet = !q.runs.empty() && q.runs.back().packet == packet;
    std::size_t before = 0;
    if (!same_packet && to.size() * n <= sizeof(NetEncodedPacket) + NET_OUTPUT_RUN_OVERHEAD) {
        // Cheaper made now than kept waiting as a shared packet.
        // Made copies gather in chunks that stop growing once they start
        // to drain, so what a run keeps stays within twice what it owes.
        const NetOutputRun* last = q.runs.empty() ? nullptr : &q.runs.back();
        if (!last || last->packet || last->next > 0 || last->made.size() >= NET_OUTPUT_MADE_CHUNK) {
            q.runs.emplace_back();
            q.held += run_held(q.runs.back());
            out.runs_held += run_held(q.runs.back());
            memory += NET_OUTPUT_RUN_OVERHEAD;
        }
        NetOutputRun& run = q.runs.back();
        before = run_held(run);
        make(run.made, *packet, to);
        memory += to.size() * n;
    } else {
        if (!same_packet) {
            q.runs.emplace_back().packet = packet;
            q.held += run_held(q.runs.back());
            out.runs_held += run_held(q.runs.back());
            memory += NET_OUTPUT_RUN_OVERHEAD + sizeof(NetEncodedPacket);
        }
        NetOutputRun& run = q.runs.back();
        before = run_held(run);
        run.to.insert(run.to.end(), to.begin(), to.end());
        memory += to.size() * sizeof(std::uint16_t);
    }
    const std::size_t grown = run_held(q.runs.back()) - before;
    q.held += grown;
    out.runs_held += grown;
    q.owed += to.size() * n;
    q.queued += to.size() * n;
    out.runs_owed += to.size() * n;
    return memory;
}

}  // namespace

std::shared_ptr<NetEncodedPacket> net_encoded_packet(const NetPacket& packet) {
    auto encoded = std::make_shared<NetEncodedPacket>();
    encoded->size = net_packet_encode(packet, encoded->bytes);
    return encoded;
}

std::size_t net_output_add(NetOutput& out, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, std::uint64_t sender, double now) {
    const std::size_t n = packet->size;
    std::size_t memory = 0;
    if (out.queues.empty()) {
        compact(out);
        const std::size_t ahead = out.ahead.size() - out.sent;
        const std::size_t room = ahead < NET_OUTPUT_AHEAD ? (NET_OUTPUT_AHEAD - ahead) / n : 0;
        const std::size_t count = std::min(to.size(), room);
        if (count > 0) {
            make(out.ahead, *packet, to.first(count));
            mark_ahead(out, count * n, now, sender);
            memory += count * n;
            to = to.subspan(count);
        }
    }
    if (to.empty()) return memory;
    return memory + queue(out, packet, to, queue_of(out, sender), now);
}

std::span<const std::uint8_t> net_output_next(NetOutput& out, std::size_t* budget) {
    if (out.sent == out.ahead.size()) {
        out.ahead.clear();
        out.sent = 0;
        if (out.queues.empty() || *budget == 0) return {};
        make_from_queues(out, budget);
    }
    return {out.ahead.data() + out.sent, out.ahead.size() - out.sent};
}

void net_output_taken(NetOutput& out, std::size_t n, std::size_t unsent) {
    out.sent += n;
    out.ahead_taken += n;
    out.unsent = static_cast<std::size_t>(std::min<std::uint64_t>(unsent, out.ahead_taken));
    const std::uint64_t gone = out.ahead_taken - out.unsent;
    while (!out.ahead_marks.empty() && out.ahead_marks.front().end <= gone) out.ahead_marks.pop_front();
}

std::size_t net_output_drop(NetOutput& out, std::uint64_t sender, double now) {
    for (NetOutputMark& m : out.ahead_marks)
        if (m.serial == sender) m.at = now;
    for (std::size_t i = 0; i < out.queues.size(); ++i) {
        if (out.queues[i].serial != sender) continue;
        const std::size_t owed = out.queues[i].owed;
        erase_queue(out, i);
        return owed;
    }
    return 0;
}

NetOutputQueue* net_output_queue_of(NetOutput& out, std::uint64_t sender) {
    for (NetOutputQueue& q : out.queues)
        if (q.serial == sender) return &q;
    return nullptr;
}

double net_output_oldest_at(const NetOutput& out, double now) {
    double oldest = now;
    for (const NetOutputMark& m : out.ahead_marks) oldest = std::min(oldest, m.at);
    for (const NetOutputQueue& q : out.queues) oldest = std::min(oldest, net_output_queue_oldest_at(q));
    return oldest;
}

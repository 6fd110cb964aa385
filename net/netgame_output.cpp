// Copies are made from a run only once everything ahead of them has gone,
// so the peer sees its packets in the order they were queued.
#include "net/netgame_output.h"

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

// Makes copies from the oldest runs into the (empty) bytes ahead, up to the
// lesser of the budget and NET_OUTPUT_AHEAD, and at least one.
void make_from_runs(NetOutput& out, std::size_t* budget) {
    const std::size_t limit = *budget < NET_OUTPUT_AHEAD ? *budget : NET_OUTPUT_AHEAD;
    std::size_t made = 0;
    while (!out.runs.empty()) {
        NetOutputRun& run = out.runs.front();
        if (!run.packet) {
            // Made already: as much as the limit lets through, at least a byte.
            std::size_t take = run.made.size() - run.next;
            const std::size_t room = made < limit ? limit - made : 0;
            if (take > room) take = room;
            if (take == 0) break;
            const auto from = run.made.begin() + static_cast<std::ptrdiff_t>(run.next);
            out.ahead.insert(out.ahead.end(), from, from + static_cast<std::ptrdiff_t>(take));
            run.next += take;
            made += take;
            out.runs_owed -= take;
            if (run.next < run.made.size()) break;
            out.runs_held -= run_held(run);
            out.runs.pop_front();
            continue;
        }
        const std::size_t n = run.packet->size;
        const std::size_t room = made < limit ? (limit - made) / n : 0;
        std::size_t count = run.to.size() - run.next;
        if (count > room) count = made == 0 && room == 0 ? 1 : room;
        make(out.ahead, *run.packet, std::span<const std::uint16_t>(run.to).subspan(run.next, count));
        run.next += count;
        made += count * n;
        out.runs_owed -= count * n;
        if (run.next < run.to.size()) break;
        out.runs_held -= run_held(run);
        out.runs.pop_front();
    }
    *budget = made < *budget ? *budget - made : 0;
}

}  // namespace

std::shared_ptr<NetEncodedPacket> net_encoded_packet(const NetPacket& packet) {
    auto encoded = std::make_shared<NetEncodedPacket>();
    encoded->size = net_packet_encode(packet, encoded->bytes);
    return encoded;
}

std::size_t net_output_add(NetOutput& out, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to) {
    const std::size_t n = packet->size;
    std::size_t memory = 0;
    if (out.runs.empty()) {
        compact(out);
        const std::size_t ahead = out.ahead.size() - out.sent;
        const std::size_t room = ahead < NET_OUTPUT_AHEAD ? (NET_OUTPUT_AHEAD - ahead) / n : 0;
        const std::size_t now = to.size() < room ? to.size() : room;
        make(out.ahead, *packet, to.first(now));
        memory += now * n;
        to = to.subspan(now);
    }
    if (to.empty()) return memory;
    const bool same_packet = !out.runs.empty() && out.runs.back().packet == packet;
    if (!same_packet && to.size() * n <= sizeof(NetEncodedPacket) + NET_OUTPUT_RUN_OVERHEAD) {
        // Cheaper made now than kept waiting as a shared packet.
        // Made copies gather in chunks that stop growing once they start
        // to drain, so what a run keeps stays within twice what it owes.
        const NetOutputRun* last = out.runs.empty() ? nullptr : &out.runs.back();
        if (!last || last->packet || last->next > 0 || last->made.size() >= NET_OUTPUT_MADE_CHUNK) {
            out.runs.emplace_back();
            out.runs_held += run_held(out.runs.back());
            memory += NET_OUTPUT_RUN_OVERHEAD;
        }
        NetOutputRun& run = out.runs.back();
        const std::size_t before = run_held(run);
        make(run.made, *packet, to);
        out.runs_held += run_held(run) - before;
        out.runs_owed += to.size() * n;
        return memory + to.size() * n;
    }
    if (!same_packet) {
        out.runs.emplace_back().packet = packet;
        out.runs_held += run_held(out.runs.back());
        memory += NET_OUTPUT_RUN_OVERHEAD + sizeof(NetEncodedPacket);
    }
    NetOutputRun& run = out.runs.back();
    const std::size_t before = run_held(run);
    run.to.insert(run.to.end(), to.begin(), to.end());
    out.runs_held += run_held(run) - before;
    out.runs_owed += to.size() * n;
    return memory + to.size() * sizeof(std::uint16_t);
}

std::span<const std::uint8_t> net_output_next(NetOutput& out, std::size_t* budget) {
    if (out.sent == out.ahead.size()) {
        out.ahead.clear();
        out.sent = 0;
        if (out.runs.empty() || *budget == 0) return {};
        make_from_runs(out, budget);
    }
    return {out.ahead.data() + out.sent, out.ahead.size() - out.sent};
}

void net_output_taken(NetOutput& out, std::size_t n) { out.sent += n; }

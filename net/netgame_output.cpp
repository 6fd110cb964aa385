// Copies are made from a run only once everything ahead of them has gone,
// so the peer sees its packets in the order they were queued.
#include "net/netgame_output.h"

namespace {

void put_to(std::uint8_t* copy, std::uint16_t to) {
    copy[3] = static_cast<std::uint8_t>(to & 0xFF);
    copy[4] = static_cast<std::uint8_t>(to >> 8);
}

std::size_t run_held(const NetOutputRun& run) {
    return NET_OUTPUT_RUN_OVERHEAD + sizeof(NetEncodedPacket) + run.to.capacity() * sizeof(std::uint16_t);
}

// Appends one copy to the bytes ahead, dropping what the peer has taken
// once that is at least half of them.
void append_copy(NetOutput& out, const NetEncodedPacket& packet, std::uint16_t to) {
    if (out.sent == out.ahead.size()) {
        out.ahead.clear();
        out.sent = 0;
    } else if (out.sent * 2 >= out.ahead.size()) {
        out.ahead.erase(out.ahead.begin(), out.ahead.begin() + static_cast<std::ptrdiff_t>(out.sent));
        out.sent = 0;
    }
    const std::size_t at = out.ahead.size();
    out.ahead.insert(out.ahead.end(), packet.bytes, packet.bytes + packet.size);
    put_to(out.ahead.data() + at, to);
}

// Makes copies from the oldest runs into the (empty) bytes ahead, up to the
// lesser of the budget and NET_OUTPUT_AHEAD, and at least one.
void make_copies(NetOutput& out, std::size_t* budget) {
    const std::size_t limit = *budget < NET_OUTPUT_AHEAD ? *budget : NET_OUTPUT_AHEAD;
    std::size_t made = 0;
    while (!out.runs.empty()) {
        NetOutputRun& run = out.runs.front();
        const std::size_t n = run.packet->size;
        while (run.next < run.to.size() && (made == 0 || made + n <= limit)) {
            append_copy(out, *run.packet, run.to[run.next++]);
            made += n;
            out.runs_owed -= n;
        }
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

void net_output_add(NetOutput& out, const std::shared_ptr<const NetEncodedPacket>& packet, std::uint16_t to) {
    const std::size_t n = packet->size;
    if (out.runs.empty() && out.ahead.size() - out.sent + n <= NET_OUTPUT_AHEAD) {
        append_copy(out, *packet, to);
        return;
    }
    if (out.runs.empty() || out.runs.back().packet != packet) {
        out.runs.emplace_back().packet = packet;
        out.runs_held += run_held(out.runs.back());
    }
    NetOutputRun& run = out.runs.back();
    const std::size_t before = run_held(run);
    run.to.push_back(to);
    out.runs_held += run_held(run) - before;
    out.runs_owed += n;
}

std::span<const std::uint8_t> net_output_next(NetOutput& out, std::size_t* budget) {
    if (out.sent == out.ahead.size()) {
        out.ahead.clear();
        out.sent = 0;
        if (out.runs.empty() || *budget == 0) return {};
        make_copies(out, budget);
    }
    return {out.ahead.data() + out.sent, out.ahead.size() - out.sent};
}

void net_output_taken(NetOutput& out, std::size_t n) { out.sent += n; }

std::size_t net_output_owed(const NetOutput& out) { return out.ahead.size() - out.sent + out.runs_owed; }

std::size_t net_output_held(const NetOutput& out) { return out.ahead.size() - out.sent + out.runs_held; }

bool net_output_empty(const NetOutput& out) { return out.sent == out.ahead.size() && out.runs.empty(); }

// What a peer took of its output lately: a running count sampled a few times
// a second, so a peer that reads nothing to speak of is told from one that
// reads slowly, whatever the system's buffers took for it once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "net/netgame_limits.h"

struct NetFlowReads {
    struct Sample {
        std::uint64_t taken = 0;
        double at = 0;
    };
    std::uint64_t taken = 0;
    // A ring of samples, the newest at `newest`; one more than the window
    // holds, so the oldest is always at least the window old once full.
    std::array<Sample, NET_PEER_IDLE_MS / NET_PEER_READ_SAMPLE_MS + 2> samples{};
    std::size_t newest = 0;
    bool started = false;
};

// The peer took `bytes` more at `now` (ms).
void net_flow_reads_taken(NetFlowReads& r, std::size_t bytes, double now);
// What it took over the last NET_PEER_IDLE_MS at `now`, and up to a sample
// more; since its first sample while it is younger than that.
std::uint64_t net_flow_reads_lately(NetFlowReads& r, double now);

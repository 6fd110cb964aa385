// How far behind a peer is in time: how long the oldest byte of its output
// it has not taken has waited. Kept as marks over runs of output, so a slow
// reader is judged whatever it trickles meanwhile, not by a mark it may dip
// under now and then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// When runs of a peer's output were queued: `end` counts every byte queued
// for it up to the end of the run, `at` is when the run's first byte came.
struct NetFlowMark {
    std::uint64_t end = 0;
    double at = 0;
};

// Bytes queued for a peer and taken by it since it came, and the marks of
// what it has not taken yet.
struct NetFlowAge {
    std::uint64_t queued = 0;
    std::uint64_t taken = 0;
    std::deque<NetFlowMark> marks;
};

// `bytes` more queued at `now` (ms); may throw std::bad_alloc before any change.
void net_flow_age_queued(NetFlowAge& a, std::size_t bytes, double now);
// The peer took `bytes` more.
void net_flow_age_taken(NetFlowAge& a, std::size_t bytes);
// How long the byte `offset` bytes past the oldest not taken has waited at
// `now` (offset 0: the oldest); 0 when no such byte waits.
double net_flow_waited_ms(const NetFlowAge& a, std::uint64_t offset, double now);

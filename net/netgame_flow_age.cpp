// Runs queued within NET_OUTPUT_MARK_MS share a mark stamped with their first
// byte's time, so the wait is never under-stated and a peer keeps a few marks
// a second whatever its packets' sizes.
#include "net/netgame_flow_age.h"

#include "net/netgame_limits.h"

void net_flow_age_queued(NetFlowAge& a, std::size_t bytes, double now) {
    if (bytes == 0) return;
    if (a.marks.empty() || now - a.marks.back().at >= NET_OUTPUT_MARK_MS) a.marks.push_back({a.queued, now});
    a.queued += bytes;
    a.marks.back().end = a.queued;
}

void net_flow_age_taken(NetFlowAge& a, std::size_t bytes) {
    a.taken += bytes;
    while (!a.marks.empty() && a.marks.front().end <= a.taken) a.marks.pop_front();
}

double net_flow_waited_ms(const NetFlowAge& a, std::uint64_t offset, double now) {
    const std::uint64_t at = a.taken + offset;
    for (const NetFlowMark& m : a.marks)
        if (m.end > at) return now > m.at ? now - m.at : 0;
    return 0;
}

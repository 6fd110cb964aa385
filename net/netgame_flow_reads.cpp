// A sample is taken at most every NET_PEER_READ_SAMPLE_MS, when the count is
// asked for or grows, so the window is never shorter than NET_PEER_IDLE_MS
// and at most a sample longer.
#include "net/netgame_flow_reads.h"

namespace {

void sample(NetFlowReads& r, double now) {
    if (!r.started) {
        for (auto& s : r.samples) s = {r.taken, now};
        r.started = true;
        return;
    }
    if (now - r.samples[r.newest].at < NET_PEER_READ_SAMPLE_MS) return;
    r.newest = (r.newest + 1) % r.samples.size();
    r.samples[r.newest] = {r.taken, now};
}

}  // namespace

void net_flow_reads_taken(NetFlowReads& r, std::size_t bytes, double now) {
    sample(r, now);
    r.taken += bytes;
}

std::uint64_t net_flow_reads_lately(NetFlowReads& r, double now) {
    sample(r, now);
    // The newest sample at least the window old.
    std::uint64_t from = r.samples[(r.newest + 1) % r.samples.size()].taken;
    for (std::size_t k = 1; k < r.samples.size(); ++k) {
        const NetFlowReads::Sample& s = r.samples[(r.newest + r.samples.size() - k) % r.samples.size()];
        if (now - s.at >= NET_PEER_IDLE_MS) {
            from = s.taken;
            break;
        }
    }
    return r.taken - from;
}

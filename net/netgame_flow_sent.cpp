// The window moves by bytes, not by time, so it always covers what the
// sender sent last however long ago that was.
#include "net/netgame_flow_sent.h"

void net_flow_sent_add(NetFlowSent& s, std::uint64_t serial, std::size_t bytes) {
    s.to[net_flow_sent_slot(serial)] += bytes;
    s.total += bytes;
    if (s.total - s.total_newer < NET_SENT_WINDOW) return;
    s.older = s.newer;
    s.total_older = s.total_newer;
    s.newer = s.to;
    s.total_newer = s.total;
}

std::uint32_t net_flow_sent_recipients(const NetFlowSent& s) {
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < NetFlowSent::kRecipients; ++i) count += s.to[i] != s.older[i];
    return count;
}

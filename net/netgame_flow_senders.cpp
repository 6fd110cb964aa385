// Within a run a sender's copies count as taken at its first place in the
// run, so a count is off by at most one run of the others' copies, and only
// while that run is the oldest.
#include "net/netgame_flow_senders.h"

#include <iterator>
#include <new>
#include <span>

#include "net/netgame_limits.h"

namespace {

NetFlowSenderBytes* total_of(NetFlowSenders& s, std::uint64_t serial) {
    for (NetFlowSenderBytes& t : s.waiting)
        if (t.serial == serial) return &t;
    return nullptr;
}

bool listed(std::span<const std::uint64_t> serials, std::uint64_t serial) {
    for (std::uint64_t e : serials)
        if (e == serial) return true;
    return false;
}

bool is_excused(const NetFlowSenders& s, std::uint64_t serial) { return listed(s.excused, serial); }

// The first byte judged, past the copies of the excused and of `also`, and
// past `credit` bytes of the others'.
std::size_t due_past(const NetFlowSenders& s, std::span<const std::uint64_t> also, std::size_t credit) {
    if (s.runs.empty()) return NET_FLOW_NONE_DUE;
    if (s.excused.empty() && also.empty() && credit == 0) return 0;
    std::size_t offset = 0;
    for (const NetFlowSenderBytes& e : s.runs) {
        if (!is_excused(s, e.serial) && !listed(also, e.serial)) {
            if (e.wire > credit) return offset + credit;
            credit -= e.wire;
        }
        offset += e.wire;
    }
    return NET_FLOW_NONE_DUE;
}

// Credit stands for the others' bytes the peer would have taken instead;
// past what of theirs waits it would let a peer that stops reading bank
// time against messages still to come.
void limit_credit(NetFlowSenders& s) {
    if (s.credit == 0) return;
    std::size_t others = 0;
    for (const NetFlowSenderBytes& t : s.waiting)
        if (!is_excused(s, t.serial)) others += t.wire;
    if (s.credit > others) s.credit = others;
}

}  // namespace

void net_flow_senders_queued(NetFlowSenders& s, const NetFlowSenderBytes& sender, double now) {
    if (sender.wire == 0) return;
    const bool fresh = s.runs.empty() || now - s.newest_at >= NET_OUTPUT_MARK_MS;
    const std::size_t newest = fresh ? 0 : s.newest;
    NetFlowSenderBytes* entry = nullptr;
    for (std::size_t i = s.runs.size() - newest; i < s.runs.size(); ++i)
        if (s.runs[i].serial == sender.serial) entry = &s.runs[i];
    NetFlowSenderBytes* total = total_of(s, sender.serial);
    if (!total) {
        s.waiting.push_back({sender.serial, 0, 0});
        total = &s.waiting.back();
    }
    if (!entry) {
        try {
            s.runs.push_back({sender.serial, 0, 0});
        } catch (const std::bad_alloc&) {
            if (total->wire == 0) s.waiting.pop_back();
            throw;
        }
        entry = &s.runs.back();
    }
    if (fresh) s.newest_at = now;
    s.newest = newest + (entry->wire == 0 ? 1 : 0);
    for (NetFlowSenderBytes* e : {entry, total}) {
        e->wire += sender.wire;
        e->memory += sender.memory;
    }
}

void net_flow_senders_taken(NetFlowSenders& s, std::size_t wire) {
    while (wire > 0 && !s.runs.empty()) {
        NetFlowSenderBytes& front = s.runs.front();
        const std::size_t part = wire < front.wire ? wire : front.wire;
        const std::size_t left = front.wire - part;
        const std::size_t memory =
            front.memory - static_cast<std::size_t>(static_cast<double>(front.memory) * static_cast<double>(left) /
                                                    static_cast<double>(front.wire));
        wire -= part;
        NetFlowSenderBytes* total = total_of(s, front.serial);
        for (NetFlowSenderBytes* e : {&front, total}) {
            e->wire -= part;
            e->memory -= memory;
        }
        total->taken += part;
        if (is_excused(s, front.serial)) s.credit += part;
        if (total->wire == 0) {
            for (std::uint64_t& e : s.excused)
                if (e == total->serial) {
                    e = s.excused.back();
                    s.excused.pop_back();
                    break;
                }
            *total = s.waiting.back();
            s.waiting.pop_back();
        }
        if (front.wire > 0) break;
        s.runs.pop_front();
        if (s.newest > s.runs.size()) s.newest = s.runs.size();
    }
    limit_credit(s);
}

void net_flow_senders_excuse(NetFlowSenders& s, std::uint64_t serial) {
    const NetFlowSenderBytes* total = total_of(s, serial);
    if (!total || is_excused(s, serial)) return;
    s.excused.push_back(serial);
    s.credit += total->taken;
    limit_credit(s);
}

std::size_t net_flow_senders_due(const NetFlowSenders& s) { return due_past(s, {}, s.credit); }

std::size_t net_flow_senders_due_relieved(const NetFlowSenders& s, bool* took) {
    // Few senders are over their limit in one output at once; past this
    // many the rest are judged as they are.
    std::uint64_t over[8];
    std::size_t count = 0, credit = s.credit;
    *took = false;
    for (const NetFlowSenderBytes& t : s.waiting) {
        if (is_excused(s, t.serial) || !net_flow_sender_over(t) || count == std::size(over)) continue;
        over[count++] = t.serial;
        credit += t.taken;
        *took = *took || t.taken > 0;
    }
    return due_past(s, {over, count}, credit);
}

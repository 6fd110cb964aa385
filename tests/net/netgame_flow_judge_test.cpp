// Who is closed for output, as pure rules: how far behind a peer is in time
// and whose messages wait in its output (against byte-exact references over
// seeded runs of queues and reads), and the judgement over a table of
// parties and over seeded mixes of them, each checked against its promises:
// the host's own connection is never closed, a peer behind its bound is
// unless it kept reading and is behind only for senders over their limit
// (who pay), an output past its cap is paid for by the senders over their
// limit in it and by the peer for the rest, and past the total only the parties furthest
// behind pay, no more of them than needed.
#include "net/netgame_flow.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kMiB = 1u << 20;
constexpr double kBound = NET_PEER_BEHIND_MS;

// The i-th party's serial is i + 1; `senders` name parties by it.
struct Party {
    std::size_t held;
    double behind;
    bool self;
    std::vector<NetFlowSenderBytes> senders = {};
    bool closed = false;
    bool relieved = false;
};

// A sender's copies taking `memory`, as many wire bytes as made copies;
// serial 0 for copies no peer pays for.
NetFlowSenderBytes by(std::uint64_t serial, std::size_t memory) { return {serial, memory, memory}; }

std::vector<NetFlowParty> parties_of(const std::vector<Party>& list) {
    std::vector<NetFlowParty> out;
    for (const Party& p : list) {
        NetFlowParty& q = out.emplace_back();
        q.held = p.held;
        q.behind_ms = p.behind;
        q.self = p.self;
        q.closed = p.closed;
        q.relieved = p.relieved;
        q.serial = out.size();
        q.senders = p.senders;
    }
    return out;
}

}  // namespace

TEST(NetgameFlowAge, TheOldestByteNotTakenIsWhatCounts) {
    NetFlowAge a;
    EXPECT_EQ(net_flow_waited_ms(a, 0, 1000), 0);
    net_flow_age_queued(a, 1000, 0);
    net_flow_age_queued(a, 1000, 2 * NET_OUTPUT_MARK_MS);
    EXPECT_EQ(net_flow_waited_ms(a, 0, 1000), 1000);
    // A trickle that leaves the first run's last byte waits as long.
    net_flow_age_taken(a, 999);
    EXPECT_EQ(net_flow_waited_ms(a, 0, 3000), 3000);
    net_flow_age_taken(a, 1);
    EXPECT_EQ(net_flow_waited_ms(a, 0, 3000), 3000 - 2 * NET_OUTPUT_MARK_MS);
    net_flow_age_taken(a, 1000);
    EXPECT_EQ(net_flow_waited_ms(a, 0, 3000), 0);
    EXPECT_TRUE(a.marks.empty());
}

TEST(NetgameFlowAge, NeverUnderstatesTheWaitAndOverstatesItByLessThanAMark) {
    // Seeded runs of queues and reads against a reference that keeps the
    // time of every run of bytes.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        NetFlowAge a;
        struct Run {
            std::size_t bytes;
            double at;
        };
        std::deque<Run> exact;
        double now = 0;
        std::size_t owed = 0;
        std::size_t most_marks = 0;
        for (int step = 0; step < 2000; ++step) {
            now += std::uniform_int_distribution<int>(0, 40)(rng);
            if (rng() % 2) {
                const std::size_t bytes = std::uniform_int_distribution<std::size_t>(1, 5000)(rng);
                net_flow_age_queued(a, bytes, now);
                exact.push_back({bytes, now});
                owed += bytes;
            } else if (owed > 0) {
                std::size_t take = std::uniform_int_distribution<std::size_t>(1, owed)(rng);
                net_flow_age_taken(a, take);
                owed -= take;
                while (take > 0) {
                    const std::size_t part = take < exact.front().bytes ? take : exact.front().bytes;
                    exact.front().bytes -= part;
                    take -= part;
                    if (exact.front().bytes == 0) exact.pop_front();
                }
            }
            const double truth = exact.empty() ? 0 : now - exact.front().at;
            const double judged = net_flow_waited_ms(a, 0, now);
            ASSERT_GE(judged, truth) << "seed " << seed << " step " << step;
            ASSERT_LT(judged, truth + NET_OUTPUT_MARK_MS + 1) << "seed " << seed << " step " << step;
            most_marks = std::max(most_marks, a.marks.size());
        }
        // A mark per NET_OUTPUT_MARK_MS of what waits, not one per packet.
        EXPECT_LE(most_marks, static_cast<std::size_t>(now / NET_OUTPUT_MARK_MS) + 2) << seed;
    }
}

TEST(NetgameFlowSenders, CountsEachSendersCopiesWithinOneRunOfTheExactOrder) {
    // Seeded queues of made copies (their memory their wire bytes) and of
    // broadcasts kept as ids (far less) from a few senders, and reads,
    // against a reference that keeps every queue in order: the wire bytes
    // add up to what waits, each sender's count is off by no more than the
    // run of output being read, and a sender costs an entry per run, not
    // per packet.
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        NetFlowSenders s;
        struct Queued {
            std::uint64_t serial;
            std::size_t wire, memory, run;
        };
        std::deque<Queued> exact;
        std::map<std::size_t, std::size_t> run_wire, run_memory;  // run -> what was queued in it
        std::size_t run = 0, owed = 0, queues = 0;
        double now = 0, run_at = -1e9;
        for (int step = 0; step < 3000; ++step) {
            now += std::uniform_int_distribution<int>(0, 20)(rng);
            if (rng() % 3 != 0) {
                const std::uint64_t serial = 1 + rng() % 5;
                const std::size_t wire = std::uniform_int_distribution<std::size_t>(1, 30000)(rng);
                const std::size_t memory = rng() % 4 == 0 ? wire / 500 + 1 : wire;
                if (exact.empty() || now - run_at >= NET_OUTPUT_MARK_MS) ++run, run_at = now;
                net_flow_senders_queued(s, {serial, wire, memory}, now);
                exact.push_back({serial, wire, memory, run});
                run_wire[run] += wire;
                run_memory[run] += memory;
                owed += wire;
                ++queues;
            } else if (owed > 0) {
                std::size_t take = std::uniform_int_distribution<std::size_t>(1, owed)(rng);
                net_flow_senders_taken(s, take);
                owed -= take;
                while (take > 0) {
                    Queued& q = exact.front();
                    const std::size_t part = std::min(take, q.wire);
                    q.memory = static_cast<std::size_t>(static_cast<double>(q.memory) * (q.wire - part) / q.wire);
                    q.wire -= part;
                    take -= part;
                    if (q.wire == 0) exact.pop_front();
                }
            }
            std::map<std::uint64_t, Queued> truth;
            for (const Queued& q : exact) truth[q.serial].wire += q.wire, truth[q.serial].memory += q.memory;
            const std::size_t front = exact.empty() ? run + 1 : exact.front().run;
            std::size_t counted = 0;
            for (const NetFlowSenderBytes& e : s.waiting) {
                ASSERT_GT(e.wire, 0u);
                counted += e.wire;
            }
            ASSERT_EQ(counted, owed) << step;
            // Rounding in proportion costs a byte per queue at most.
            const std::size_t slack_wire = run_wire[front], slack_memory = run_memory[front] + exact.size();
            for (std::uint64_t serial = 1; serial <= 5; ++serial) {
                std::size_t wire = 0, memory = 0;
                for (const NetFlowSenderBytes& e : s.waiting)
                    if (e.serial == serial) wire = e.wire, memory = e.memory;
                const Queued& want = truth[serial];
                ASSERT_LE(wire, want.wire + slack_wire) << step << " sender " << serial;
                ASSERT_LE(want.wire, wire + slack_wire) << step << " sender " << serial;
                ASSERT_LE(memory, want.memory + slack_memory) << step << " sender " << serial;
                ASSERT_LE(want.memory, memory + slack_memory) << step << " sender " << serial;
            }
            ASSERT_LE(s.runs.size(), 5 * (run + 1 - front) + 5) << step;
        }
        EXPECT_LT(s.runs.size() * 4, queues);
    }
}

TEST(NetgameFlowJudge, WhoIsClosed) {
    using C = NetFlowClose;
    struct Case {
        const char* what;
        std::vector<Party> parties;
        std::vector<C> closed;
    };
    const std::size_t cap = NET_PEER_OUTPUT_CAP, total = NET_OUTPUT_TOTAL, limit = NET_SENDER_OUTPUT_LIMIT;
    const Case cases[] = {
        {"a burst within the cap, taken within the bound", {{12 * kMiB, kBound - 1, false}}, {C::none}},
        {"behind past the bound, holding little", {{1000, kBound + 1, false}, {kMiB, 10, false}}, {C::behind, C::none}},
        {"past its cap though fresh", {{cap + 1, 0, false}}, {C::cap}},
        {"the host's own connection, behind and past its cap", {{cap + 1, kBound * 2, true}}, {C::none}},
        {"the total: the furthest behind pays, not the biggest",
         {{15 * kMiB, 100, false},
          {15 * kMiB, 200, false},
          {15 * kMiB, 4000, false},
          {15 * kMiB, 300, false},
          {5 * kMiB, 10, false}},
         {C::none, C::none, C::total, C::none, C::none}},
        {"the total: as many as needed, furthest behind first",
         {{16 * kMiB, 100, false},
          {16 * kMiB, 3000, false},
          {16 * kMiB, 2000, false},
          {16 * kMiB, 1000, false},
          {16 * kMiB, 4000, false}},
         {C::none, C::none, C::none, C::none, C::total}},
        {"exactly the total, each at its cap: nobody",
         {{cap, 4000, false}, {cap, 10, false}, {cap, 10, false}, {total - 3 * cap, 10, false}},
         {C::none, C::none, C::none, C::none}},
        {"the total with the host's own output in it: never the host",
         {{total, 4000, true}, {kMiB, 10, false}},
         {C::none, C::total}},
        {"the total: a tie in time, the one holding most",
         {{10 * kMiB, 500, false},
          {14 * kMiB, 500, false},
          {14 * kMiB, 400, false},
          {14 * kMiB, 0, false},
          {14 * kMiB, 0, false}},
         {C::none, C::total, C::none, C::none, C::none}},
        {"one sender over its limit fills an output past the cap: the sender, not the peer",
         {{cap + 1, 10, false, {by(2, 7 * kMiB), by(3, kMiB)}}, {1000, 10, false}, {0, 0, false}},
         {C::none, C::flood, C::none}},
        {"several senders each within their limit: the peer",
         {{cap + 1, 10, false, {by(2, limit), by(3, limit), by(4, 4 * kMiB)}},
          {0, 0, false},
          {0, 0, false},
          {0, 0, false}},
         {C::cap, C::none, C::none, C::none}},
        {"a broadcast kept as ids, far over the limit in wire bytes, within it in memory: the peer",
         {{cap + 1, 10, false, {{2, 40 * kMiB, kMiB}}}, {0, 0, false}},
         {C::cap, C::none}},
        {"copies no peer pays for (broadcasts, the host's own players) over the limit: the peer",
         {{cap + 1, 10, false, {by(0, 12 * kMiB)}}, {kMiB, 10, true}},
         {C::cap, C::none}},
        {"a sender over its limit, closed already: the peer kept, no second close",
         {{cap + 1, 10, false, {by(2, 12 * kMiB)}}, {0, 0, false, {}, true}},
         {C::none, C::none}},
        {"a sender over its limit that has left: the peer kept",
         {{cap + 1, 10, false, {by(99, 12 * kMiB)}}},
         {C::none}},
        {"a sender over its limit closed behind keeps that reason, the peer kept",
         {{cap + 1, 10, false, {by(2, 12 * kMiB)}}, {1000, kBound + 1, false}},
         {C::none, C::behind}},
        {"over its limit in an output within the cap: nobody",
         {{cap, 10, false, {by(2, 12 * kMiB)}}, {0, 0, false}},
         {C::none, C::none}},
        {"the peer pays for what the others left past the cap beside a flooder",
         {{cap + 8 * kMiB, 10, false, {by(2, 7 * kMiB), by(3, 5 * kMiB)}}, {0, 0, false}, {0, 0, false}},
         {C::cap, C::flood, C::none}},
        {"behind only for a sender over its limit, having read some of it: the sender, not the peer",
         {{1000, kBound + 1, false, {by(2, 7 * kMiB)}, false, true}, {0, 0, false}},
         {C::none, C::flood}},
        {"behind with a sender over its limit, having read none of it or behind for the others too: the peer",
         {{1000, kBound + 1, false, {by(2, 7 * kMiB)}}, {0, 0, false}},
         {C::behind, C::none}},
        {"behind, relieved, the sender within its limit: the peer",
         {{1000, kBound + 1, false, {by(2, limit)}, false, true}, {0, 0, false}},
         {C::behind, C::none}},
        {"behind, relieved, the sender over its limit closed already: the peer",
         {{1000, kBound + 1, false, {by(2, 7 * kMiB)}, false, true}, {0, 0, false, {}, true}},
         {C::behind, C::none}},
        {"one closed behind makes room under the total",
         {{15 * kMiB, kBound + 1, false},
          {15 * kMiB, 100, false},
          {15 * kMiB, 200, false},
          {15 * kMiB, 300, false},
          {15 * kMiB, 10, false}},
         {C::behind, C::none, C::none, C::none, C::none}},
    };
    for (const Case& k : cases) {
        std::vector<NetFlowParty> parties = parties_of(k.parties);
        net_flow_judge(parties);
        for (std::size_t i = 0; i < parties.size(); ++i)
            EXPECT_EQ(static_cast<int>(parties[i].close), static_cast<int>(k.closed[i])) << k.what << " #" << i;
    }
}

TEST(NetgameFlowJudge, SeededMixesKeepEveryPromise) {
    int closed_for_total = 0, closed_for_flood = 0, kept_beside_flood = 0, cap_beside_nobodys = 0;
    for (unsigned seed = 1; seed <= 5000; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int n = std::uniform_int_distribution<int>(1, 24)(rng);
        const bool host = rng() % 3 == 0;  // party 1 (serial 1) is the host's own
        std::vector<Party> list;
        for (int i = 0; i < n; ++i) {
            // Mostly honest: within the bound and a burst's size; some
            // behind, some past the cap, some closed already.
            const bool lagging = rng() % 8 == 0, huge = rng() % 10 == 0, closed = i > 0 && rng() % 12 == 0;
            const std::size_t held =
                closed ? 0
                : huge ? NET_PEER_OUTPUT_CAP + std::uniform_int_distribution<std::size_t>(1, 12 * kMiB)(rng)
                       : std::uniform_int_distribution<std::size_t>(0, 12 * kMiB)(rng);
            const double behind = held == 0 ? 0
                                  : lagging ? kBound + std::uniform_int_distribution<int>(1, 5000)(rng)
                                            : std::uniform_int_distribution<int>(0, NET_PEER_BEHIND_MS)(rng);
            // Whose copies it holds: parties of the mix, one that has left,
            // or nobody's to pay (the host's own players, broadcasts); a few
            // over their limit, most near it.
            std::vector<NetFlowSenderBytes> senders;
            const int count = held == 0 ? 0 : std::uniform_int_distribution<int>(0, 4)(rng);
            for (int k = 0; k < count; ++k) {
                const std::uint64_t serial =
                    rng() % 8 == 0 ? 1000 : rng() % 6 == 0 ? 0 : 1 + rng() % static_cast<unsigned>(n);
                bool dup = false;
                for (const NetFlowSenderBytes& e : senders) dup |= e.serial == serial;
                if (dup) continue;
                const std::size_t bytes = std::uniform_int_distribution<std::size_t>(1, 12 * kMiB)(rng);
                senders.push_back(by(serial, bytes));
            }
            list.push_back({held, behind, host && i == 0, senders, closed, behind > kBound && rng() % 2 == 0});
        }
        std::vector<NetFlowParty> parties = parties_of(list);
        net_flow_judge(parties);
        // Who must pay for a flood: every open sender other than the host
        // over its limit in an open output over the cap, or behind the bound
        // and relieved were such senders excused. Such a relieved output
        // with one of them open is not closed for being behind.
        std::vector<bool> flooded(parties.size(), false), spared(parties.size(), false);
        for (std::size_t i = 0; i < parties.size(); ++i) {
            const NetFlowParty& p = parties[i];
            const bool behind_relieved = p.behind_ms > kBound && p.relieved;
            if (p.self || p.closed || (p.held <= NET_PEER_OUTPUT_CAP && !behind_relieved)) continue;
            bool open_flooder = false;
            for (const NetFlowSenderBytes& e : p.senders)
                if (e.serial != 0 && e.memory > NET_SENDER_OUTPUT_LIMIT && e.serial <= parties.size() &&
                    !parties[e.serial - 1].self && !parties[e.serial - 1].closed)
                    open_flooder = true;
            if (behind_relieved && !open_flooder) continue;
            spared[i] = behind_relieved;
            for (const NetFlowSenderBytes& e : p.senders)
                if (e.serial != 0 && e.memory > NET_SENDER_OUTPUT_LIMIT && e.serial <= parties.size() &&
                    !parties[e.serial - 1].self)
                    flooded[e.serial - 1] = true;
        }
        std::size_t kept = 0, kept_before_last = 0;
        double least_closed = 1e18;
        const NetFlowParty* last = nullptr;
        for (std::size_t i = 0; i < parties.size(); ++i) {
            const NetFlowParty& p = parties[i];
            if (p.self || p.closed) {
                ASSERT_EQ(p.close, NetFlowClose::none) << i;
            }
            if (p.self || p.closed) continue;
            if (p.behind_ms > kBound) {
                ASSERT_EQ(p.close == NetFlowClose::behind, !spared[i]) << i;
            }
            // A flooder pays, whatever else it is closed for.
            if (flooded[i]) {
                ASSERT_NE(p.close, NetFlowClose::none) << i;
            }
            // Closed for a flood only as a flooder (once: one closed for
            // its own output first keeps that reason).
            if (p.close == NetFlowClose::flood) {
                ASSERT_TRUE(flooded[i]) << i;
            }
            // A peer over its cap pays for what senders within their limit
            // and the host left, and only for that: with no sender over its
            // limit all of it; with one, the sender is closed (just above)
            // and the peer kept while the rest is within the cap.
            std::size_t rest = p.held, over = 0;
            bool nobodys_over = false;
            for (const NetFlowSenderBytes& e : p.senders) {
                if (e.memory <= NET_SENDER_OUTPUT_LIMIT) continue;
                if (e.serial == 0) nobodys_over = true;
                else rest -= std::min(rest, e.memory), ++over;
            }
            if (p.behind_ms <= kBound && !flooded[i] && p.held > NET_PEER_OUTPUT_CAP) {
                ASSERT_EQ(p.close == NetFlowClose::cap, rest > NET_PEER_OUTPUT_CAP) << i;
                if (over > 0 && rest <= NET_PEER_OUTPUT_CAP) ++kept_beside_flood;
                if (nobodys_over && p.close == NetFlowClose::cap) ++cap_beside_nobodys;
            }
            if (p.close == NetFlowClose::cap) {
                ASSERT_GT(p.held, NET_PEER_OUTPUT_CAP) << i;
            }
            if (p.close == NetFlowClose::flood) ++closed_for_flood;
            if (p.close == NetFlowClose::none) kept += p.held;
            if (p.close == NetFlowClose::total) {
                ++closed_for_total;
                least_closed = std::min(least_closed, p.behind_ms);
                if (!last || p.behind_ms < last->behind_ms || (p.behind_ms == last->behind_ms && p.held < last->held))
                    last = &p;
            }
        }
        if (parties[0].self) kept += parties[0].held;
        // Memory: under the total, or nobody left who could pay.
        bool payer_left = false;
        for (const NetFlowParty& p : parties)
            if (p.close == NetFlowClose::none && !p.self && !p.closed && p.held > 0) payer_left = true;
        ASSERT_TRUE(kept <= NET_OUTPUT_TOTAL || !payer_left);
        if (!last) continue;
        // Only the furthest behind paid for the total...
        for (const NetFlowParty& p : parties)
            if (p.close == NetFlowClose::none && !p.self && !p.closed && p.held > 0) {
                ASSERT_LE(p.behind_ms, least_closed);
            }
        // ...and none more than needed: before the last of them paid, the
        // outputs were still over it.
        kept_before_last = kept + last->held;
        ASSERT_GT(kept_before_last, NET_OUTPUT_TOTAL);
    }
    EXPECT_GT(closed_for_total, 100);
    EXPECT_GT(closed_for_flood, 100);
    EXPECT_GT(kept_beside_flood, 100);
    EXPECT_GT(cap_beside_nobodys, 10);
}

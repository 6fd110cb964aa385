// Who is closed for output, as pure rules: how far behind a peer is in time
// (against a byte-exact reference over seeded runs of queues and reads), and
// the judgement over a table of parties and over seeded mixes of them, each
// checked against its promises: the host's own connection is never closed,
// a peer behind its bound or past its cap is, and past the total only the
// parties furthest behind pay, no more of them than needed.
#include "net/netgame_flow.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kMiB = 1u << 20;
constexpr double kBound = NET_PEER_BEHIND_MS;

struct Party {
    std::size_t held;
    double behind;
    bool self;
};

std::vector<NetFlowParty> parties_of(const std::vector<Party>& list) {
    std::vector<NetFlowParty> out;
    for (const Party& p : list) {
        NetFlowParty& q = out.emplace_back();
        q.held = p.held;
        q.behind_ms = p.behind;
        q.self = p.self;
    }
    return out;
}

}  // namespace

TEST(NetgameFlowAge, TheOldestByteNotTakenIsWhatCounts) {
    NetFlowAge a;
    EXPECT_EQ(net_flow_behind_ms(a, 1000), 0);
    net_flow_age_queued(a, 1000, 0);
    net_flow_age_queued(a, 1000, 2 * NET_OUTPUT_MARK_MS);
    EXPECT_EQ(net_flow_behind_ms(a, 1000), 1000);
    // A trickle that leaves the first run's last byte waits as long.
    net_flow_age_taken(a, 999);
    EXPECT_EQ(net_flow_behind_ms(a, 3000), 3000);
    net_flow_age_taken(a, 1);
    EXPECT_EQ(net_flow_behind_ms(a, 3000), 3000 - 2 * NET_OUTPUT_MARK_MS);
    net_flow_age_taken(a, 1000);
    EXPECT_EQ(net_flow_behind_ms(a, 3000), 0);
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
            const double judged = net_flow_behind_ms(a, now);
            ASSERT_GE(judged, truth) << "seed " << seed << " step " << step;
            ASSERT_LT(judged, truth + NET_OUTPUT_MARK_MS + 1) << "seed " << seed << " step " << step;
            most_marks = std::max(most_marks, a.marks.size());
        }
        // A mark per NET_OUTPUT_MARK_MS of what waits, not one per packet.
        EXPECT_LE(most_marks, static_cast<std::size_t>(now / NET_OUTPUT_MARK_MS) + 2) << seed;
    }
}

TEST(NetgameFlowJudge, WhoIsClosed) {
    using C = NetFlowClose;
    struct Case {
        const char* what;
        std::vector<Party> parties;
        std::vector<C> closed;
    };
    const std::size_t cap = NET_PEER_OUTPUT_CAP, total = NET_OUTPUT_TOTAL;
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
    int closed_for_total = 0;
    for (unsigned seed = 1; seed <= 5000; ++seed) {
        std::mt19937 rng(seed);
        const int n = std::uniform_int_distribution<int>(1, 24)(rng);
        std::vector<Party> list;
        for (int i = 0; i < n; ++i) {
            // Mostly honest: within the bound and a burst's size; some
            // behind, some past the cap, one may be the host's own.
            const bool lagging = rng() % 8 == 0, huge = rng() % 10 == 0;
            const std::size_t held =
                huge ? NET_PEER_OUTPUT_CAP + std::uniform_int_distribution<std::size_t>(1, 4 * kMiB)(rng)
                     : std::uniform_int_distribution<std::size_t>(0, 12 * kMiB)(rng);
            const double behind = held == 0 ? 0
                                  : lagging ? kBound + std::uniform_int_distribution<int>(1, 5000)(rng)
                                            : std::uniform_int_distribution<int>(0, NET_PEER_BEHIND_MS)(rng);
            list.push_back({held, behind, i == 0 && rng() % 3 == 0});
        }
        std::vector<NetFlowParty> parties = parties_of(list);
        net_flow_judge(parties);
        std::size_t kept = 0, kept_before_last = 0;
        double least_closed = 1e18;
        const NetFlowParty* last = nullptr;
        for (const NetFlowParty& p : parties) {
            SCOPED_TRACE(seed);
            if (p.self) {
                ASSERT_EQ(p.close, NetFlowClose::none);
            }
            if (!p.self && p.behind_ms > kBound) {
                ASSERT_EQ(p.close, NetFlowClose::behind);
            }
            if (!p.self && p.behind_ms <= kBound && p.held > NET_PEER_OUTPUT_CAP) {
                ASSERT_EQ(p.close, NetFlowClose::cap);
            }
            if (p.close == NetFlowClose::none) kept += p.held;
            if (p.close == NetFlowClose::total) {
                ++closed_for_total;
                least_closed = std::min(least_closed, p.behind_ms);
                if (!last || p.behind_ms < last->behind_ms || (p.behind_ms == last->behind_ms && p.held < last->held))
                    last = &p;
            }
        }
        // Memory: under the total, or nobody left who could pay.
        bool payer_left = false;
        for (const NetFlowParty& p : parties)
            if (p.close == NetFlowClose::none && !p.self && p.held > 0) payer_left = true;
        ASSERT_TRUE(kept <= NET_OUTPUT_TOTAL || !payer_left) << seed;
        if (!last) continue;
        // Only the furthest behind paid for the total...
        for (const NetFlowParty& p : parties)
            if (p.close == NetFlowClose::none && !p.self && p.held > 0) {
                ASSERT_LE(p.behind_ms, least_closed) << seed;
            }
        // ...and none more than needed: before the last of them paid, the
        // outputs were still over it.
        kept_before_last = kept + last->held;
        ASSERT_GT(kept_before_last, NET_OUTPUT_TOTAL) << seed;
    }
    EXPECT_GT(closed_for_total, 100);
}

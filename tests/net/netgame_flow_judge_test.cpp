// Who pays for output, as pure rules over a table of parties and over seeded
// mixes of them, each checked against its promises: the host's own
// connection is never closed, a peer that took nothing pays, senders over
// their fair share pay unless two or more are and all are, when the peer
// does, and past the total only the parties furthest behind pay, no more of
// them than needed.
#include "net/netgame_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kMiB = 1u << 20;
constexpr double kBound = NET_PEER_BEHIND_MS;

// The i-th party's serial is i + 1; senders name parties by it.
struct Party {
    std::size_t held;
    double waited;
    std::vector<NetFlowSender> senders = {};
    std::uint64_t read = NET_PEER_LEAST_READ;
    bool self = false;
    bool closed = false;
};

NetFlowSender by(std::uint64_t serial, double waited, std::size_t held = kMiB) {
    return {serial, waited, held, NetFlowOver::none};
}

struct Mix {
    std::vector<Party> list;
    std::vector<NetFlowParty> parties;
    explicit Mix(std::vector<Party> l) : list(std::move(l)) {
        for (Party& p : list) {
            NetFlowParty& q = parties.emplace_back();
            q.held = p.held;
            q.waited_ms = p.waited;
            q.read_lately = p.read;
            q.self = p.self;
            q.closed = p.closed;
            q.serial = parties.size();
            q.senders = p.senders;
        }
    }
};

}  // namespace

TEST(NetgameFlowJudge, WhoPays) {
    using C = NetFlowClose;
    using O = NetFlowOver;
    struct Case {
        const char* what;
        std::vector<Party> parties;
        std::vector<C> closed;
        std::vector<O> pays = {};  // the first party's senders
    };
    const std::size_t cap = NET_PEER_OUTPUT_CAP, total = NET_OUTPUT_TOTAL;
    const double late = kBound + 1;
    const Case cases[] = {
        {"a burst within the cap, taken within the bound",
         {{12 * kMiB, kBound, {by(2, kBound)}}},
         {C::none},
         {O::none}},
        {"read nothing to speak of lately: the peer, beside a flood too",
         {{kMiB, late, {by(2, late), by(3, 10)}, NET_PEER_LEAST_READ - 1}},
         {C::idle},
         {O::none, O::none}},
        {"a lone stream past its fair share: its sender", {{kMiB, late, {by(2, late)}}}, {C::none}, {O::time}},
        {"a lone stream past a reader that took just enough to be judged",
         {{kMiB, late, {by(2, late)}, NET_PEER_LEAST_READ}},
         {C::none},
         {O::time}},
        {"a flood beside light senders: the flooder alone",
         {{kMiB, late, {by(3, 100), by(2, late), by(4, NET_SENDER_BEHIND_MS, NET_SENDER_HEAVY)}}},
         {C::none},
         {O::none, O::time, O::none}},
        {"two behind in time: the peer",
         {{kMiB, late, {by(2, late), by(3, 10), by(4, NET_SENDER_BEHIND_MS + 1)}}},
         {C::behind},
         {O::none, O::none, O::none}},
        {"one late, one heavy: the peer",
         {{kMiB, late, {by(2, late), by(3, 10, NET_SENDER_HEAVY + 1)}}},
         {C::behind},
         {O::none, O::none}},
        {"behind with nothing left in the queues: the peer", {{1000, late}}, {C::behind}},
        {"past the cap, a flooder holding most: the flooder",
         {{cap + 1, 10, {by(2, 10, 15 * kMiB), by(3, 10, kMiB / 2)}}},
         {C::none},
         {O::cap, O::none}},
        {"past the cap, several holding much: the peer",
         {{cap + 1, 10, {by(2, 10, 5 * kMiB), by(3, 10, 5 * kMiB), by(4, 10, 5 * kMiB)}}},
         {C::cap},
         {O::none, O::none, O::none}},
        {"past the cap, a lone sender: the sender", {{cap + 1, 10, {by(2, 10, cap)}}}, {C::none}, {O::cap}},
        {"past the cap and the bound, one sender behind: it, for the time",
         {{cap + 1, late, {by(2, late, 15 * kMiB), by(4, 0, 1000)}}},
         {C::none},
         {O::time, O::none}},
        {"the host's own connection, behind and past its cap",
         {{cap + 1, 2 * kBound, {by(2, late)}, 0, true}},
         {C::none},
         {O::none}},
        {"closed already", {{cap + 1, late, {by(2, late)}, NET_PEER_LEAST_READ, false, true}}, {C::none}, {O::none}},
        {"the total: the furthest behind pays, not the biggest",
         {{15 * kMiB, 100}, {15 * kMiB, 200}, {15 * kMiB, 4000}, {15 * kMiB, 300}, {5 * kMiB, 10}},
         {C::none, C::none, C::total, C::none, C::none}},
        {"the total: as many as needed, furthest behind first",
         {{16 * kMiB, 100}, {16 * kMiB, 3000}, {16 * kMiB, 2000}, {16 * kMiB, 1000}, {16 * kMiB, 4000}},
         {C::none, C::none, C::none, C::none, C::total}},
        {"exactly the total, each at its cap: nobody",
         {{cap, 4000}, {cap, 10}, {cap, 10}, {total - 3 * cap, 10}},
         {C::none, C::none, C::none, C::none}},
        {"the total with the host's own output in it: never the host",
         {{total, 4000, {}, 0, true}, {kMiB, 10}},
         {C::none, C::total}},
        {"the total: a tie in time, the one holding most",
         {{10 * kMiB, 500}, {14 * kMiB, 500}, {14 * kMiB, 400}, {14 * kMiB, 0}, {14 * kMiB, 0}},
         {C::none, C::total, C::none, C::none, C::none}},
        {"a flooder's copies dropped bring the outputs under the total: nobody",
         {{15 * kMiB, late, {by(5, late, 10 * kMiB), by(2, 10, 1000)}},
          {15 * kMiB, 100},
          {15 * kMiB, 200},
          {15 * kMiB, 300}},
         {C::none, C::none, C::none, C::none},
         {O::time, O::none}},
    };
    for (const Case& k : cases) {
        Mix m(k.parties);
        net_flow_judge(m.parties);
        for (std::size_t i = 0; i < m.parties.size(); ++i)
            EXPECT_EQ(static_cast<int>(m.parties[i].close), static_cast<int>(k.closed[i])) << k.what << " #" << i;
        for (std::size_t s = 0; s < k.pays.size(); ++s)
            EXPECT_EQ(static_cast<int>(m.parties[0].senders[s].pays), static_cast<int>(k.pays[s]))
                << k.what << " sender " << s;
    }
}

TEST(NetgameFlowJudge, SeededMixesKeepEveryPromise) {
    int idle = 0, senders_paid = 0, peer_behind = 0, peer_cap = 0, for_total = 0;
    for (unsigned seed = 1; seed <= 5000; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int n = std::uniform_int_distribution<int>(1, 24)(rng);
        const bool host = rng() % 3 == 0;  // party 1 is the host's own
        std::vector<Party> list;
        for (int i = 0; i < n; ++i) {
            // Mostly honest, some behind, idle, past the cap, or closed.
            const bool lagging = rng() % 6 == 0, huge = rng() % 10 == 0, closed = i > 0 && rng() % 12 == 0;
            Party p{closed ? 0 : std::uniform_int_distribution<std::size_t>(0, 12 * kMiB)(rng),
                    lagging ? kBound + std::uniform_int_distribution<int>(1, 5000)(rng)
                            : std::uniform_int_distribution<int>(0, NET_PEER_BEHIND_MS)(rng)};
            if (huge && !closed)
                p.held = NET_PEER_OUTPUT_CAP + std::uniform_int_distribution<std::size_t>(1, 8 * kMiB)(rng);
            p.read = rng() % 2 == 0 ? rng() % NET_PEER_LEAST_READ : NET_PEER_LEAST_READ + rng() % kMiB;
            p.self = host && i == 0;
            p.closed = closed;
            const int count = p.held == 0 ? 0 : std::uniform_int_distribution<int>(0, 5)(rng);
            std::size_t left = p.held;
            for (int k = 0; k < count; ++k) {
                const std::size_t held = std::uniform_int_distribution<std::size_t>(0, left)(rng);
                left -= held;
                const double waited = std::uniform_int_distribution<int>(0, static_cast<int>(p.waited))(rng);
                p.senders.push_back(by(1 + rng() % 200, rng() % 3 == 0 ? p.waited : waited, held));
            }
            list.push_back(p);
        }
        Mix m(list);
        net_flow_judge(m.parties);
        std::size_t kept = 0;
        double least_closed = 1e18;
        const NetFlowParty* last = nullptr;
        for (const NetFlowParty& p : m.parties) {
            const bool behind = p.waited_ms > kBound || p.held > NET_PEER_OUTPUT_CAP;
            std::size_t behind_senders = 0, paying = 0;
            for (const NetFlowSender& s : p.senders) {
                behind_senders += s.waited_ms > NET_SENDER_BEHIND_MS || s.held > NET_SENDER_HEAVY;
                paying += s.pays != NetFlowOver::none;
                // Only a sender behind pays, for the rule its peer broke.
                if (s.pays != NetFlowOver::none) {
                    ASSERT_TRUE(s.waited_ms > NET_SENDER_BEHIND_MS || s.held > NET_SENDER_HEAVY);
                    ASSERT_EQ(s.pays, p.waited_ms > kBound ? NetFlowOver::time : NetFlowOver::cap);
                }
            }
            if (p.close == NetFlowClose::total) {
                ASSERT_FALSE(p.self || p.closed || (behind && p.read_lately < NET_PEER_LEAST_READ));
                ++for_total;
                least_closed = std::min(least_closed, p.waited_ms);
                if (!last || p.waited_ms < last->waited_ms || (p.waited_ms == last->waited_ms && p.held < last->held))
                    last = &p;
                continue;
            }
            if (p.self || p.closed || !behind) {
                ASSERT_EQ(p.close, NetFlowClose::none);
                ASSERT_EQ(paying, 0u);
                if (!p.closed) kept += p.held;
                continue;
            }
            if (p.read_lately < NET_PEER_LEAST_READ) {
                ASSERT_EQ(p.close, NetFlowClose::idle);
                ++idle;
                continue;
            }
            const bool senders_pay = behind_senders == 1;
            if (senders_pay) {
                ASSERT_EQ(p.close, NetFlowClose::none);
                ASSERT_EQ(paying, 1u);
                ++senders_paid;
                std::size_t held = p.held;
                for (const NetFlowSender& s : p.senders)
                    if (s.pays == NetFlowOver::time) held -= std::min(held, s.held);
                kept += held;
            } else {
                ASSERT_EQ(paying, 0u);
                ASSERT_EQ(p.close, p.waited_ms > kBound ? NetFlowClose::behind : NetFlowClose::cap);
                ++(p.close == NetFlowClose::behind ? peer_behind : peer_cap);
            }
        }
        // Memory: under the total, or nobody left who could pay.
        bool payer_left = false;
        for (const NetFlowParty& p : m.parties)
            if (p.close == NetFlowClose::none && !p.self && !p.closed && p.held > 0) payer_left = true;
        ASSERT_TRUE(kept <= NET_OUTPUT_TOTAL || !payer_left);
        if (!last) continue;
        // Only the furthest behind paid for the total, and no more than needed.
        for (const NetFlowParty& p : m.parties)
            if (p.close == NetFlowClose::none && !p.self && !p.closed && p.held > 0) {
                ASSERT_LE(p.waited_ms, least_closed);
            }
        ASSERT_GT(kept + last->held, NET_OUTPUT_TOTAL);
    }
    EXPECT_GT(idle, 100);
    EXPECT_GT(senders_paid, 100);
    EXPECT_GT(peer_behind, 100);
    EXPECT_GT(peer_cap, 10);
    EXPECT_GT(for_total, 100);
}

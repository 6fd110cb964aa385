// Who waits and who pays for output, as pure rules over a table of parties
// and over seeded mixes of them, each checked against its promises: a
// sender over its share of a peer's reads is held, however many are; it is
// let past only after NET_HOLD_FOR_OTHERS_MS when its other recipients keep
// up with a good part of what it sends; a peer is closed only for reading
// nothing or for being slower than a sender let past, never the host's own
// connection; past the total only the parties furthest behind pay, no more
// of them than needed.
#include "net/netgame_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kMiB = 1u << 20;
// One bound serves both tests. Waiting exactly this long still counts as in time and only more is
// behind, so the table uses it as is, plus one, and in multiples.
constexpr double kBound = NET_PEER_BEHIND_MS;
constexpr std::uint64_t kReads = 1u << 20;  // what a reader took lately: 400 KB/s, a share of 80 KiB alone

// The i-th party's serial is i + 1; senders name parties by it.
struct Party {
    // Mix copies this into both the held and the owed amount of the judged party, so in these
    // tests memory and wire bytes are the same number.
    std::size_t held;
    double waited;
    // A sender's serial is its position in the table counted from 1, so reordering a row's parties
    // changes whom its queues belong to.
    std::vector<NetFlowSender> senders = {};
    std::uint64_t read = kReads;
    bool self = false;
    bool closed = false;
    std::uint64_t sent_lately = 0;  // as a sender
    std::uint32_t spread = 0;
    bool floods = false;
    // With these defaults the sender ran out of messages far more recently than it was let past,
    // so it does not count as flooding. The table's rows put the edge at equality: both at the
    // hold time floods, a dry time 1 ms shorter does not.
    double dry_ms = 0, let_past_ms = 1e300;
};

// Builds one sender's queue at a peer. The default of -1 for over_ms stands for a queue not over
// its share, as 0 would already mean over since just now. The waiting time is left alone here, for
// Mix or the seeded test to fill in.
NetFlowSender by(std::uint64_t serial, std::size_t owed, double over_ms = -1, std::uint64_t sent_here = 0,
                 bool released = false) {
    NetFlowSender s;
    s.serial = serial;
    s.owed = s.held = owed;
    s.over_ms = over_ms;
    s.sent_here = sent_here;
    s.released = released;
    return s;
}

// Turns the short party descriptions into the judge's input. The judge writes its verdicts into
// `parties`, so each test reads results there, while `list` keeps the description as given.
struct Mix {
    std::vector<Party> list;
    std::vector<NetFlowParty> parties;
    explicit Mix(std::vector<Party> l) : list(std::move(l)) {
        for (Party& p : list) {
            NetFlowParty& q = parties.emplace_back();
            q.held = q.owed = p.held;
            q.waited_ms = p.waited;
            q.read_lately = p.read;
            q.self = p.self;
            q.closed = p.closed;
            // The new element is already in the vector, so its size is the party's serial: the
            // first gets 1. Checks later go back from a serial to its party with serial - 1.
            q.serial = parties.size();
            q.sent_lately = p.sent_lately;
            q.spread = p.spread;
            q.floods = p.floods;
            q.dry_ms = p.dry_ms;
            q.let_past_ms = p.let_past_ms;
            q.senders = p.senders;
            // A queue with no waiting time of its own takes its peer's, which spares the table
            // from giving it twice. A queue that must keep its own time therefore needs one other
            // than 0.
            for (NetFlowSender& s : q.senders)
                if (s.waited_ms == 0) s.waited_ms = p.waited;
        }
    }
};

}  // namespace

// Each row is judged on its own in a single pass. Most rows sit exactly on a threshold or one unit
// past it, so a comparison changed from "more than" to "at least" fails a row.
TEST(NetgameFlowJudge, WhoWaitsAndWhoPays) {
    using C = NetFlowClose;
    // `closed` and `hold` are read by party index without a bounds check, so each needs an entry
    // for every party. `release` may stay empty, which leaves the release verdicts of that row
    // unchecked.
    struct Case {
        const char* what;
        std::vector<Party> parties;
        std::vector<C> closed;
        std::vector<bool> hold;           // by party
        std::vector<bool> release = {};  // the first party's senders
    };
    const std::size_t cap = NET_PEER_OUTPUT_CAP, total = NET_OUTPUT_TOTAL;
    // `late` is the first whole millisecond past the bound. `long_over` is the shortest hold that
    // lets a sender past, so a row using long_over - 1 must still hold it.
    const double late = kBound + 1, long_over = NET_HOLD_FOR_OTHERS_MS;
    // The share depends on what the peer took lately and on how many senders queue there, so rows
    // with two queues use share2. A row that gains or loses a sender needs the other constant.
    const std::size_t share = net_flow_share(kReads, 1), share2 = net_flow_share(kReads, 2);
    // It has sent nothing and has no recipients on record, so as a sender it cannot earn a
    // release. It can still be held for being over a share.
    const Party quiet{0, 0};
    // Three windows' worth sent among three recipients. A queue with one window sent here is a
    // third of the traffic and may be let past, since 1 * 4 <= 3 * 3. With all three windows sent
    // here, 3 * 4 > 3 * 3 and it stays held.
    const Party broadcaster{0, 0, {}, kReads, false, false, 3 * NET_SENT_WINDOW, 3};
    // One recipient only, so no other player waits on its account and it stays held however long
    // it has been over.
    const Party flooder{0, 0, {}, kReads, false, false, 2 * NET_SENT_WINDOW, 1};
    // The default reader took 1 MiB lately, so a queue of kMiB + 1 owes more than that and kMiB
    // does not: one byte decides between closing and keeping. In the rows on the total, five
    // queues of 16 MiB make 80 MiB. Closing the one that waited 4000 ms leaves 64 MiB, which has
    // to be enough, so the one at 3000 ms stays open.
    const Case cases[] = {
        {"a queue within its share holds nobody", {{share, 100, {by(2, share)}}, quiet}, {C::none, C::none}, {0, 0}},
        {"a queue over its share holds its sender", {{share + 1, 100, {by(2, share + 1)}}, quiet}, {C::none, C::none},
         {0, 1}},
        {"two flooders over their shares: both held, the reader kept however long it waits",
         {{2 * share2 + 2, late, {by(2, share2 + 1, 9000), by(3, share2 + 1, 9000)}}, flooder, flooder},
         {C::none, C::none, C::none},
         {0, 1, 1},
         {false, false}},
        {"a flooder and a light sender: only the flooder held",
         {{share2 + 100, late, {by(3, 100), by(2, share2 + 1, 9000, 2 * NET_SENT_WINDOW)}}, flooder, broadcaster},
         {C::none, C::none, C::none},
         {0, 1, 0},
         {false, false}},
        {"a share is never under the floor, however little the peer took",
         {{NET_SHARE_FLOOR, 100, {by(2, NET_SHARE_FLOOR)}, 0}, quiet},
         {C::none, C::none},
         {0, 0}},
        {"nor over the mark, however much",
         {{NET_PEER_OUTPUT_HIGH + 1, 100, {by(2, NET_PEER_OUTPUT_HIGH + 1)}, 1u << 30}, quiet},
         {C::none, C::none},
         {0, 1}},
        {"queues within their shares past the mark in all hold every sender with more than a turn",
         {{NET_PEER_OUTPUT_HIGH + 1, 100,
           {by(2, NET_OUTPUT_TURN + 1), by(3, NET_OUTPUT_TURN), by(4, NET_PEER_OUTPUT_HIGH - NET_OUTPUT_TURN)},
           3u << 30},
          quiet, quiet, quiet},
         {C::none, C::none, C::none, C::none},
         {0, 1, 0, 1}},
        {"not when one over its share makes the most of it",
         {{NET_PEER_OUTPUT_HIGH + 1, 100, {by(2, NET_OUTPUT_TURN + 1), by(3, NET_PEER_OUTPUT_HIGH - NET_OUTPUT_TURN)}},
          quiet, quiet},
         {C::none, C::none, C::none},
         {0, 0, 1}},
        {"a broadcast the others keep up with, held long for one: let past",
         {{share + 1, 100, {by(2, share + 1, long_over, NET_SENT_WINDOW)}}, broadcaster},
         {C::none, C::none},
         {0, 0},
         {true}},
        {"not before it was held that long",
         {{share + 1, 100, {by(2, share + 1, long_over - 1, NET_SENT_WINDOW)}}, broadcaster},
         {C::none, C::none},
         {0, 1},
         {false}},
        {"nor a flood at one player beside a trickle to others",
         {{share + 1, 100, {by(2, share + 1, 9000, 3 * NET_SENT_WINDOW)}}, broadcaster},
         {C::none, C::none},
         {0, 1},
         {false}},
        {"nor a sender with one recipient", {{share + 1, 100, {by(2, share + 1, 9000, 0)}}, flooder}, {C::none, C::none},
         {0, 1}, {false}},
        {"nor a broadcast none of its recipients keeps up with",
         {{share + 1, 100, {by(4, share + 1, 9000, NET_SENT_WINDOW)}},
          {share + 1, 100, {by(4, share + 1, 9000, NET_SENT_WINDOW)}},
          {share + 1, 100, {by(4, share + 1, 9000, NET_SENT_WINDOW)}},
          broadcaster},
         {C::none, C::none, C::none, C::none},
         {0, 0, 0, 1},
         {false}},
        {"nor in the host's own output",
         {{share + 1, 100, {by(2, share + 1, 9000, NET_SENT_WINDOW)}, kReads, true}, broadcaster},
         {C::none, C::none},
         {0, 1},
         {false}},
        {"a peer behind a sender let past, owing more than it took lately: closed",
         {{kMiB + 1, late, {by(2, kMiB + 1, 9000, NET_SENT_WINDOW, true)}}, broadcaster},
         {C::behind, C::none},
         {0, 0},
         {false}},
        {"owing less, catching up after a pause: kept",
         {{kMiB, late, {by(2, kMiB, 9000, NET_SENT_WINDOW, true)}}, broadcaster},
         {C::none, C::none},
         {0, 0},
         {false}},
        {"a sender let past with messages waiting at every read since and behind as long elsewhere: it floods, "
         "held again, the peer kept",
         {{kMiB + 1, late, {by(2, kMiB + 1, 9000, NET_SENT_WINDOW, true)}},
          {0, 0, {}, kReads, false, false, 3 * NET_SENT_WINDOW, 3, false, long_over, long_over},
          {share + 1, 100, {by(2, share + 1, long_over, NET_SENT_WINDOW)}}},
         {C::none, C::none, C::none},
         {0, 1, 0},
         {false}},
        {"not behind elsewhere, only read at the host's own pace: the others keep up, the peer closed",
         {{kMiB + 1, late, {by(2, kMiB + 1, 9000, NET_SENT_WINDOW, true)}},
          {0, 0, {}, kReads, false, false, 3 * NET_SENT_WINDOW, 3, false, long_over, long_over}},
         {C::behind, C::none},
         {0, 0},
         {false}},
        {"one that ran out of messages since: the others keep up, the peer closed",
         {{kMiB + 1, late, {by(2, kMiB + 1, 9000, NET_SENT_WINDOW, true)}},
          {0, 0, {}, kReads, false, false, 3 * NET_SENT_WINDOW, 3, false, long_over - 1, long_over}},
         {C::behind, C::none},
         {0, 0},
         {false}},
        {"past the cap with it: closed for the cap",
         {{cap + 1, 10, {by(2, cap + 1, 9000, NET_SENT_WINDOW, true)}}, broadcaster},
         {C::cap, C::none},
         {0, 0}},
        {"a peer behind only held senders: kept",
         {{kMiB, 3 * kBound, {by(2, share + 1, 9000)}}, flooder},
         {C::none, C::none},
         {0, 1}},
        {"read nothing to speak of lately: the peer, beside a flood too",
         {{kMiB, late, {by(2, kMiB, 9000), by(3, 10)}, NET_PEER_LEAST_READ - 1}, flooder, quiet},
         {C::idle, C::none, C::none},
         {0, 1, 0}},
        {"a pause within the bound: kept", {{kMiB, kBound, {by(2, kMiB, 9000)}, 0}, flooder}, {C::none, C::none},
         {0, 1}},
        {"behind with nothing left in the queues and reading: kept", {{1000, late}}, {C::none}, {0}},
        {"the host's own connection, behind and past its cap",
         {{cap + 1, 2 * kBound, {by(2, cap + 1, 9000, NET_SENT_WINDOW, true)}, 0, true}, broadcaster},
         {C::none, C::none},
         {0, 0}},
        {"closed already", {{cap + 1, late, {by(2, cap + 1)}, 0, false, true}, quiet}, {C::none, C::none}, {0, 0}},
        {"the total: the furthest behind pays, not the biggest",
         {{15 * kMiB, 100}, {15 * kMiB, 200}, {15 * kMiB, 4000}, {15 * kMiB, 300}, {5 * kMiB, 10}},
         {C::none, C::none, C::total, C::none, C::none},
         {0, 0, 0, 0, 0}},
        {"the total: as many as needed, furthest behind first",
         {{16 * kMiB, 100}, {16 * kMiB, 3000}, {16 * kMiB, 2000}, {16 * kMiB, 1000}, {16 * kMiB, 4000}},
         {C::none, C::none, C::none, C::none, C::total},
         {0, 0, 0, 0, 0}},
        {"exactly the total, each at its cap: nobody",
         {{cap, 4000}, {cap, 10}, {cap, 10}, {total - 3 * cap, 10}},
         {C::none, C::none, C::none, C::none},
         {0, 0, 0, 0}},
        {"the total with the host's own output in it: never the host",
         {{total, 4000, {}, 0, true}, {kMiB, 10}},
         {C::none, C::total},
         {0, 0}},
        {"the total: a tie in time, the one holding most",
         {{10 * kMiB, 500}, {14 * kMiB, 500}, {14 * kMiB, 400}, {14 * kMiB, 0}, {14 * kMiB, 0}},
         {C::none, C::total, C::none, C::none, C::none},
         {0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        Mix m(k.parties);
        // All parties are judged together, because a hold is decided by queues at other parties
        // and the total by the sum of them.
        net_flow_judge(m.parties);
        for (std::size_t i = 0; i < m.parties.size(); ++i) {
            EXPECT_EQ(static_cast<int>(m.parties[i].close), static_cast<int>(k.closed[i])) << k.what << " #" << i;
            EXPECT_EQ(m.parties[i].hold, k.hold[i]) << k.what << " #" << i;
        }
        // Only the first party's queues are compared, in the order the row lists them, so a row
        // that tests a release has to put the peer concerned first.
        for (std::size_t s = 0; s < k.release.size(); ++s)
            EXPECT_EQ(m.parties[0].senders[s].release, k.release[s]) << k.what << " sender " << s;
    }
}

// Judges random tables and then works out the expected verdicts again from the inputs and the
// judge's flags. First each queue's over, release and revoke are checked, then each sender's hold,
// then each party's closing reason, and last the total. Later steps build on flags that earlier
// ones have checked.
TEST(NetgameFlowJudge, SeededMixesKeepEveryPromise) {
    // Counts how often each outcome came up. Without them the loop could pass on mixes that never
    // reach a branch.
    int held = 0, released = 0, revoked = 0, kept_behind = 0, idle = 0, slow_ones = 0, for_total = 0;
    for (unsigned seed = 1; seed <= 5000; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // An open queue averages about 6 MiB or more, so small tables stay under the total and the
        // larger ones often pass it. Both sides of that rule get exercised.
        const int n = std::uniform_int_distribution<int>(1, 24)(rng);
        const bool host = rng() % 3 == 0;  // party 1 is the host's own
        std::vector<Party> list;
        for (int i = 0; i < n; ++i) {
            // Mostly honest, some behind, idle, past the cap, or closed.
            const bool lagging = rng() % 6 == 0, huge = rng() % 10 == 0, closed = i > 0 && rng() % 12 == 0;
            // A closed party holds nothing. Lagging ones start 1 ms past the bound and the rest
            // stop exactly at it, so the bound itself is drawn as "not behind".
            Party p{closed ? 0 : std::uniform_int_distribution<std::size_t>(0, 12 * kMiB)(rng),
                    lagging ? kBound + std::uniform_int_distribution<int>(1, 5000)(rng)
                            : std::uniform_int_distribution<int>(0, NET_PEER_BEHIND_MS)(rng)};
            // Puts the queue at least one byte past the cap, whatever its waiting time, so some
            // parties are behind by size alone.
            if (huge && !closed)
                p.held = NET_PEER_OUTPUT_CAP + std::uniform_int_distribution<std::size_t>(1, 8 * kMiB)(rng);
            // A quarter of the parties fall below the least read, at most one byte short of it,
            // and the others start exactly on it. This splits idle readers from merely slow ones.
            p.read = rng() % 4 == 0 ? rng() % NET_PEER_LEAST_READ : NET_PEER_LEAST_READ + rng() % (8 * kMiB);
            p.self = host && i == 0;
            p.closed = closed;
            // Between one and two windows, while a queue's sent_here is drawn from zero up to two.
            // The three-quarters rule therefore goes both ways: at one window sent in all, 0.75
            // here passes and 0.8 does not.
            p.sent_lately = NET_SENT_WINDOW + rng() % NET_SENT_WINDOW;
            p.spread = std::uniform_int_distribution<std::uint32_t>(1, 6)(rng);
            p.floods = rng() % 10 == 0;
            p.let_past_ms = std::uniform_int_distribution<int>(0, 2000)(rng);
            p.dry_ms = std::uniform_int_distribution<int>(0, 2000)(rng);
            const int count = p.held == 0 ? 0 : std::uniform_int_distribution<int>(0, 5)(rng);
            // Each queue is cut from what the earlier ones left, so the queues together never owe
            // more than the party holds. Some of it may belong to no queue.
            std::size_t left = p.held;
            for (int k = 0; k < count; ++k) {
                const std::size_t owed = std::uniform_int_distribution<std::size_t>(0, left)(rng);
                left -= owed;
                const double over = rng() % 3 == 0 ? -1 : std::uniform_int_distribution<int>(0, 2000)(rng);
                // Serials run to n + 2, and the last two name no party, like a sender that has
                // gone while its output remains. A party may also queue to itself, or one serial
                // may appear twice.
                p.senders.push_back(by(1 + rng() % static_cast<unsigned>(n + 2), owed, over,
                                       rng() % (2 * NET_SENT_WINDOW), rng() % 8 == 0));
                // Starts at 0.5 so that Mix does not take it for unset and overwrite it. The
                // queue's wait can differ from its party's, so a party may be late while the queue
                // let past is not.
                p.senders.back().waited_ms = std::uniform_real_distribution<double>(0.5, p.waited + 1)(rng);
            }
            list.push_back(p);
        }
        Mix m(list);
        net_flow_judge(m.parties);
        // Indexed by serial: slot 0 is unused and the highest serial drawn is n + 2, hence three
        // more than the parties.
        std::vector<std::uint32_t> over_in(m.parties.size() + 3, 0);
        for (const NetFlowParty& p : m.parties) {
            const std::size_t share = net_flow_share(p.read_lately, p.senders.size());
            for (const NetFlowSender& s : p.senders) {
                // Sums the queues that are within the share. The rule needs it because several
                // queues, each within its share, can pass the mark together, and then whoever has
                // more than a turn counts as over.
                std::size_t within = 0;
                for (const NetFlowSender& t : p.senders) within += t.owed <= share ? t.owed : 0;
                // A queue let past earlier is exempt until it is revoked, and a closed party's
                // queues put nobody over.
                const bool over = !p.closed && (!s.released || s.revoke) && net_flow_over_share(s.owed, share, within);
                // Over holds, unless let past, which needs all of: behind
                // long, not the host's own output, a sender of several
                // recipients that sent this peer at most three quarters of
                // its traffic.
                ASSERT_EQ(s.over, over && !s.release);
                // Held again only a queue let past before.
                if (s.revoke) {
                    ASSERT_TRUE(s.released);
                    ASSERT_TRUE(m.parties[s.serial - 1].floods);
                }
                // A release needs facts about the sender as a whole, its spread and total traffic,
                // so they are looked up in its own party entry. The queue alone knows only what
                // went to this peer.
                if (s.release) {
                    const NetFlowParty& from = m.parties[s.serial - 1];
                    ASSERT_FALSE(from.floods || s.revoke);
                    ASSERT_GE(s.over_ms, NET_HOLD_FOR_OTHERS_MS);
                    ASSERT_FALSE(s.calm);
                    ASSERT_FALSE(p.self);
                    ASSERT_GE(from.spread, 2u);
                    // At most three quarters, written with products to avoid rounding: of 4 MB
                    // sent lately, up to 3 MB may have gone to this peer.
                    ASSERT_LE(s.sent_here * 4, from.sent_lately * 3);
                    ++released;
                }
                // Counts queues, not peers, so a serial with two queues over at one party adds
                // two. Queues released in this pass are no longer over and add nothing.
                if (s.over) ++over_in[s.serial];
                revoked += s.revoke;
            }
        }
        for (std::size_t i = 0; i < m.parties.size(); ++i) {
            const NetFlowParty& p = m.parties[i];
            // Held exactly when over somewhere; and a sender let past by a
            // peer still leaves a recipient that keeps up.
            ASSERT_EQ(p.hold, over_in[i + 1] > 0);
            ASSERT_EQ(p.over_in, over_in[i + 1]);
            held += p.hold;
        }
        // Adds up what stays held after the closings, the host's own output included, for the
        // check against the total below.
        std::size_t kept = 0;
        double least_closed = 1e18;
        // The cheapest of those closed for the total: the shortest wait, and on a tie the smallest
        // queue. As the furthest behind pay first, this is the last one that had to.
        const NetFlowParty* last = nullptr;
        for (const NetFlowParty& p : m.parties) {
            // Time or size alone is enough to be behind, but neither closes a peer without one of
            // the reasons tested below.
            const bool behind = p.waited_ms > kBound || p.held > NET_PEER_OUTPUT_CAP;
            bool let_past = false, late = false;
            // Only queues let past count against the reader, whether released before and not
            // revoked or released in this pass. `late` also needs such a queue to have waited past
            // the bound itself, so an old queue of a held sender does not condemn the peer.
            for (const NetFlowSender& s : p.senders) {
                const bool past = (s.released && !s.revoke) || s.release;
                let_past |= past;
                late |= past && s.waited_ms > kBound;
            }
            if (p.close == NetFlowClose::total) {
                const bool slow = let_past && (p.held > NET_PEER_OUTPUT_CAP || (late && p.owed > p.read_lately));
                // The total is the last resort: a party with a reason of its own to be closed must
                // carry that reason instead.
                ASSERT_FALSE(p.self || p.closed || (behind && (p.read_lately < NET_PEER_LEAST_READ || slow)));
                ++for_total;
                least_closed = std::min(least_closed, p.waited_ms);
                if (!last || p.waited_ms < last->waited_ms || (p.waited_ms == last->waited_ms && p.held < last->held))
                    last = &p;
                continue;
            }
            if (p.self || p.closed || !behind) {
                ASSERT_EQ(p.close, NetFlowClose::none);
                if (!p.closed) kept += p.held;
                continue;
            }
            // Tested before the cap, so a peer that reads next to nothing is reported idle even
            // when its queue is past the cap too.
            if (p.read_lately < NET_PEER_LEAST_READ) {
                ASSERT_EQ(p.close, NetFlowClose::idle);
                ++idle;
            } else if (let_past && (p.held > NET_PEER_OUTPUT_CAP || (late && p.owed > p.read_lately))) {
                // When both apply, the cap is the reason given, as in the table's row for it.
                ASSERT_EQ(p.close, p.held > NET_PEER_OUTPUT_CAP ? NetFlowClose::cap : NetFlowClose::behind);
                ++slow_ones;
            } else {
                // Behind only senders it holds, or catching up: a flood
                // behind or a pause closes no reader.
                ASSERT_EQ(p.close, NetFlowClose::none);
                kept += p.held;
                ++kept_behind;
            }
        }
        // Memory: under the total, or nobody left who could pay.
        bool payer_left = false;
        // A party that holds nothing frees nothing, and the host's own connection is exempt, so
        // neither counts as able to pay. The total may stay exceeded only when such parties are
        // all that remain.
        for (const NetFlowParty& p : m.parties)
            if (p.close == NetFlowClose::none && !p.self && !p.closed && p.held > 0) payer_left = true;
        ASSERT_TRUE(kept <= NET_OUTPUT_TOTAL || !payer_left);
        if (!last) continue;
        // Only the furthest behind paid for the total, and no more than needed.
        for (const NetFlowParty& p : m.parties)
            if (p.close == NetFlowClose::none && !p.self && !p.closed && p.held > 0) {
                // Equal waits are allowed, as a tie is settled by size and can leave one of the
                // two open.
                ASSERT_LE(p.waited_ms, least_closed);
            }
        // Putting back the last payer must pass the total again, or its closing was not needed.
        // With five queues of 16 MiB, 64 MiB kept plus 16 MiB makes 80 MiB.
        ASSERT_GT(kept + last->held, NET_OUTPUT_TOTAL);
    }
    // Floors over all 5000 seeds. A change to the draws above, even to their order, gives other
    // mixes and can leave an outcome too rare, which shows here and not in the checks themselves.
    EXPECT_GT(held, 1000);
    EXPECT_GT(released, 100);
    EXPECT_GT(revoked, 100);
    EXPECT_GT(kept_behind, 100);
    EXPECT_GT(idle, 100);
    EXPECT_GT(slow_ones, 100);
    EXPECT_GT(for_total, 100);
}

// A peer relieved of a gone sender's flood is judged in time by its own
// reading: the gone sender's copies in its output no longer count, and
// each byte of them it takes counts as one of the others' taken. Shown on
// steps by hand, against a byte-exact reference over seeded queues and
// reads, and over seeded floods through whole outputs, where the flooder is
// closed, the recipient kept while it reads and closed once it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "net/netgame_flow.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr double kMark = NET_OUTPUT_MARK_MS;

// One output's time and senders, fed as the worker feeds them.
struct Output {
    NetFlowAge age;
    NetFlowSenders senders;
    void queue(std::uint64_t serial, std::size_t wire, double now) {
        net_flow_age_queued(age, wire, now);
        net_flow_senders_queued(senders, {serial, wire, wire}, now);
    }
    void take(std::size_t wire) {
        net_flow_age_taken(age, wire);
        net_flow_senders_taken(senders, wire);
    }
    double judged(double now) const {
        const std::size_t due = net_flow_senders_due(senders);
        return due == NET_FLOW_NONE_DUE ? 0 : net_flow_waited_ms(age, due, now);
    }
};

}  // namespace

TEST(NetgameFlowExcused, StepsOfAFloodExcused) {
    Output o;
    // Run one: a message of the others' and a flood; run two: another message.
    o.queue(2, 100, 0);
    o.queue(9, 10000, 0);
    o.queue(2, 100, 2 * kMark);
    EXPECT_EQ(o.judged(1000), 1000);
    o.take(5000);
    EXPECT_EQ(o.judged(1000), 1000);  // not excused yet: the flood's oldest byte counts
    net_flow_senders_excuse(o.senders, 9);
    // 4,900 of the flood taken cover the 100 of the others' still waiting.
    EXPECT_EQ(o.senders.credit, 100u);
    EXPECT_EQ(o.judged(1000), 0);
    // A peer that stops reading banks nothing against messages to come.
    o.queue(2, 100, 3000);
    EXPECT_EQ(o.judged(9000), 6000);
    // Reading the flood on counts, up to what of the others' waits.
    o.take(1000);
    EXPECT_EQ(o.senders.credit, 200u);
    EXPECT_EQ(o.judged(9000), 0);
    // The flood drained: the sender leaves the excused, the credit stays
    // within what of the others' waits.
    o.take(4100);
    EXPECT_TRUE(o.senders.excused.empty());
    EXPECT_EQ(o.senders.credit, 200u);
    o.take(200);
    EXPECT_EQ(o.senders.credit, 0u);
    EXPECT_EQ(o.judged(9000), 0);
    // No excuse for a sender with nothing waiting, nor twice.
    o.queue(9, 10, 9000);
    net_flow_senders_excuse(o.senders, 4);
    EXPECT_TRUE(o.senders.excused.empty());
    net_flow_senders_excuse(o.senders, 9);
    net_flow_senders_excuse(o.senders, 9);
    EXPECT_EQ(o.senders.excused.size(), 1u);
    EXPECT_EQ(o.judged(10000), 0);  // only excused copies wait
}

TEST(NetgameFlowExcused, SeededQueuesJudgedAsByAByteExactReference) {
    // Senders 1-3 send now and then, 9 floods; at a random step 9 is
    // excused, and sends no more. The reference keeps every byte in order with its time: the
    // peer is judged by the others' byte at the index of the others' bytes
    // it took plus the credit, the credit being 9's bytes taken since its
    // copies began to wait, clamped after each step to what of the others'
    // waits. With every queue in a run of its own the judged wait is the
    // reference's; with several in a run, it is within the counts' rounding
    // of a run of output.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const bool apart = seed % 2 == 0;
        Output o;
        struct Byte {
            std::uint64_t serial;
            std::size_t count;
            double at;
        };
        std::deque<Byte> exact;                 // what waits, in order
        std::vector<double> others_at;          // each of the others' bytes' time, by index
        std::size_t others_taken = 0, others_waiting = 0, flood_episode = 0, credit = 0, flood_waiting = 0;
        std::size_t run_bytes = 0, most_run = 0;
        bool excused = false, was_excused = false;
        double now = 0, run_at = -1e9;
        const int excuse_at = std::uniform_int_distribution<int>(100, 1500)(rng);
        for (int step = 0; step < 2000; ++step) {
            now += apart ? std::uniform_int_distribution<int>(NET_OUTPUT_MARK_MS, 80)(rng)
                         : std::uniform_int_distribution<int>(0, 30)(rng);
            const unsigned pick = rng() % 6;
            // A sender once excused is gone: it sends no more.
            if (pick < (was_excused ? 1u : 3u)) {
                const std::uint64_t serial = pick == 0 ? 1 + rng() % 3 : 9;
                const std::size_t wire = std::uniform_int_distribution<std::size_t>(1, serial == 9 ? 3000 : 400)(rng);
                if (exact.empty() || now - run_at >= kMark) run_at = now, run_bytes = 0;
                run_bytes += wire;
                most_run = std::max(most_run, run_bytes);
                o.queue(serial, wire, now);
                exact.push_back({serial, wire, now});
                if (serial == 9) {
                    flood_waiting += wire;
                } else {
                    others_waiting += wire;
                    others_at.insert(others_at.end(), wire, now);
                }
            } else if (!exact.empty()) {
                std::size_t owed = others_waiting + flood_waiting;
                std::size_t take = std::uniform_int_distribution<std::size_t>(1, std::min<std::size_t>(owed, 8000))(rng);
                o.take(take);
                while (take > 0) {
                    Byte& b = exact.front();
                    const std::size_t part = std::min(take, b.count);
                    if (b.serial == 9) {
                        flood_waiting -= part;
                        flood_episode += part;
                        if (excused) credit += part;
                    } else {
                        others_waiting -= part;
                        others_taken += part;
                    }
                    b.count -= part;
                    take -= part;
                    if (b.count == 0) exact.pop_front();
                }
                if (flood_waiting == 0) flood_episode = 0, excused = false;
            }
            if (step == excuse_at && flood_waiting > 0) {
                net_flow_senders_excuse(o.senders, 9);
                excused = was_excused = true;
                credit += flood_episode;
            }
            credit = std::min(credit, others_waiting);
            // The others' byte at index `i` (from the first ever), its wait.
            auto wait_of = [&](std::size_t i) {
                if (!excused && flood_waiting > 0 && !exact.empty()) return now - exact.front().at;
                return i < others_at.size() ? now - others_at[i] : 0.0;
            };
            const std::size_t due = others_taken + credit;
            const double judged = o.judged(now);
            if (apart) {
                ASSERT_EQ(judged, wait_of(due)) << "step " << step;
                continue;
            }
            const std::size_t slack = 2 * most_run;
            ASSERT_GE(judged, wait_of(due + slack)) << "step " << step;
            ASSERT_LE(judged, wait_of(due > slack ? due - slack : 0) + kMark + 1) << "step " << step;
        }
    }
}

namespace {

// Takes `wire` bytes of the peer's output, as a socket that took them would.
void take(NetConnection& c, std::size_t wire) {
    while (wire > 0) {
        std::size_t budget = NET_PEER_COPIES_PER_FLUSH;
        const std::span<const std::uint8_t> bytes = net_output_next(c.out, &budget);
        if (bytes.empty()) return;
        const std::size_t n = std::min(wire, bytes.size());
        net_flow_taken(c, n);
        wire -= n;
    }
}

// Peers numbered from 1, on no socket.
std::vector<std::unique_ptr<NetConnection>> peers_numbered(std::uint64_t count) {
    std::vector<std::unique_ptr<NetConnection>> peers;
    for (std::uint64_t serial = 1; serial <= count; ++serial) {
        peers.push_back(std::make_unique<NetConnection>());
        peers.back()->serial = serial;
    }
    return peers;
}

// A message of `size` bytes to `player` from player `from`.
std::shared_ptr<const NetEncodedPacket> message(std::uint16_t player, std::uint16_t from, std::size_t size) {
    const std::vector<std::uint8_t> text(size, 'x');
    return net_encoded_packet(net_packet_make(NET_PACKET_MESSAGE, player, from, text.data(), text.size()));
}

constexpr std::uint16_t kPlayer = 5;
constexpr std::size_t kLong = NET_PACKET_PAYLOAD_SIZE - 24;

}  // namespace

TEST(NetgameFlowExcused, SeededFloodsCloseTheFlooderAndKeepTheReaderWhileItReads) {
    // Peer 1 reads at its own pace, at least 10 Mbit, peer 2 floods one of
    // its players faster than it reads, peer 3 sends it a little all along.
    // Simulated time, a pass every 10 ms. Whether the flood passes the cap
    // first or the reader falls behind the bound first, the flooder is
    // closed; the reader, still draining the flood, is kept as long as it
    // reads, however long the drain takes, and closed within the bound of
    // the first message to come once it stops.
    PrivateTmpdir tmp("netgame_flow_excused_");
    const std::shared_ptr<const NetEncodedPacket> flood = message(kPlayer, 7, kLong), honest = message(kPlayer, 8, 40);
    int stopped_readers = 0, closed_behind = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::vector<std::unique_ptr<NetConnection>> peers = peers_numbered(3);
        NetConnection& reader = *peers[0];
        NetFlowState state;
        // Bytes a millisecond: the reader 1.3-4 MB/s and the flood 1-20 MB/s
        // more, or (every third) the reader 1.3-1.4 MB/s and a flood 0.15-0.3
        // MB/s faster, which falls behind the bound before it fills the cap;
        // the honest sender a message every 20-200 ms.
        const bool slow = seed % 3 == 0;
        const double reads = slow ? std::uniform_real_distribution<double>(1300, 1400)(rng)
                                  : std::uniform_real_distribution<double>(1300, 4000)(rng);
        const double floods = reads + (slow ? std::uniform_real_distribution<double>(150, 300)(rng)
                                            : std::uniform_real_distribution<double>(1000, 20000)(rng));
        const int honest_every = std::uniform_int_distribution<int>(2, 20)(rng);
        const bool stops = rng() % 2 == 0;
        const double stop_after = std::uniform_real_distribution<double>(500, 8000)(rng);
        double flooder_closed_at = -1, stopped_at = -1, first_after_stop = -1, read_owed = 0, flood_owed = 0;
        for (int tick = 1; tick <= 9000 && !reader.dead; ++tick) {
            const double now = tick * 10.0;
            if (!peers[1]->dead) {
                for (flood_owed += floods * 10; flood_owed >= flood->size; flood_owed -= flood->size)
                    net_flow_queue_output(reader, flood, {&kPlayer, 1}, now, 2);
            }
            if (tick % honest_every == 0) {
                net_flow_queue_output(reader, honest, {&kPlayer, 1}, now, 3);
                if (stopped_at >= 0 && first_after_stop < 0) first_after_stop = now;
            }
            if (flooder_closed_at >= 0 && stops && stopped_at < 0 && now >= flooder_closed_at + stop_after)
                stopped_at = now;
            if (stopped_at < 0) {
                read_owed += reads * 10;
                const auto n = static_cast<std::size_t>(read_owed);
                take(reader, n);
                read_owed -= static_cast<double>(n);
            }
            net_flow_watch_outputs(state, peers, now);
            if (peers[1]->dead && flooder_closed_at < 0) {
                flooder_closed_at = now;
                closed_behind += net_output_held(reader.out) <= NET_PEER_OUTPUT_CAP;
            }
            ASSERT_FALSE(peers[2]->dead) << "the honest sender, at " << now;
            if (reader.dead) {
                ASSERT_GE(stopped_at, 0) << "the reader closed while it read, at " << now;
                ASSERT_GE(first_after_stop, 0) << "closed with nothing of the others' waiting";
                ASSERT_LE(now, first_after_stop + NET_PEER_BEHIND_MS + kMark + 10);
                ++stopped_readers;
            }
        }
        ASSERT_GT(flooder_closed_at, 0) << "the flooder was never closed";
        if (!slow) {
            ASSERT_LE(flooder_closed_at, NET_PEER_BEHIND_MS + kMark + 20);
        }
        if (stops) {
            ASSERT_TRUE(reader.dead) << "a reader that stopped was kept";
        } else {
            ASSERT_FALSE(reader.dead);
            ASSERT_TRUE(net_output_empty(reader.out)) << "the reader never drained the flood";
        }
    }
    EXPECT_GT(stopped_readers, 5);
    EXPECT_GT(closed_behind, 3);  // the reader behind the bound before the flood passed the cap
    const std::string log = tmp.log();
    EXPECT_NE(log.find("its messages held more than 6 MiB of a peer's output past the cap of 16 MiB"), std::string::npos);
}

TEST(NetgameFlowExcused, APeerThatReadsNoneOfAStreamPaysForItNotItsSender) {
    // A peer that reads nothing of one open sender's stream, more than that
    // sender's limit but within the cap by the bound: the peer left it
    // unread, so the peer is closed and the sender kept.
    PrivateTmpdir tmp("netgame_flow_excused_");
    const std::shared_ptr<const NetEncodedPacket> packet = message(kPlayer, 7, kLong);
    const std::vector<std::unique_ptr<NetConnection>> peers = peers_numbered(2);
    NetFlowState state;
    double now = 0;
    // About 1.5 MB/s: past the sender's limit after some 4.2 s; with the
    // buffers' spare room, some 14 MB held at the bound.
    while (!peers[0]->dead && !peers[1]->dead && now < 2 * NET_PEER_BEHIND_MS) {
        now += 10;
        for (int i = 0; i < 15; ++i) net_flow_queue_output(*peers[0], packet, {&kPlayer, 1}, now, 2);
        net_flow_watch_outputs(state, peers, now);
    }
    EXPECT_TRUE(peers[0]->dead);
    EXPECT_FALSE(peers[1]->dead);
    EXPECT_LE(now, NET_PEER_BEHIND_MS + kMark + 20);
    ASSERT_EQ(peers[0]->senders.waiting.size(), 1u);
    EXPECT_GT(peers[0]->senders.waiting[0].memory, NET_SENDER_OUTPUT_LIMIT);
    EXPECT_LT(net_output_held(peers[0]->out), NET_PEER_OUTPUT_CAP);
    EXPECT_EQ(tmp.log().find("its messages held"), std::string::npos) << tmp.log();
}

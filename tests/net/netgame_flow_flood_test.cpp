// Floods against readers of every speed, through the real outputs and
// judgement on a simulated clock: each 10 ms the senders queue what their
// rates allow, a fake system buffer of the size the host asks for takes what
// it has room for, and the reader takes its pace from it. The flood matrix
// (readers at 0.1-1.25 MB/s, a flooder at 1.2-8x, with and without honest
// senders beside), then seeded mixes of them: the flooder is closed, the
// reader and the honest senders keep their game, every honest message
// arrives in order and soon; and a reader slower than a fair share of its
// honest senders is closed holding nothing much older than the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/netgame_flow.h"
#include "net/netgame_framing.h"
#include "tests/support/sanitizer_build.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr double kFloodTick = 10;
constexpr std::uint16_t kFloodReader = 110;
// What the system takes for a peer on a near link, where nothing stays long
// in flight: its unsent bound, which a send passes by what it fills.
constexpr std::size_t kFloodKernel = 2 * NET_PEER_UNSENT;

struct FloodSender {
    std::uint64_t serial;
    double rate;         // bytes a second
    std::size_t length;  // payload bytes
    bool flood;
    double owed = 0;
    int sent = 0;
};

struct FloodRun {
    double reader_rate;
    std::vector<FloodSender> senders;
};

struct FloodOutcome {
    bool reader_closed = false;
    std::map<std::uint64_t, bool> closed;  // by sender
    std::map<std::uint64_t, int> got;      // honest messages read in order, by sender
    std::map<std::uint64_t, int> sent;
    int bad = 0;                // honest messages out of order
    double worst_delay = 0;     // of an honest message
    double closed_holding = 0;  // the reader's oldest honest byte not read when closed
    std::size_t most_held = 0;  // by the reader's output
    std::string log;
};

// The payload of an honest message: its sender, number and queue time.
std::string flood_honest_text(std::uint64_t sender, int number, double now, std::size_t length) {
    std::string text = std::to_string(sender) + " " + std::to_string(number) + " " + std::to_string(now) + " ";
    text.resize(std::max(length, text.size()), '.');
    return text;
}

FloodOutcome flood_simulate(const FloodRun& run, double seconds) {
    PrivateTmpdir tmp("netgame_flood_sim_");
    FloodOutcome o;
    std::vector<std::unique_ptr<NetConnection>> peers;
    peers.push_back(std::make_unique<NetConnection>());
    NetConnection& reader = *peers.back();
    reader.serial = 1;
    // Peer i + 1 at [i], whether it sends or not.
    std::uint64_t last = 1;
    for (const FloodSender& s : run.senders) last = std::max(last, s.serial);
    for (std::uint64_t serial = 2; serial <= last; ++serial) {
        peers.push_back(std::make_unique<NetConnection>());
        peers.back()->serial = serial;
    }
    std::vector<FloodSender> senders = run.senders;
    std::map<std::uint64_t, std::vector<double>> queued_at;  // honest messages' times, by sender and number
    NetFlowState state;
    std::deque<std::uint8_t> kernel;
    std::deque<double> kernel_at;  // queue time of each honest message's first byte in the kernel, by offset
    NetFramer framer;
    double now = 1000, reading = 0;
    const std::uint16_t to = kFloodReader;
    // Once the flooders are gone the honest senders go on for a while, and
    // then what they sent has time to arrive.
    double stop_sending = 1e300, end = now + seconds * 1000;
    for (; now < end && !reader.dead; now += kFloodTick) {
        bool flooders = false, flooded = false;
        for (const FloodSender& s : senders) {
            flooders |= s.flood && !peers[s.serial - 1]->dead;
            flooded |= s.flood;
        }
        if (flooded && !flooders && stop_sending > now) {
            stop_sending = now + 2000;
            end = std::min(end, now + 2000 + NET_PEER_BEHIND_MS);
        }
        for (FloodSender& s : senders) {
            if (peers[s.serial - 1]->dead || now >= stop_sending) continue;
            s.owed += s.rate * kFloodTick / 1000;
            while (s.owed >= static_cast<double>(s.length + NET_PACKET_HEADER_SIZE)) {
                s.owed -= static_cast<double>(s.length + NET_PACKET_HEADER_SIZE);
                const std::string text =
                    s.flood ? std::string(s.length, 'f') : flood_honest_text(s.serial, s.sent, now, s.length);
                ++s.sent;
                if (!s.flood) queued_at[s.serial].push_back(now);
                const auto packet = net_encoded_packet(net_packet_make(
                    NET_PACKET_MESSAGE, to, static_cast<std::uint16_t>(200 + s.serial), text.data(), text.size()));
                if (net_flow_queue_output(reader, packet, {&to, 1}, now, s.serial))
                    net_flow_watch_outputs(state, peers, now, &reader);
            }
        }
        // The system takes what it has room for, as a send would.
        std::size_t budget = NET_PEER_COPIES_PER_FLUSH;
        while (kernel.size() < kFloodKernel && !reader.dead) {
            const std::span<const std::uint8_t> bytes = net_output_next(reader.out, &budget);
            if (bytes.empty()) break;
            const std::size_t n = std::min(bytes.size(), kFloodKernel - kernel.size());
            kernel.insert(kernel.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            net_output_taken(reader.out, n);
            net_flow_reads_taken(reader.reads, n, now);
        }
        // The reader takes its pace.
        reading += run.reader_rate * kFloodTick / 1000;
        while (reading >= 1 && !kernel.empty()) {
            const std::size_t n = std::min(kernel.size(), static_cast<std::size_t>(reading));
            std::vector<std::uint8_t> got(kernel.begin(), kernel.begin() + static_cast<std::ptrdiff_t>(n));
            kernel.erase(kernel.begin(), kernel.begin() + static_cast<std::ptrdiff_t>(n));
            reading -= static_cast<double>(n);
            for (std::size_t at = 0; at < got.size();) {
                std::size_t used = 0;
                const NetFrameResult r = net_framer_feed(framer, got.data() + at, got.size() - at, &used);
                at += used;
                if (r != NetFrameResult::packet) continue;
                const char* text = reinterpret_cast<const char*>(framer.packet.payload);
                if (text[0] == 'f') continue;
                unsigned long long sender = 0;
                int number = 0;
                double at_time = 0;
                if (std::sscanf(text, "%llu %d %lf", &sender, &number, &at_time) != 3) {
                    ++o.bad;
                    continue;
                }
                int& next = o.got[sender];
                if (number != next) ++o.bad;
                next = number + 1;
                o.worst_delay = std::max(o.worst_delay, now - at_time);
            }
        }
        if (kernel.empty()) reading = std::min(reading, run.reader_rate * kFloodTick / 1000);
        net_flow_watch_outputs(state, peers, now);
        o.most_held = std::max(o.most_held, net_output_held(reader.out));
        if (reader.dead)
            for (const auto& [serial, times] : queued_at) {
                const std::size_t next = static_cast<std::size_t>(o.got[serial]);
                if (next < times.size()) o.closed_holding = std::max(o.closed_holding, now - times[next]);
            }
    }
    o.reader_closed = reader.dead;
    for (const FloodSender& s : senders) {
        o.closed[s.serial] = peers[s.serial - 1]->dead;
        o.sent[s.serial] = s.sent;
    }
    o.log = tmp.log();
    return o;
}

}  // namespace

TEST(NetgameFlowFlood, TheFlooderPaysAtEveryReaderSpeed) {
    int cells = 0;
    for (const double rate : {100e3, 250e3, 500e3, 1e6, 1.25e6})
        for (const double times : {1.2, 2.0, 4.0, 8.0})
            for (const int honest : {0, 2}) {
                SCOPED_TRACE(std::to_string(rate) + " B/s, flood " + std::to_string(times) + "x, honest " +
                             std::to_string(honest));
                FloodRun run{rate, {{2, rate * times, 1000, true}}};
                for (int h = 0; h < honest; ++h)
                    run.senders.push_back({3u + static_cast<std::uint64_t>(h), rate / 20, 100, false});
                const FloodOutcome o = flood_simulate(run, 90);
                EXPECT_TRUE(o.closed.at(2)) << o.log;
                EXPECT_FALSE(o.reader_closed) << o.log;
                for (int h = 0; h < honest; ++h) EXPECT_FALSE(o.closed.at(3u + static_cast<std::uint64_t>(h))) << o.log;
                EXPECT_EQ(o.bad, 0);
                // Past the cap the flood's new copies are dropped.
                EXPECT_LE(o.most_held, NET_PEER_OUTPUT_CAP + 2 * NET_OUTPUT_MADE_CHUNK);
                for (int h = 0; h < honest; ++h)
                    EXPECT_EQ(o.got.at(3u + static_cast<std::uint64_t>(h)),
                              o.sent.at(3u + static_cast<std::uint64_t>(h)));
                // Each honest message waits behind what the system and the
                // copies made ahead hold, and a turn of each sender's.
                const double soon =
                    (kFloodKernel + NET_OUTPUT_AHEAD + 3 * NET_OUTPUT_TURN) / rate * 1000 + 2 * kFloodTick;
                EXPECT_LE(o.worst_delay, soon);
                // One close, naming the flooder and its reader, after at
                // most a line for its copies dropped past the cap.
                const std::string closed = "network game: peer 2 at 0.0.0.0:0 closed, its messages to peer 1 at ";
                const std::string capped = "network game: new messages from peer 2 to peer 1 at ";
                const std::size_t at = o.log.find(closed);
                EXPECT_TRUE(at == 0 || (o.log.find(capped) == 0 && at == o.log.find('\n') + 1)) << o.log;
                EXPECT_EQ(std::count(o.log.begin(), o.log.end(), '\n'), at == 0 ? 1 : 2) << o.log;
                ++cells;
            }
    EXPECT_EQ(cells, 40);
}

// Readers slower than a fair share of each of their honest senders, at
// 100 KB/s, 1 Mbit and 1.25 MB/s: the reader is closed, with what it still
// had to get at most the bound and a second old (or its output past the
// cap first), and no sender is.
TEST(NetgameFlowFlood, AReaderSlowerThanAFairShareOfEachSenderIsClosedSoon) {
    for (const double rate : {100e3, 125e3, 1.25e6})
        for (const int senders : {2, 4}) {
            SCOPED_TRACE(std::to_string(rate) + " B/s, " + std::to_string(senders) + " senders");
            FloodRun run{rate, {}};
            for (int h = 0; h < senders; ++h)
                run.senders.push_back({2u + static_cast<std::uint64_t>(h), rate * 0.6, 500, false});
            const FloodOutcome o = flood_simulate(run, 60);
            EXPECT_TRUE(o.reader_closed);
            EXPECT_NE(o.log.find("peer 1 at 0.0.0.0:0 closed, its output "), std::string::npos) << o.log;
            EXPECT_EQ(std::count(o.log.begin(), o.log.end(), '\n'), 1) << o.log;
            EXPECT_LE(o.closed_holding, NET_PEER_BEHIND_MS + 1000);
            EXPECT_EQ(o.bad, 0);
        }
}

// Seeded mixes: a reader of any speed from 0.1 to 1.5 MB/s, light honest
// senders, and most often a flooder at 1.2-8 times its speed.
TEST(NetgameFlowFlood, SeededFloodsCloseOnlyTheFlooder) {
    int flooded = 0;
    const int seeds = cases_for_this_build(60);
    for (unsigned seed = 1; seed <= static_cast<unsigned>(seeds); ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const double rate = std::uniform_real_distribution<double>(100e3, 1.5e6)(rng);
        FloodRun run{rate, {}};
        const bool flood = rng() % 4 != 0;
        if (flood)
            run.senders.push_back({2, rate * std::uniform_real_distribution<double>(1.2, 8)(rng),
                                   std::uniform_int_distribution<std::size_t>(200, 1024)(rng), true});
        const int honest = std::uniform_int_distribution<int>(flood ? 0 : 1, 3)(rng);
        for (int h = 0; h < honest; ++h)
            run.senders.push_back({3u + static_cast<std::uint64_t>(h),
                                   rate * std::uniform_real_distribution<double>(0.005, 0.1)(rng),
                                   std::uniform_int_distribution<std::size_t>(20, 1000)(rng), false});
        const FloodOutcome o = flood_simulate(run, flood ? 90 : 20);
        EXPECT_FALSE(o.reader_closed) << o.log;
        if (flood) {
            EXPECT_TRUE(o.closed.at(2)) << o.log;
            ++flooded;
        }
        for (int h = 0; h < honest; ++h) {
            const std::uint64_t serial = 3u + static_cast<std::uint64_t>(h);
            EXPECT_FALSE(o.closed.at(serial)) << o.log;
            EXPECT_EQ(o.got.at(serial), o.sent.at(serial));
        }
        EXPECT_EQ(o.bad, 0);
        EXPECT_LE(o.worst_delay,
                  (kFloodKernel + NET_OUTPUT_AHEAD + 4 * (NET_OUTPUT_TURN + NET_PACKET_BUFFER_SIZE)) / rate * 1000 +
                      2 * kFloodTick);
    }
    EXPECT_GT(flooded, seeds / 2);
}

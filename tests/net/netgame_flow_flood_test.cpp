// Floods, streams, bursts and pauses against readers of every speed, through
// the real outputs and judgement on a simulated clock: each 10 ms the
// senders' programs make what their rates allow, the host reads each sender
// not held (a held one's messages wait in its own socket, as a real one's
// do), a fake system buffer of the size the host asks for takes what it has
// room for, and each reader takes its pace from it, or nothing while it
// pauses. Named rows, then seeded mixes of them: no honest party is closed,
// every flooder is held, every honest message arrives, in order, per sender
// and recipient, light senders' soon, and the outputs stay within their
// bound; a reader slower than a broadcast its other players keep up with is
// closed holding nothing much older than the bound, and nobody else waits
// long for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

constexpr double kTick = 10;
constexpr double kStart = 1000;  // the simulated clock at the start, ms
// What the system takes for a peer on a near link, where nothing stays long
// in flight: its unsent bound, which a send passes by what it fills.
constexpr std::size_t kKernel = 2 * NET_PEER_UNSENT;
// Bytes the host reads of one sender per tick at most, 100 MB/s: a pass
// takes 16 packets, and a busy worker makes many passes in 10 ms.
constexpr std::size_t kReadPerTick = 1u << 20;
constexpr double kMbit = 125000;  // bytes a second

struct SimReader {
    double rate;  // bytes a second
    double pause_from = 0, pause_to = 0;  // ms from the start, no reading between
};

struct SimSender {
    double rate;         // bytes a second while it sends
    std::size_t length;  // payload bytes
    bool flood = false;
    int to = -1;                    // reader index, or -1 for all
    std::size_t total = 0;          // bytes it sends in all (0: until the end)
    double from = 0;                // ms from the start
};

struct SimOutcome {
    std::vector<bool> reader_closed, sender_closed;
    std::vector<double> held_ms;                 // by sender
    std::map<std::pair<int, int>, int> got;      // (sender, reader): honest messages read in order
    std::map<std::pair<int, int>, int> sent;     // (sender, reader): honest messages the host took
    std::vector<int> made;                       // by sender: honest messages its program made
    int bad = 0;                                 // honest messages out of order
    std::vector<double> worst_delay;             // by sender: from its program to a reader
    std::map<std::pair<int, int>, double> delay_to;  // (sender, reader): the worst
    std::vector<double> closed_holding;          // by reader: oldest honest message not read when closed
    std::vector<double> last_arrival;            // by sender, ms from the start
    std::size_t most_held = 0;                   // all outputs together, memory
    std::size_t most_owed = 0;                   // all outputs together, wire bytes
    std::string log;
};

// A message its program made: its number among the sender's honest ones,
// or -1 for a flood's.
struct Made {
    double at;
    int number;
};

// The payload of an honest message: its sender, number and making time.
std::string honest_text(int sender, int number, double now, std::size_t length) {
    std::string text = std::to_string(sender) + " " + std::to_string(number) + " " + std::to_string(now) + " ";
    text.resize(std::max(length, text.size()), '.');
    return text;
}

// A reader's side: the system's buffer for it, its framer, what it may
// still read this tick, and the honest copies on their way to it.
struct SimReaderState {
    std::vector<std::uint8_t> kernel;
    NetFramer framer;
    double reading = 0;
    std::map<int, std::deque<double>> waiting;  // by sender: making times of copies not yet read
};

// The reader `r` reads the first n bytes of its system buffer at `now`.
void read_honest(SimReaderState& st, std::size_t r, std::size_t n, double now, SimOutcome& o) {
    for (std::size_t at = 0; at < n;) {
        std::size_t used = 0;
        const NetFrameResult fr = net_framer_feed(st.framer, st.kernel.data() + at, n - at, &used);
        at += used;
        if (fr != NetFrameResult::packet) continue;
        const char* text = reinterpret_cast<const char*>(st.framer.packet.payload);
        if (text[0] == 'f') continue;
        int sender = 0, number = 0;
        double made_at = 0;
        if (std::sscanf(text, "%d %d %lf", &sender, &number, &made_at) != 3) {
            ++o.bad;
            continue;
        }
        int& next = o.got[{sender, static_cast<int>(r)}];
        if (number != next) ++o.bad;
        next = number + 1;
        st.waiting[sender].pop_front();
        const auto s = static_cast<std::size_t>(sender);
        o.worst_delay[s] = std::max(o.worst_delay[s], now - made_at);
        double& to = o.delay_to[{sender, static_cast<int>(r)}];
        to = std::max(to, now - made_at);
        o.last_arrival[s] = now - kStart;
    }
}

SimOutcome simulate(const std::vector<SimReader>& readers, const std::vector<SimSender>& senders, double seconds) {
    PrivateTmpdir tmp("netgame_flood_sim_");
    const std::size_t nr = readers.size(), ns = senders.size();
    SimOutcome o;
    o.reader_closed.assign(nr, false);
    o.sender_closed.assign(ns, false);
    o.held_ms.assign(ns, 0);
    o.made.assign(ns, 0);
    o.worst_delay.assign(ns, 0);
    o.closed_holding.assign(nr, 0);
    o.last_arrival.assign(ns, 0);
    // Readers are peers 1..nr, senders nr+1.. .
    std::vector<std::unique_ptr<NetConnection>> peers;
    for (std::size_t i = 0; i < nr + ns; ++i) {
        peers.push_back(std::make_unique<NetConnection>());
        peers.back()->serial = i + 1;
    }
    std::vector<SimReaderState> rs(nr);
    struct SenderState {
        double owed = 0;
        std::size_t made_bytes = 0;
        std::deque<Made> backlog;  // made by its program, not yet taken by the host
    };
    std::vector<SenderState> ss(ns);
    NetFlowState state;
    const double start = kStart, stop = start + seconds * 1000;
    // After the senders stop, what they sent has time to arrive.
    const double end = stop + 120000;
    auto reader_of = [&](std::size_t r) -> NetConnection& { return *peers[r]; };
    auto sender_of = [&](std::size_t s) -> NetConnection& { return *peers[nr + s]; };
    for (double now = start; now < end; now += kTick) {
        const double t = now - start;
        bool left = false;
        // The programs make their messages.
        for (std::size_t s = 0; s < ns; ++s) {
            const SimSender& d = senders[s];
            SenderState& st = ss[s];
            if (sender_of(s).dead || now >= stop || t < d.from || (d.total && st.made_bytes >= d.total)) continue;
            st.owed += d.rate * kTick / 1000;
            const std::size_t size = d.length + NET_PACKET_HEADER_SIZE;
            while (st.owed >= static_cast<double>(size) && !(d.total && st.made_bytes >= d.total)) {
                st.owed -= static_cast<double>(size);
                st.made_bytes += size;
                // A flooder's socket holds more than the host reads in a
                // tick; its program blocks on the rest, which changes nothing.
                if (d.flood && st.backlog.size() < 8192) st.backlog.push_back({now, -1});
                else if (!d.flood)
                    st.backlog.push_back({now, o.made[s]++});
            }
        }
        // The host reads every sender it does not hold, and relays.
        for (std::size_t s = 0; s < ns; ++s) {
            NetConnection& c = sender_of(s);
            SenderState& st = ss[s];
            if (c.dead) continue;
            for (std::size_t taken = 0; taken < kReadPerTick && !c.held && !st.backlog.empty();
                 taken += senders[s].length + NET_PACKET_HEADER_SIZE) {
                const Made m = st.backlog.front();
                st.backlog.pop_front();
                const SimSender& d = senders[s];
                const std::string text =
                    d.flood ? std::string(d.length, 'f') : honest_text(static_cast<int>(s), m.number, m.at, d.length);
                const auto packet = net_encoded_packet(net_packet_make(
                    NET_PACKET_MESSAGE, 1000, static_cast<std::uint16_t>(200 + s), text.data(), text.size()));
                for (std::size_t r = 0; r < nr; ++r) {
                    if (d.to >= 0 && static_cast<std::size_t>(d.to) != r) continue;
                    NetConnection& reader = reader_of(r);
                    if (reader.dead) continue;
                    const std::uint16_t to = static_cast<std::uint16_t>(1000 + r);
                    net_flow_sent_add(c.sent, reader.serial, packet->size);
                    if (!d.flood) {
                        ++o.sent[{static_cast<int>(s), static_cast<int>(r)}];
                        rs[r].waiting[static_cast<int>(s)].push_back(m.at);
                    }
                    if (net_flow_queue_output(reader, packet, {&to, 1}, now, c))
                        net_flow_watch_outputs(state, peers, now);
                }
            }
        }
        // A read that found nothing more waiting, as the host's would.
        for (std::size_t s = 0; s < ns; ++s)
            if (!sender_of(s).held && ss[s].backlog.empty()) sender_of(s).dry_at = now;
        // Held: the host stopped reading it with messages left.
        for (std::size_t s = 0; s < ns; ++s)
            if (sender_of(s).held && !ss[s].backlog.empty()) o.held_ms[s] += kTick;
        for (std::size_t r = 0; r < nr; ++r) {
            NetConnection& reader = reader_of(r);
            SimReaderState& st = rs[r];
            if (reader.dead) continue;
            // The system takes what it has room for, as a send would, and the
            // reader its pace from it, or nothing while it pauses; as often
            // in a tick as its pace lets it.
            const bool pausing = t >= readers[r].pause_from && t < readers[r].pause_to;
            if (!pausing) st.reading += readers[r].rate * kTick / 1000;
            for (;;) {
                std::size_t budget = NET_PEER_COPIES_PER_FLUSH;
                while (st.kernel.size() < kKernel) {
                    const std::span<const std::uint8_t> bytes = net_output_next(reader.out, &budget);
                    if (bytes.empty()) break;
                    const std::size_t n = std::min(bytes.size(), kKernel - st.kernel.size());
                    st.kernel.insert(st.kernel.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
                    net_output_taken(reader.out, n);
                    net_flow_reads_taken(reader.reads, n, now);
                }
                const std::size_t n = std::min(st.kernel.size(), static_cast<std::size_t>(st.reading));
                if (n == 0) break;
                st.reading -= static_cast<double>(n);
                read_honest(st, r, n, now, o);
                st.kernel.erase(st.kernel.begin(), st.kernel.begin() + static_cast<std::ptrdiff_t>(n));
            }
            if (st.kernel.empty()) st.reading = std::min(st.reading, readers[r].rate * kTick / 1000);
        }
        net_flow_watch_outputs(state, peers, now);
        std::size_t held = 0, owed = 0;
        for (std::size_t r = 0; r < nr; ++r) {
            held += net_output_held(reader_of(r).out);
            owed += net_output_owed(reader_of(r).out);
            if (reader_of(r).dead && !o.reader_closed[r]) {
                o.reader_closed[r] = true;
                for (const auto& [sender, times] : rs[r].waiting)
                    if (!times.empty()) o.closed_holding[r] = std::max(o.closed_holding[r], now - times.front());
            }
            left |= !reader_of(r).dead && (!net_output_empty(reader_of(r).out) || !rs[r].kernel.empty());
        }
        o.most_held = std::max(o.most_held, held);
        o.most_owed = std::max(o.most_owed, owed);
        for (std::size_t s = 0; s < ns; ++s) left |= !sender_of(s).dead && !ss[s].backlog.empty() && !senders[s].flood;
        if (now >= stop && !left) break;
    }
    for (std::size_t s = 0; s < ns; ++s) o.sender_closed[s] = sender_of(s).dead;
    o.log = tmp.log();
    return o;
}

// Every honest message the host took from a sender reached each open
// reader it went to, and the sender's program had every one taken.
void expect_all_honest_arrived(const std::vector<SimSender>& senders, const SimOutcome& o) {
    EXPECT_EQ(o.bad, 0);
    for (const auto& [key, count] : o.sent) {
        if (o.reader_closed[static_cast<std::size_t>(key.second)]) continue;
        const auto got = o.got.find(key);
        EXPECT_EQ(got == o.got.end() ? 0 : got->second, count) << "sender " << key.first << " reader " << key.second;
    }
    for (std::size_t s = 0; s < senders.size(); ++s) {
        if (senders[s].flood || o.sender_closed[s]) continue;
        int most = 0;
        for (const auto& [key, count] : o.sent)
            if (key.first == static_cast<int>(s)) most = std::max(most, count);
        EXPECT_EQ(most, o.made[s]) << "sender " << s << " had messages left in its socket";
    }
}

// The outputs of `readers` and `senders` stay within their bound. A reader
// alone owes at most each sender's share and a packet over, and the copies
// made ahead; beside others, what a sender let past for it adds, to the
// cap. The memory is at most twice that, as buffers grow, and a chunk per
// sender.
void expect_bounded(const SimOutcome& o, std::size_t readers, std::size_t senders) {
    const std::size_t alone = senders * (NET_PEER_OUTPUT_HIGH + NET_PACKET_BUFFER_SIZE) + NET_OUTPUT_AHEAD;
    const std::size_t owed = readers == 1 ? alone : readers * (NET_PEER_OUTPUT_CAP + alone);
    EXPECT_LE(o.most_owed, owed);
    EXPECT_LE(o.most_held, 2 * owed + readers * (senders + 1) * 2 * NET_OUTPUT_MADE_CHUNK);
}

// A light sender's message waits at most behind what the system and the
// copies made ahead hold, and a turn of each other sender's.
double soon_for(double rate, std::size_t senders) {
    return (kKernel + NET_OUTPUT_AHEAD + senders * (NET_OUTPUT_TURN + NET_PACKET_BUFFER_SIZE)) / rate * 1000 +
           NET_HOLD_FOR_OTHERS_MS + 3 * kTick;
}

}  // namespace

// A lone flooder at 1.2-8x of readers at 0.8-10 Mbit, with and without light
// honest senders beside: the flooder is held, never the reader closed, the
// honest get every message soon, the outputs stay small.
TEST(NetgameFlowFlood, AFlooderIsHeldAtEveryReaderSpeed) {
    int cells = 0;
    for (const double rate : {100e3, 250e3, 500e3, 1e6, 1.25e6})
        for (const double times : {1.2, 2.0, 4.0, 8.0})
            for (const int honest : {0, 2}) {
                SCOPED_TRACE(std::to_string(rate) + " B/s, flood " + std::to_string(times) + "x, honest " +
                             std::to_string(honest));
                std::vector<SimSender> senders = {{rate * times, 1000, true, 0}};
                for (int h = 0; h < honest; ++h) senders.push_back({rate / 20, 100, false, 0});
                const SimOutcome o = simulate({{rate}}, senders, 30);
                EXPECT_FALSE(o.reader_closed[0]) << o.log;
                EXPECT_GT(o.held_ms[0], 10000) << "the flooder was not held";
                for (std::size_t s = 0; s < senders.size(); ++s) EXPECT_FALSE(o.sender_closed[s]) << o.log;
                expect_all_honest_arrived(senders, o);
                for (int h = 1; h <= honest; ++h)
                    EXPECT_LE(o.worst_delay[static_cast<std::size_t>(h)], soon_for(rate, senders.size()));
                expect_bounded(o, 1, senders.size());
                EXPECT_EQ(o.log, "");
                ++cells;
            }
    EXPECT_EQ(cells, 40);
}

// The rows a game meets: two flooders at one reader; a flooder beside an
// honest stream or burst; a level file at frame pace (64 KB a frame) to a
// 1-2 Mbit player; a reader that pauses 3 s in a 4 MB snapshot. Nobody is
// closed, every flooder is held, every honest message arrives in order.
TEST(NetgameFlowFlood, NamedRowsCloseNobodyAndHoldEveryFlooder) {
    struct Row {
        const char* what;
        std::vector<SimReader> readers;
        std::vector<SimSender> senders;
        double seconds;
    };
    const Row rows[] = {
        {"two flooders at 1.2x each, 1 Mbit",
         {{1 * kMbit}},
         {{1.2 * kMbit, 1000, true, 0}, {1.2 * kMbit, 1000, true, 0}, {kMbit / 50, 200, false, 0}},
         30},
        {"two flooders at 1.2x each, 5 Mbit",
         {{5 * kMbit}},
         {{6 * kMbit, 1000, true, 0}, {6 * kMbit, 1000, true, 0}, {kMbit / 50, 200, false, 0}},
         30},
        {"an honest stream at 40 % of 10 Mbit beside a 1.2x flood",
         {{10 * kMbit}},
         {{12 * kMbit, 1000, true, 0}, {4 * kMbit, 1000, false, 0}},
         30},
        {"an honest stream at 60 % of 10 Mbit beside a 1.2x flood: paced to its share",
         {{10 * kMbit}},
         {{12 * kMbit, 1000, true, 0}, {6 * kMbit, 1000, false, 0, 12u << 20}},
         30},
        {"an honest 4 MB burst beside a 2x flood, 10 Mbit",
         {{10 * kMbit}},
         {{20 * kMbit, 1000, true, 0}, {1e9, 1000, false, 0, 4u << 20, 5000}},
         30},
        {"a 5 MB level file at 64 KB a frame to a 1 Mbit player",
         {{1 * kMbit}, {10 * kMbit}},
         {{64000 * 60.0, 1000, false, 0, 5u << 20}, {kMbit / 20, 200, false, -1}},
         20},
        {"a 10 MB level file at 64 KB a frame to a 2 Mbit player",
         {{2 * kMbit}, {10 * kMbit}},
         {{64000 * 60.0, 1000, false, 0, 10u << 20}, {kMbit / 20, 200, false, -1}},
         20},
        {"a 10 Mbit reader pausing 3 s while a 4 MB snapshot comes",
         {{10 * kMbit, 1000, 4000}},
         {{1e9, 1000, false, 0, 4u << 20, 1000}, {kMbit / 20, 200, false, 0}},
         20},
        {"a 10 Mbit reader pausing 3 s in a 4 MB snapshot broadcast to it and a 100 Mbit one",
         {{10 * kMbit, 1000, 4000}, {100 * kMbit}},
         {{1e9, 1000, false, -1, 4u << 20, 1000}, {kMbit / 20, 200, false, -1}},
         20},
        {"a flooder at all of three 2 Mbit readers, an honest broadcast beside",
         {{2 * kMbit}, {2 * kMbit}, {2 * kMbit}},
         {{4 * kMbit, 1000, true, -1}, {kMbit / 20, 300, false, -1}},
         30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const SimOutcome o = simulate(row.readers, row.senders, row.seconds);
        for (std::size_t r = 0; r < row.readers.size(); ++r) EXPECT_FALSE(o.reader_closed[r]) << o.log;
        for (std::size_t s = 0; s < row.senders.size(); ++s) {
            EXPECT_FALSE(o.sender_closed[s]) << o.log;
            if (row.senders[s].flood) {
                EXPECT_GT(o.held_ms[s], 5000) << "flooder " << s << " was not held";
            }
        }
        expect_all_honest_arrived(row.senders, o);
        expect_bounded(o, row.readers.size(), row.senders.size());
        EXPECT_EQ(o.log, "");
        std::printf("%s: held %.1f s, last honest at %.1f s, worst delay %.0f ms\n", row.what, o.held_ms[0] / 1000,
                    o.last_arrival[0] / 1000, o.worst_delay[0]);
    }
}

// Readers slower than an honest broadcast their other players keep up with,
// at 0.8, 1 and 10 Mbit beside 100 Mbit ones: the slow one is closed, with
// what it still had to get at most the bound and a second old, and the
// broadcast reaches the others with at most the hold's delay.
TEST(NetgameFlowFlood, AReaderSlowerThanABroadcastTheOthersKeepUpWithIsClosedSoon) {
    for (const double rate : {100e3, 125e3, 1.25e6})
        for (const int senders : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(rate) + " B/s, " + std::to_string(senders) + " senders");
            std::vector<SimSender> list;
            for (int h = 0; h < senders; ++h) list.push_back({rate * 1.5 / senders, 500, false, -1});
            const SimOutcome o = simulate({{rate}, {100 * kMbit}, {100 * kMbit}}, list, 20);
            EXPECT_TRUE(o.reader_closed[0]);
            EXPECT_FALSE(o.reader_closed[1] || o.reader_closed[2]) << o.log;
            EXPECT_NE(o.log.find("peer 1 at 0.0.0.0:0 closed, its output "), std::string::npos) << o.log;
            EXPECT_EQ(std::count(o.log.begin(), o.log.end(), '\n'), 1) << o.log;
            EXPECT_LE(o.closed_holding[0], NET_PEER_BEHIND_MS + 1000);
            expect_all_honest_arrived(list, o);
            for (int h = 0; h < senders; ++h)
                for (int r = 1; r <= 2; ++r)
                    EXPECT_LT(o.delay_to.at({h, r}), 1000) << "the others waited for the slow one";
            std::printf("%.0f B/s, %d senders: closed holding %.0f ms, the others' worst delay %.0f ms\n", rate, senders,
                        o.closed_holding[0], std::max(o.delay_to.at({0, 1}), o.delay_to.at({0, 2})));
        }
}

// Seeded mixes: one to four readers at 0.5-100 Mbit, some pausing up to 3 s;
// none to two flooders at 1.2-8x, at one reader or at all (then of the
// fastest); light honest senders to one or all; honest large sends (a burst
// or a file at frame pace) to one reader. Each mix against the promises.
TEST(NetgameFlowFlood, SeededMixesKeepEveryPromise) {
    int mixes = 0, flooders = 0, large = 0, paused = 0;
    const int seeds = cases_for_this_build(200);
    for (unsigned seed = 1; seed <= static_cast<unsigned>(seeds); ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
        const int nr = std::uniform_int_distribution<int>(1, 4)(rng);
        std::vector<SimReader> readers;
        double fastest = 0, slowest = 1e18;
        for (int r = 0; r < nr; ++r) {
            // Link speeds spread evenly over their logarithm, 0.5 to 100 Mbit.
            SimReader reader{0.5 * kMbit * std::pow(200.0, uniform(0, 1))};
            if (rng() % 4 == 0) {
                reader.pause_from = uniform(500, 8000);
                reader.pause_to = reader.pause_from + uniform(500, 3000);
                ++paused;
            }
            fastest = std::max(fastest, reader.rate);
            slowest = std::min(slowest, reader.rate);
            readers.push_back(reader);
        }
        std::vector<SimSender> senders;
        const int floods = std::uniform_int_distribution<int>(0, 2)(rng);
        for (int f = 0; f < floods; ++f) {
            const int to = rng() % 2 == 0 ? -1 : static_cast<int>(rng() % static_cast<unsigned>(nr));
            const double base = to < 0 ? fastest : readers[static_cast<std::size_t>(to)].rate;
            senders.push_back({base * uniform(1.2, 8), std::uniform_int_distribution<std::size_t>(200, 1024)(rng),
                               true, to});
            ++flooders;
        }
        const int light = std::uniform_int_distribution<int>(floods ? 0 : 1, 3)(rng);
        for (int h = 0; h < light; ++h) {
            const int to = rng() % 2 == 0 ? -1 : static_cast<int>(rng() % static_cast<unsigned>(nr));
            const double base = to < 0 ? slowest : readers[static_cast<std::size_t>(to)].rate;
            senders.push_back({base * uniform(0.005, 0.08), std::uniform_int_distribution<std::size_t>(20, 1000)(rng),
                               false, to});
        }
        if (rng() % 2 == 0) {
            const int to = static_cast<int>(rng() % static_cast<unsigned>(nr));
            const double rate = readers[static_cast<std::size_t>(to)].rate;
            const bool file = rng() % 2 == 0;
            senders.push_back({file ? 64000 * 60.0 : 1e9, 1000, false, to,
                               static_cast<std::size_t>(rate * uniform(0.5, 4)), uniform(0, 5000)});
            ++large;
        }
        std::string mix;
        for (const SimReader& r : readers)
            mix += "reader " + std::to_string(r.rate) + " B/s pause " + std::to_string(r.pause_from) + "-" +
                   std::to_string(r.pause_to) + "\n";
        for (const SimSender& d : senders)
            mix += std::string(d.flood ? "flooder " : "honest ") + std::to_string(d.rate) + " B/s of " +
                   std::to_string(d.length) + " to " + std::to_string(d.to) + " total " + std::to_string(d.total) +
                   " from " + std::to_string(d.from) + "\n";
        SCOPED_TRACE(mix);
        const SimOutcome o = simulate(readers, senders, 15);
        for (int r = 0; r < nr; ++r) EXPECT_FALSE(o.reader_closed[static_cast<std::size_t>(r)]) << r << o.log;
        for (std::size_t s = 0; s < senders.size(); ++s) {
            EXPECT_FALSE(o.sender_closed[s]) << s << o.log;
            if (senders[s].flood) {
                EXPECT_GT(o.held_ms[s], 1000) << "flooder " << s << " was not held";
            }
        }
        expect_all_honest_arrived(senders, o);
        // A light sender's messages come soon, a pause of its reader apart.
        const std::size_t count = senders.size();
        for (std::size_t s = 0; s < count; ++s) {
            if (senders[s].flood || senders[s].total) continue;
            double bound = 0;
            for (int r = 0; r < nr; ++r)
                if (senders[s].to < 0 || senders[s].to == r) {
                    const SimReader& reader = readers[static_cast<std::size_t>(r)];
                    bound = std::max(bound, soon_for(reader.rate, count) + (reader.pause_to - reader.pause_from));
                }
            EXPECT_LE(o.worst_delay[s], bound) << "light sender " << s;
        }
        expect_bounded(o, static_cast<std::size_t>(nr), senders.size());
        EXPECT_EQ(o.log, "");
        ++mixes;
    }
    std::printf("%d mixes: %d flooders, %d large honest sends, %d pauses\n", mixes, flooders, large, paused);
    EXPECT_GT(flooders, seeds / 2);
    EXPECT_GT(large, seeds / 4);
    EXPECT_GT(paused, seeds / 8);
}

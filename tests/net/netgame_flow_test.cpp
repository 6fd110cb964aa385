// The network game's flow control over a table of peer mixes, each peer a
// thread of its own on loopback and the host a process of its own, so its
// peak memory can be read from /proc. Every message carries its sender's
// sequence number, checked per sender at each reader. A slow, trickling or
// wide peer costs only itself: the honest peers' messages all arrive while
// it still holds its backlog. A host program that stalls makes the peers
// wait, closing none; one that never reads one of its own players refuses
// that sender alone; a joiner that stalls refuses senders only while they
// are over their part. Honest round trips are printed for the record.
// Heavy honest senders keep within what their recipients have taken, so a
// machine slower than their frames slows them rather than failing them.
#include "net/netgame_commands.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/netgame_framing.h"
#include "net/netgame_unread.h"
#include "net/netgame_worker.h"
#include "platform/clock.h"
#include "tests/net/joiner_taken.h"
#include "tests/net/net_test_support.h"
#include "tests/net/netgame_host_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace {

// Per sender, the numbers must come in order; a gap is counted, a repeat
// or a step back is bad.
struct SequenceCheck {
    std::map<int, int> next;
    std::map<int, int> gaps_of;
    long read = 0, gaps = 0, bad = 0;
    void take(int sender, int number) {
        ++read;
        int& expected = next[sender];
        if (number < expected) ++bad;
        else if (number > expected) ++gaps, ++gaps_of[sender];
        expected = number + 1;
    }
};

// A message's text: its number, padded to `size`.
std::string numbered(int number, std::size_t size) {
    std::string text = std::to_string(number);
    text.push_back(' ');
    text.resize(size, 'x');
    return text;
}

}  // namespace

// The host's side, run as "flowhost PORT MODE DIR EXPECT". MODE "relay": its player
// reads every frame. "stall": its player reads nothing until DIR/go, and it
// says "full" once its unread messages reach the bound. "ownunread": its
// first player broadcasts 10 numbered messages of 1,000 bytes a frame from DIR/go on and
// reads what it gets; its second, which the program never reads, gets them
// too; it says "refused" once the second's copies are refused. "ownsilent":
// as "ownunread" up to EXPECT messages, reading none of its players. Every
// mode ends at DIR/end, or once
// its player read EXPECT messages when that is above 0, with a line of
// results; it closes the game at DIR/end.
int run_netgame_flow_host(std::istringstream& in) {
    int port = 0;
    long expect = 0;
    std::string mode, dir;
    in >> port >> mode >> dir >> expect;
    NetSession* s = net_session_create();
    if (net_session_host(s, port) != 1) return 2;
    const std::uint16_t me = net_player_create(s, "h");
    const std::uint16_t other = mode == "ownunread" || mode == "ownsilent" ? net_player_create(s, "b") : 0;
    const long rss_before = status_kb("VmRSS");
    std::printf("ready %d\n", me);
    std::fflush(stdout);
    SequenceCheck check;
    bool stalled = mode == "stall", said = false, printed = false;
    int own_sent = 0;
    std::size_t most_unread = 0;
    const double give_up = platform_clock_ms() + kHostHangMs;
    while (platform_clock_ms() < give_up) {
        {
            RtMutexGuard lock(&s->mutex);
            most_unread = std::max(most_unread, s->unread.total);
            if (!said && mode == "stall" &&
                most_unread + net_unread_charge(NET_PACKET_PAYLOAD_SIZE) > NET_UNREAD_TOTAL)
                said = true;
            if (!said && mode == "ownunread") {
                const auto it = s->unread.recipients.find(other);
                said = it != s->unread.recipients.end() && it->second.refused;
            }
        }
        if (said && !printed) {
            printed = true;
            std::printf("%s\n", mode == "stall" ? "full" : "refused");
            std::fflush(stdout);
        }
        if (stalled) stalled = !std::filesystem::exists(dir + "/go");
        const bool end = std::filesystem::exists(dir + "/end") ||
                         (expect > 0 && check.read >= expect && (mode != "ownunread" || printed));
        const bool sends = mode == "ownunread" || (mode == "ownsilent" && own_sent < expect);
        if (sends && std::filesystem::exists(dir + "/go"))
            for (int i = 0; i < 10; ++i)
                own_sent += net_player_send_message(s, me, 0, numbered(own_sent, 1000).c_str());
        if (!stalled && mode != "ownsilent")
            for (std::string got = net_player_read_message(s, me); !got.empty(); got = net_player_read_message(s, me))
                check.take(net_last_message_sender(), std::atoi(got.c_str()));
        while (net_pop_left_player(s) != 0) {
        }
        if (end) break;
        platform_sleep_ms(5);  // the rest of a frame
    }
    std::printf("read=%ld gaps=%ld bad=%ld running=%d own_sent=%d most_unread_kb=%zu hwm_kb=%ld rss_before_kb=%ld\n",
                check.read, check.gaps, check.bad, net_session_is_running(s), own_sent, most_unread >> 10,
                status_kb("VmHWM"), rss_before);
    std::fflush(stdout);
    // The game stays up until the test has looked at its peers.
    while (!std::filesystem::exists(dir + "/end") && platform_clock_ms() < give_up) platform_sleep_ms(5);
    net_session_close(s);
    net_session_shutdown(&s);
    return 0;
}

namespace {

// The host process, run as "flowhost PORT MODE DIR EXPECT".
NetgameHostProcess flow_host(const std::string& mode, std::uint16_t port, long expect = 0) {
    return NetgameHostProcess("flowhost " + std::to_string(port) + " " + mode + " DIR " + std::to_string(expect), true);
}

void expect_peak_bounded(const std::string& line) {
    if (kThreadSanitized) return;
    if (kSanitized) EXPECT_LT(result_figure(line, "hwm_kb") - result_figure(line, "rss_before_kb"), 160 * 1024) << line;
    else EXPECT_LT(result_figure(line, "hwm_kb"), 160 * 1024) << line;
}

using Clock = double;

// Paces honest senders by what their recipients have taken, not by the
// clock alone: a frame goes only while every recipient has taken all but
// `window` bytes of what was sent its way (give or take a frame of each
// sender). The host then never holds more than that for an honest reader,
// so its rule on a reader behind cannot meet one however slow the machine;
// on a machine that keeps up the senders keep their frames' pace.
struct TakenPace {
    struct Recipient {
        // Bytes of the senders' messages it has taken; below 0 once it is gone.
        std::function<long()> taken;
        // Copies of each message it gets, one per player of it.
        int copies = 1;
        // Its own sends, which do not come back to it.
        const std::atomic<long>* own = nullptr;
    };
    long window = 1 << 20;
    // Each sender keeps within its equal part of what each recipient took
    // and of the window as well: the host takes from its senders' queues in
    // turns, so a sender that got ahead of the others waits longest there,
    // and would be behind in a recipient that keeps up with the whole.
    bool even_parts = false;
    std::vector<const std::atomic<long>*> sent;
    std::vector<Recipient> recipients;

    bool room_for(long bytes, const std::atomic<long>* mine = nullptr) const {
        long all = bytes;
        for (const std::atomic<long>* s : sent) all += s->load();
        const long senders = static_cast<long>(sent.size());
        for (const Recipient& r : recipients) {
            const long taken = r.taken();
            if (taken < 0) continue;
            if ((all - (r.own ? r.own->load() : 0)) * r.copies - taken > window) return false;
            if (even_parts && mine && (mine->load() + bytes) * r.copies * senders - taken > window) return false;
        }
        return true;
    }
    // Waits for room for `bytes` more; false once `stop` is set.
    bool wait_room(long bytes, const std::atomic<bool>& stop, const std::atomic<long>* mine = nullptr) const {
        while (!room_for(bytes, mine))
            if (stop) return false;
            else platform_sleep_ms(2);
        return true;
    }
};

// A joiner as a recipient of paced senders, from the moment it is called.
TakenPace::Recipient paced_joiner(NetSession* joiner, int copies) {
    const JoinerTakenSince taken(joiner);
    if (taken.before < 0) ADD_FAILURE() << "no count of what the joiner took: its senders would go unpaced";
    return {taken, copies, nullptr};
}

// A raw peer on a thread of its own: creates its players, then sends
// `frames` frames of `per_frame` numbered messages to `to` (0: everyone),
// one frame every `frame_ms`, and reads all the while at up to a rate.
struct FlowPeer {
    int fd = -1;
    std::vector<std::uint16_t> ids;
    std::atomic<bool> ended{false}, sent_all{false}, failed{false};
    std::atomic<long> bytes_read{0};
    // The bytes of the messages it sent, counted before they go.
    std::atomic<long> bytes_sent{0};
    // Of the messages to its first player, under `lock` while it reads.
    SequenceCheck check;
    // Their bytes by sender.
    std::map<int, long> bytes_from;
    std::vector<double> trips;
    // When each HELLO went, and how long each answered one took.
    std::vector<double> queries_sent, query_trips;
    std::mutex lock;
    std::thread sender, reader;
    std::atomic<bool> stop{false};

    // `window`: the receive buffer, 0 for the system's.
    FlowPeer(std::uint16_t port, int players, int window = 0) {
        fd = window > 0 ? loopback_connect(port, window) : loopback_connect(port);
        std::string creates;
        for (int i = 0; i < players; ++i)
            creates += bytes_of(net_create_request(NET_ID_REQUEST_QUEUED, false, "p"));
        if (fd < 0 || !send_all(fd, creates)) {
            failed = true;
            return;
        }
        NetFramer framer;
        char buf[65536];
        while (static_cast<int>(ids.size()) < players) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) break;
            const ssize_t r = recv(fd, buf, sizeof buf, 0);
            if (r <= 0) break;
            feed(framer, buf, static_cast<std::size_t>(r), [&](const NetPacket& pk) {
                if (pk.type == NET_PACKET_PLAYER_CREATED) ids.push_back(pk.to);
            });
        }
        if (static_cast<int>(ids.size()) != players) failed = true;
    }
    ~FlowPeer() {
        stop = true;
        join();
        if (fd >= 0) close(fd);
    }
    static std::string bytes_of(const NetPacket& p) {
        std::string out(NET_PACKET_BUFFER_SIZE, '\0');
        out.resize(net_packet_encode(p, reinterpret_cast<std::uint8_t*>(out.data())));
        return out;
    }
    template <class F>
    static void feed(NetFramer& framer, const char* data, std::size_t n, F on_packet) {
        std::size_t at = 0;
        while (at < n) {
            std::size_t used = 0;
            const NetFrameResult r =
                net_framer_feed(framer, reinterpret_cast<const std::uint8_t*>(data + at), n - at, &used);
            at += used;
            if (r == NetFrameResult::packet) on_packet(framer.packet);
            if (r == NetFrameResult::too_long) return;
        }
    }
    // `sent_at[number]` times the honest sends for the round trips. Each
    // frame sends `per_frame` messages to each of `tos`, numbered alike for
    // each, and a HELLO query every `query_every` frames (0: none).
    // With `pace`, each frame also waits for room in its recipients.
    void start_sending(std::vector<std::uint16_t> tos, int frames, int per_frame, int frame_ms,
                       std::vector<double>* sent_at = nullptr, int query_every = 0,
                       const TakenPace* pace = nullptr) {
        sender = std::thread([=, this] {
            for (int f = 0; f < frames && !stop; ++f) {
                const long bytes = static_cast<long>(tos.size()) * per_frame * (NET_PACKET_HEADER_SIZE + 1000);
                if (pace && !pace->wait_room(bytes, stop, &bytes_sent)) return;
                bytes_sent += bytes;
                std::string batch;
                for (std::uint16_t to : tos)
                    for (int i = 0; i < per_frame; ++i) {
                        const int number = f * per_frame + i;
                        if (sent_at) (*sent_at)[static_cast<std::size_t>(number)] = platform_clock_ms();
                        const std::string text = numbered(number, 1000);
                        batch += bytes_of(net_packet_make(NET_PACKET_MESSAGE, to, ids[0], text.data(), text.size()));
                    }
                if (query_every > 0 && f % query_every == 0) {
                    batch += bytes_of(net_packet_make(NET_PACKET_HELLO, 0, ids[0]));
                    std::lock_guard<std::mutex> l(lock);
                    queries_sent.push_back(platform_clock_ms());
                }
                if (!send_all(fd, batch)) {
                    failed = true;
                    return;
                }
                if (frame_ms > 0) platform_sleep_ms(frame_ms);  // the rest of a frame
            }
            sent_all = true;
        });
    }
    void start_sending(std::uint16_t to, int frames, int per_frame, int frame_ms,
                       std::vector<double>* sent_at = nullptr, const TakenPace* pace = nullptr) {
        start_sending(std::vector<std::uint16_t>{to}, frames, per_frame, frame_ms, sent_at, 0, pace);
    }
    // This peer as a recipient of paced `senders`.
    TakenPace::Recipient paced(const std::vector<std::unique_ptr<FlowPeer>>& senders) {
        std::vector<int> from;
        for (const auto& p : senders) from.push_back(p->ids[0]);
        return {[this, from] {
                    if (ended) return -1L;
                    std::lock_guard<std::mutex> l(lock);
                    long taken = 0;
                    for (int id : from)
                        if (const auto it = bytes_from.find(id); it != bytes_from.end()) taken += it->second;
                    return taken;
                },
                1, &bytes_sent};
    }
    // `sent_at` by sender id, for round trips; `read_rate` bytes a second, 0
    // for as fast as it comes; `chunk` bytes per read.
    void start_reading(const std::map<int, std::vector<double>*>* sent_at, long read_rate, long chunk) {
        reader = std::thread([=, this] {
            NetFramer framer;
            std::vector<char> buf(static_cast<std::size_t>(chunk));
            double start = platform_clock_ms();
            while (!stop) {
                // A slow reader takes `chunk` bytes when its rate allows, a
                // link's pace: idle time earns at most 100 ms of credit.
                if (read_rate > 0) {
                    const double allowed = (platform_clock_ms() - start) / 1000 * static_cast<double>(read_rate);
                    const double read = static_cast<double>(bytes_read.load());
                    if (allowed - read > static_cast<double>(read_rate) / 10)
                        start = platform_clock_ms() - (read / static_cast<double>(read_rate) + 0.1) * 1000;
                    if (read > allowed) {
                        platform_sleep_ms(5);
                        continue;
                    }
                }
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t r = recv(fd, buf.data(), buf.size(), 0);
                if (r <= 0) {
                    ended = true;
                    return;
                }
                bytes_read += r;
                const double now = platform_clock_ms();
                feed(framer, buf.data(), static_cast<std::size_t>(r), [&](const NetPacket& pk) {
                    if (pk.type == NET_PACKET_HELLO) {
                        std::lock_guard<std::mutex> l(lock);
                        if (query_trips.size() < queries_sent.size())
                            query_trips.push_back(now - queries_sent[query_trips.size()]);
                        return;
                    }
                    if (pk.type != NET_PACKET_MESSAGE || pk.to != ids[0]) return;
                    const int number = std::atoi(reinterpret_cast<const char*>(pk.payload));
                    std::lock_guard<std::mutex> l(lock);
                    check.take(pk.from, number);
                    bytes_from[pk.from] += NET_PACKET_HEADER_SIZE + pk.length;
                    if (!sent_at) return;
                    const auto it = sent_at->find(pk.from);
                    if (it == sent_at->end()) return;
                    trips.push_back(now - (*it->second)[static_cast<std::size_t>(number)]);
                });
            }
        });
    }
    void join() {
        if (sender.joinable()) sender.join();
        if (reader.joinable()) reader.join();
    }
};

void print_trips(const char* what, std::vector<double> trips) {
    if (trips.empty()) return;
    std::sort(trips.begin(), trips.end());
    std::printf("%s: honest relay times, sender to receiver through the host, median %.1f ms, max %.1f ms over %zu\n", what, trips[trips.size() / 2],
                trips.back(), trips.size());
}

// `count` peers of one player each that read all they get; fewer when one
// failed to join.
std::vector<std::unique_ptr<FlowPeer>> joined_peers(std::uint16_t port, int count) {
    std::vector<std::unique_ptr<FlowPeer>> peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<FlowPeer>(port, 1));
        if (peers.back()->failed) {
            ADD_FAILURE() << "peer " << i << " did not join";
            peers.pop_back();
            return peers;
        }
    }
    for (auto& p : peers) p->start_reading(nullptr, 0, 65536);
    return peers;
}

// Each peer sends `frames` frames of `per_frame` messages to `to`, a frame
// every `frame_ms`, and with `pace` once there is room.
void start_flood(std::vector<std::unique_ptr<FlowPeer>>& peers, std::uint16_t to, int frames, int per_frame,
                 int frame_ms = 16, TakenPace* pace = nullptr) {
    if (pace)
        for (auto& p : peers) pace->sent.push_back(&p->bytes_sent);
    for (auto& p : peers) p->start_sending(to, frames, per_frame, frame_ms, nullptr, pace);
}

// Whether what a wait is for can no longer come: the joiner's game (if
// any) ended or a peer was closed.
bool game_lost(NetSession* joiner, const std::vector<std::unique_ptr<FlowPeer>>& peers) {
    for (auto& p : peers)
        if (p->ended || p->failed) return true;
    return joiner && net_session_is_running(joiner) != 1;
}

// The result line of a host that ends once its player has read all the
// peers sent: a peer closed meanwhile would keep it from that, so the host
// is then told to end at once instead of at its bound.
std::string result_line(NetgameHostProcess& host, const std::vector<std::unique_ptr<FlowPeer>>& peers) {
    std::string line;
    eventually(
        [&] {
            line = host.line(50);
            return !line.empty() || host.ended() || game_lost(nullptr, peers);
        },
        240000);
    if (line.empty()) {
        host.signal("end");
        line = host.line(60000);
    }
    return line;
}

std::vector<std::unique_ptr<FlowPeer>> flooding_peers(std::uint16_t port, int count, std::uint16_t to, int frames,
                                                      int per_frame, int frame_ms = 16) {
    std::vector<std::unique_ptr<FlowPeer>> peers = joined_peers(port, count);
    start_flood(peers, to, frames, per_frame, frame_ms);
    return peers;
}

// Stops the peers: none may have been closed, and with `sent_all` each
// must have sent all it was to send.
void stop_peers(std::vector<std::unique_ptr<FlowPeer>>& peers, bool sent_all) {
    for (auto& p : peers) p->stop = true;
    for (auto& p : peers) {
        p->join();
        if (sent_all) {
            EXPECT_TRUE(p->sent_all);
        }
        EXPECT_FALSE(p->ended) << "a peer was closed";
    }
}

// Until every peer has every message of each sender in `senders` (id and
// count), or one ended; true when all came.
bool all_came(std::vector<std::unique_ptr<FlowPeer>>& peers, const std::map<int, int>& senders) {
    return eventually(
        [&] {
            for (auto& p : peers) {
                if (p->ended || p->failed) return true;
                std::lock_guard<std::mutex> l(p->lock);
                for (auto& [sender, count] : senders)
                    if (sender != p->ids[0] && (p->check.next.count(sender) == 0 || p->check.next.at(sender) != count))
                        return false;
            }
            return true;
        },
        240000);
}

// Each peer's messages came in order and whole.
void expect_no_gaps(std::vector<std::unique_ptr<FlowPeer>>& peers) {
    for (auto& p : peers) {
        std::lock_guard<std::mutex> l(p->lock);
        EXPECT_EQ(p->check.bad, 0);
        EXPECT_EQ(p->check.gaps, 0);
    }
}

// The start of the host's line when it closes `peer`, `why` after it; by
// default for its output.
std::string output_close_line(const FlowPeer& peer, const std::string& why = "its output ") {
    sockaddr_in self{};
    socklen_t size = sizeof self;
    if (getsockname(peer.fd, reinterpret_cast<sockaddr*>(&self), &size) != 0) return "(no address)";
    return ":" + std::to_string(ntohs(self.sin_port)) + " closed, " + why;
}

// Ends a relaying host whose player read `read` messages in order and whose
// game stayed up; its result line.
std::string end_relay_host(NetgameHostProcess& host, long read) {
    host.signal("end");
    const std::string line = host.line(60000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    EXPECT_EQ(result_figure(line, "running"), 1) << line;
    EXPECT_EQ(result_figure(line, "read"), read) << line;
    EXPECT_EQ(result_figure(line, "gaps"), 0) << line;
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    return line;
}

// A slow peer beside four honest ones that broadcast 2 x 1,000 bytes a frame.
struct SlowMix {
    const char* what;
    int slow_players;
    long read_rate;  // bytes a second
    long chunk;      // bytes per read
};

void PrintTo(const SlowMix& mix, std::ostream* out) { *out << mix.what; }

class NetgameFlowSlowPeer : public ::testing::TestWithParam<SlowMix> {};

}  // namespace

TEST_P(NetgameFlowSlowPeer, CostsOnlyItself) {
    const SlowMix& mix = GetParam();
    constexpr int kHonest = 4, kFrames = 1200, kPerFrame = 2, kFrameMs = 4;
    constexpr int kEach = kFrames * kPerFrame;
    PrivateTmpdir tmp("netgame_flow_log_");
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host = flow_host("relay", port);
    ASSERT_EQ(host.ready, "ready 101");
    std::vector<std::unique_ptr<FlowPeer>> honest;
    std::vector<std::vector<double>> sent_at(kHonest, std::vector<double>(kEach));
    std::map<int, std::vector<double>*> by_sender;
    for (int i = 0; i < kHonest; ++i) {
        honest.push_back(std::make_unique<FlowPeer>(port, 1));
        ASSERT_FALSE(honest.back()->failed);
        by_sender[honest.back()->ids[0]] = &sent_at[static_cast<std::size_t>(i)];
    }
    // A small window, so what the slow peer has not taken waits on the host.
    FlowPeer slow(port, mix.slow_players, 4096);
    ASSERT_FALSE(slow.failed);
    const std::string slow_line = output_close_line(slow);
    slow.start_reading(nullptr, mix.read_rate, mix.chunk);
    for (auto& p : honest) p->start_reading(&by_sender, 0, 65536);
    for (int i = 0; i < kHonest; ++i)
        honest[static_cast<std::size_t>(i)]->start_sending(NET_ID_EVERYONE, kFrames, kPerFrame, kFrameMs,
                                                            &sent_at[static_cast<std::size_t>(i)]);
    // Every honest message reaches every honest peer, from each sender in
    // order, while the slow peer still holds its backlog.
    std::map<int, int> senders;
    for (auto& [sender, times] : by_sender) senders[sender] = kEach;
    ASSERT_TRUE(all_came(honest, senders));
    const long slow_read_then = slow.bytes_read.load();
    // Had a backed-up peer held the others, the honest peers' last messages
    // could only have gone at its pace. Instead they were done while it
    // still owed most of its backlog, and it is closed for falling behind,
    // alone, with its line.
    const long owed = static_cast<long>(kHonest) * kEach * mix.slow_players * (NET_PACKET_HEADER_SIZE + 1000);
    EXPECT_LT(slow_read_then, owed / 2);
    EXPECT_TRUE(eventually([&] { return lines_with(tmp.log(), slow_line) == 1; }, 60000))
        << "read " << slow_read_then << " of " << owed << "\n"
        << tmp.log();
    // The game is still up: a peer that ended by now was closed.
    for (auto& p : honest) EXPECT_FALSE(p->ended) << "an honest peer was closed";
    const bool slow_closed = slow.ended.load();
    for (auto& p : honest) p->stop = true;
    slow.stop = true;
    std::vector<double> trips;
    for (auto& p : honest) {
        p->join();
        EXPECT_FALSE(p->failed);
        EXPECT_EQ(p->check.bad, 0);
        EXPECT_EQ(p->check.gaps, 0);
        trips.insert(trips.end(), p->trips.begin(), p->trips.end());
    }
    slow.join();
    // The host's own player got every honest broadcast too.
    const std::string line = end_relay_host(host, kHonest * kEach);
    const std::string log = tmp.log();
    // The slow peer is the only one the host may close, with its line.
    EXPECT_EQ(lines_with(log, " closed, "), lines_with(log, slow_line)) << log;
    EXPECT_LE(lines_with(log, slow_line), 1) << log;
    if (slow_closed) {
        EXPECT_EQ(lines_with(log, slow_line), 1) << log;
    }
    expect_peak_bounded(line);
    print_trips(mix.what, trips);
    std::printf("%s: slow peer %s, had read %ld of %ld bytes when the honest peers were done; %s\n", mix.what,
                lines_with(log, slow_line) ? "closed" : "kept", slow_read_then, owed, line.c_str());
    std::printf("%s", log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Mixes, NetgameFlowSlowPeer,
                         ::testing::Values(SlowMix{"slow_reader", 1, 100000, 8192},
                                           SlowMix{"trickling_reader", 1, 64000, 32768},
                                           SlowMix{"slow_peer_of_1000_players", 1000, 100000, 8192}),
                         [](const auto& info) { return std::string(info.param.what); });

// 64 peers send 2 x 1,000 bytes a frame to the host's player while its
// program reads nothing until its unread messages fill the bound: the
// peers wait in their windows, none is closed, and once the program reads
// again every message arrives, in order.
TEST(NetgameFlow, AHostProgramStallingUnderSixtyFourPeersClosesNone) {
    constexpr int kPeers = 64, kFrames = 600, kPerFrame = 2;
    PrivateTmpdir tmp("netgame_flow_log_");
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host = flow_host("stall", port, static_cast<long>(kPeers) * kFrames * kPerFrame);
    ASSERT_EQ(host.ready, "ready 101");
    std::vector<std::unique_ptr<FlowPeer>> peers = flooding_peers(port, kPeers, 101, kFrames, kPerFrame);
    ASSERT_EQ(peers.size(), static_cast<std::size_t>(kPeers));
    EXPECT_EQ(host.line(240000), "full");
    host.signal("go");
    ASSERT_TRUE(eventually(
        [&] {
            for (auto& p : peers)
                if (!p->sent_all && !p->failed && !p->ended) return false;
            return true;
        },
        240000));
    // The host ends once its player read all of them.
    const std::string line = result_line(host, peers);
    stop_peers(peers, true);
    host.signal("end");
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("64 peers through a host stall: %s\n", line.c_str());
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    EXPECT_EQ(result_figure(line, "gaps"), 0) << line;
    EXPECT_EQ(result_figure(line, "running"), 1) << line;
    EXPECT_LE(result_figure(line, "most_unread_kb"), NET_UNREAD_TOTAL >> 10) << line;
    EXPECT_EQ(lines_with(tmp.log(), " closed, "), 0) << tmp.log();
    expect_peak_bounded(line);
}

namespace {

// A joiner in this process beside a relaying host process, with the error
// log in a folder of its own; end() closes the game and checks the host.
struct JoinerBesideHost {
    PrivateTmpdir tmp{"netgame_flow_log_"};
    std::uint16_t port = free_tcp_port();
    NetgameHostProcess host = flow_host("relay", port);
    NetSession* joiner = net_session_create();
    bool joined() { return host.ready == "ready 101" && net_session_join(joiner, "127.0.0.1", port) == 1; }
    void end() {
        net_session_close(joiner);
        net_session_shutdown(&joiner);
        host.signal("end");
        const std::string line = host.line(60000);
        EXPECT_EQ(host.wait_exit(), 0) << line;
        EXPECT_EQ(result_figure(line, "running"), 1) << line;
        expect_peak_bounded(line);
    }
};

}  // namespace

// The host's program broadcasts 10 x 1,000 bytes a frame from its first
// player, which it reads, and never reads its second, while 4 peers
// broadcast 10 x 1,000 bytes every 4 ms, more than a sender's share in all:
// only the second's copies are refused, with one line; the first and every
// peer get every message of every sender, and no peer is closed.
TEST(NetgameFlow, AHostProgramThatNeverReadsOneOfItsPlayersLosesOnlyThatPlayersCopies) {
    constexpr int kPeers = 4, kFrames = 1800, kPerFrame = 10;
    constexpr int kEach = kFrames * kPerFrame;
    static_assert(static_cast<std::size_t>(kEach) * 1000 > NET_UNREAD_SHARE);
    PrivateTmpdir tmp("netgame_flow_log_");
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host = flow_host("ownunread", port, static_cast<long>(kPeers) * kEach);
    ASSERT_EQ(host.ready, "ready 101");
    // Each peer's frames keep within what the other peers have taken.
    TakenPace pace;
    std::vector<std::unique_ptr<FlowPeer>> peers = joined_peers(port, kPeers);
    ASSERT_EQ(peers.size(), static_cast<std::size_t>(kPeers));
    for (auto& p : peers) pace.recipients.push_back(p->paced(peers));
    host.signal("go");
    start_flood(peers, NET_ID_EVERYONE, kFrames, kPerFrame, 4, &pace);
    EXPECT_EQ(host.line(240000), "refused");
    const std::string line = result_line(host, peers);
    std::map<int, int> senders;
    for (auto& p : peers) senders[p->ids[0]] = kEach;
    EXPECT_TRUE(all_came(peers, senders));
    senders = {{101, static_cast<int>(result_figure(line, "own_sent"))}};
    EXPECT_TRUE(all_came(peers, senders)) << line;
    expect_no_gaps(peers);
    stop_peers(peers, true);
    host.signal("end");
    EXPECT_EQ(host.wait_exit(), 0) << line;
    const std::string log = tmp.log();
    std::printf("a host program leaving one of its players unread: %s\n%s", line.c_str(), log.c_str());
    EXPECT_EQ(result_figure(line, "running"), 1) << line;
    EXPECT_EQ(result_figure(line, "read"), kPeers * kEach) << line;
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    EXPECT_EQ(result_figure(line, "gaps"), 0) << line;
    EXPECT_EQ(log, "network game: messages to player 102 refused, too many unread\n");
    expect_peak_bounded(line);
}

// The host's program broadcasts 20,000 messages of 1,000 bytes from its
// first player and reads none of its players: past that player's share its
// messages are refused for the host's own players alone, with one line,
// and both peers still get every one, in order; nobody is closed.
TEST(NetgameFlow, AHostProgramThatReadsNoneOfItsPlayersStillReachesEveryPeer) {
    constexpr int kOwn = 20000;
    static_assert(static_cast<std::size_t>(kOwn) * 1000 > NET_UNREAD_SHARE);
    PrivateTmpdir tmp("netgame_flow_log_");
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host = flow_host("ownsilent", port, kOwn);
    ASSERT_EQ(host.ready, "ready 101");
    std::vector<std::unique_ptr<FlowPeer>> peers = joined_peers(port, 2);
    ASSERT_EQ(peers.size(), 2u);
    host.signal("go");
    EXPECT_TRUE(all_came(peers, {{101, kOwn}}));
    expect_no_gaps(peers);
    stop_peers(peers, false);
    host.signal("end");
    const std::string line = host.line(60000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    EXPECT_EQ(result_figure(line, "own_sent"), kOwn) << line;
    EXPECT_EQ(tmp.log(), "network game: messages from player 101 refused, too many unread\n") << line;
}

// A joiner whose program reads its first player every frame and never its
// second (a bot's seat), while 4 peers broadcast 10 x 1,000 bytes every
// 4 ms, more than a sender's share in all: only the second's copies are
// refused, with one line; the first gets every message of every sender.
TEST(NetgameFlow, AJoinerThatNeverReadsOneOfItsPlayersLosesOnlyThatPlayersCopies) {
    constexpr int kPeers = 4, kFrames = 1800, kPerFrame = 10;
    constexpr int kEach = kFrames * kPerFrame;
    JoinerBesideHost game;
    ASSERT_TRUE(game.joined());
    NetSession* joiner = game.joiner;
    PrivateTmpdir& tmp = game.tmp;
    const std::uint16_t port = game.port;
    const std::uint16_t me = net_player_create(joiner, "j");
    const std::uint16_t bot = net_player_create(joiner, "bot");
    ASSERT_TRUE(me && bot);
    // The peers' frames keep within what the joiner, with a copy of each for
    // both its players, and each other peer have taken.
    TakenPace pace;
    std::vector<std::unique_ptr<FlowPeer>> peers = joined_peers(port, kPeers);
    ASSERT_EQ(peers.size(), static_cast<std::size_t>(kPeers));
    pace.recipients.push_back(paced_joiner(joiner, 2));
    for (auto& p : peers) pace.recipients.push_back(p->paced(peers));
    start_flood(peers, NET_ID_EVERYONE, kFrames, kPerFrame, 4, &pace);
    SequenceCheck check;
    std::size_t bot_most = 0;
    auto all_came_to_me = [&] {
        for (auto& p : peers)
            if (check.next.count(p->ids[0]) == 0 || check.next.at(p->ids[0]) != kEach) return false;
        return true;
    };
    eventually(
        [&] {
            for (std::string text = net_player_read_message(joiner, me); !text.empty();
                 text = net_player_read_message(joiner, me))
                check.take(net_last_message_sender(), std::atoi(text.c_str()));
            {
                RtMutexGuard lock(&joiner->mutex);
                const auto it = joiner->unread.recipients.find(bot);
                if (it != joiner->unread.recipients.end()) bot_most = std::max(bot_most, it->second.bytes);
            }
            return all_came_to_me() || game_lost(joiner, peers);
        },
        240000);
    EXPECT_TRUE(all_came_to_me()) << "read " << check.read << " of " << kPeers * kEach << "\n" << tmp.log();
    EXPECT_EQ(check.bad, 0);
    EXPECT_EQ(check.gaps, 0);
    EXPECT_EQ(net_session_is_running(joiner), 1);
    EXPECT_LE(bot_most, NET_UNREAD_PLAYER_SHARE);
    stop_peers(peers, true);
    const std::string log = tmp.log();
    std::printf("a joiner leaving one of its players unread: read %ld, the unread one held at most %zu KiB\n%s",
                check.read, bot_most >> 10, log.c_str());
    EXPECT_EQ(log, "network game: messages to player " + std::to_string(bot) + " refused, too many unread\n");
    game.end();
}

// Four honest peers send 1,000 bytes a frame at 60 Hz to every other player
// one by one, and a HELLO every 8 frames, beside a peer of 8 players that
// reads 100 KB/s, a fifth of what comes for it.
// A message to the slow one waits in its output, not in its sender's window:
// every honest message arrives, per sender and recipient, every query is
// answered, and the slow one is closed with its line once its oldest byte
// waited past the bound, before the honest traffic is done.
TEST(NetgameFlow, PerPlayerTrafficBesideASlowReaderHoldsNoSenderAndNoQuery) {
    constexpr int kHonest = 4, kFrames = 900, kFrameMs = 16;
    PrivateTmpdir tmp("netgame_flow_log_");
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host = flow_host("relay", port);
    ASSERT_EQ(host.ready, "ready 101");
    std::vector<std::unique_ptr<FlowPeer>> honest;
    std::vector<std::vector<double>> sent_at(kHonest, std::vector<double>(kFrames));
    std::map<int, std::vector<double>*> by_sender;
    std::map<int, int> senders;
    for (int i = 0; i < kHonest; ++i) {
        honest.push_back(std::make_unique<FlowPeer>(port, 1));
        ASSERT_FALSE(honest.back()->failed);
        by_sender[honest.back()->ids[0]] = &sent_at[static_cast<std::size_t>(i)];
        senders[honest.back()->ids[0]] = kFrames;
    }
    FlowPeer slow(port, 8, 4096);
    ASSERT_FALSE(slow.failed);
    const std::string slow_line = output_close_line(slow);
    slow.start_reading(nullptr, 100000, 8192);
    for (auto& p : honest) p->start_reading(&by_sender, 0, 65536);
    for (int i = 0; i < kHonest; ++i) {
        std::vector<std::uint16_t> tos = slow.ids;
        tos.push_back(101);
        for (auto& q : honest)
            if (q != honest[static_cast<std::size_t>(i)]) tos.push_back(q->ids[0]);
        honest[static_cast<std::size_t>(i)]->start_sending(tos, kFrames, 1, kFrameMs,
                                                           &sent_at[static_cast<std::size_t>(i)], 8);
    }
    ASSERT_TRUE(all_came(honest, senders));
    // Held senders would have gone at the slow one's pace, keeping it under
    // its bound: it would still be there.
    EXPECT_EQ(lines_with(tmp.log(), slow_line), 1) << tmp.log();
    for (auto& p : honest) EXPECT_FALSE(p->ended) << "an honest peer was closed";
    std::vector<double> trips, queries;
    for (auto& p : honest) {
        auto answered = [&] {
            std::lock_guard<std::mutex> l(p->lock);
            return p->sent_all && p->query_trips.size() == p->queries_sent.size();
        };
        eventually([&] { return answered() || p->ended || p->failed; }, 240000);
        EXPECT_TRUE(answered()) << "a query went unanswered";
    }
    expect_no_gaps(honest);
    for (auto& p : honest) p->stop = true;
    slow.stop = true;
    for (auto& p : honest) {
        p->join();
        trips.insert(trips.end(), p->trips.begin(), p->trips.end());
        queries.insert(queries.end(), p->query_trips.begin(), p->query_trips.end());
    }
    slow.join();
    const std::string line = end_relay_host(host, kHonest * kFrames);
    const std::string log = tmp.log();
    EXPECT_EQ(lines_with(log, " closed, "), 1) << log;
    expect_peak_bounded(line);
    print_trips("per_player_beside_a_slow_reader", trips);
    print_trips("per_player_beside_a_slow_reader, queries", queries);
    std::printf("%s%s\n", log.c_str(), line.c_str());
}

// Bursts of 0.5, 1, 2 and 4 MB broadcast in one frame, each from a peer of
// its own, to two peers that read at 10 Mbit through a small window: each
// burst reaches both and the host's player whole and in order, and nobody
// is closed, as each reader takes a burst well within the bound.
TEST(NetgameFlow, BurstsOfHalfToFourMegabytesReachTenMegabitReadersWhole) {
    const int bursts[] = {500, 1000, 2000, 4000};  // messages of 1,000 bytes
    constexpr long kTenMegabit = 1250000;
    PrivateTmpdir tmp("netgame_flow_log_");
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host = flow_host("relay", port);
    ASSERT_EQ(host.ready, "ready 101");
    std::vector<std::unique_ptr<FlowPeer>> readers, senders;
    for (int i = 0; i < 2; ++i) {
        readers.push_back(std::make_unique<FlowPeer>(port, 1, 4096));
        ASSERT_FALSE(readers.back()->failed);
        readers.back()->start_reading(nullptr, kTenMegabit, 8192);
    }
    long total = 0;
    for (int count : bursts) {
        senders.push_back(std::make_unique<FlowPeer>(port, 1));
        FlowPeer& sender = *senders.back();
        ASSERT_FALSE(sender.failed);
        sender.start_reading(nullptr, 0, 65536);
        const double start = platform_clock_ms();
        sender.start_sending(NET_ID_EVERYONE, 1, count, 0);
        ASSERT_TRUE(all_came(readers, {{sender.ids[0], count}})) << count;
        total += count;
        std::printf("a burst of %d messages of 1,000 bytes reached two 10 Mbit readers in %.0f ms\n", count,
                    platform_clock_ms() - start);
    }
    for (auto& r : readers) EXPECT_FALSE(r->ended) << "a reader was closed";
    expect_no_gaps(readers);
    stop_peers(senders, true);
    stop_peers(readers, false);
    const std::string line = end_relay_host(host, total);
    const std::string log = tmp.log();
    EXPECT_EQ(lines_with(log, " closed, "), 0) << log;
    expect_peak_bounded(line);
    std::printf("%s\n", line.c_str());
}

// 64 peers send 2 x 1,000 bytes a frame to a joiner's player whose program
// reads nothing until its unread messages fill the bound: the joiner
// refuses what does not fit, one line per sender and time, and takes each
// sender's messages again once the program has read it down, so the last
// of every sender arrive, in order; its game goes on.
TEST(NetgameFlow, AJoinerStallingUnderSixtyFourSendersRefusesThemOnlyWhileOverTheirPart) {
    constexpr int kPeers = 64, kFrames = 900, kPerFrame = 2;
    constexpr int kEach = kFrames * kPerFrame;
    JoinerBesideHost game;
    ASSERT_TRUE(game.joined());
    NetSession* joiner = game.joiner;
    PrivateTmpdir& tmp = game.tmp;
    const std::uint16_t port = game.port;
    const std::uint16_t me = net_player_create(joiner, "j");
    ASSERT_NE(me, 0);
    // The senders keep within what the joiner's worker has taken, each its
    // equal part, so a machine slower than 64 senders' frames (the
    // sanitizers, a busy one) slows them instead of leaving the host a
    // joiner behind to close: what waits for it is a second of its reading
    // at 256 KB/s, whichever sender it came from.
    TakenPace pace;
    pace.window = 256 << 10;
    pace.even_parts = true;
    std::vector<std::unique_ptr<FlowPeer>> peers = joined_peers(port, kPeers);
    ASSERT_EQ(peers.size(), static_cast<std::size_t>(kPeers));
    pace.recipients.push_back(paced_joiner(joiner, 1));
    start_flood(peers, me, kFrames, kPerFrame, 16, &pace);
    auto unread = [&] {
        RtMutexGuard lock(&joiner->mutex);
        return joiner->unread.total;
    };
    // The stall lasts until the bound is reached: a hundred megabytes, minutes
    // on a loaded sanitizer build, so only a stop in what the joiner takes
    // is a hang.
    const JoinerTakenSince taken(joiner);
    const bool full = eventually_progressing(
        [&] {
            return unread() + net_unread_charge(NET_PACKET_PAYLOAD_SIZE) > NET_UNREAD_TOTAL || game_lost(joiner, peers);
        },
        taken);
    EXPECT_TRUE(full && !game_lost(joiner, peers)) << tmp.log();
    SequenceCheck check;
    auto all_last_came = [&] {
        for (auto& p : peers)
            if (check.next.count(p->ids[0]) == 0 || check.next.at(p->ids[0]) != kEach) return false;
        return true;
    };
    const bool whole = eventually_progressing(
        [&] {
            for (std::string text = net_player_read_message(joiner, me); !text.empty();
                 text = net_player_read_message(joiner, me))
                check.take(net_last_message_sender(), std::atoi(text.c_str()));
            return all_last_came() || game_lost(joiner, peers);
        },
        [&] { return check.read; });
    EXPECT_TRUE(whole && all_last_came()) << "a sender's last messages did not arrive";
    EXPECT_EQ(net_session_is_running(joiner), 1);
    EXPECT_EQ(check.bad, 0);
    stop_peers(peers, false);
    const std::string log = tmp.log();
    const int refusals = lines_with(log, "network game: messages from player ");
    std::printf("a joiner stalling under 64 senders: read %ld of %d, %ld gaps, %d refusal lines, unread at most "
                "%zu KiB\n",
                check.read, kPeers * kEach, check.gaps, refusals, static_cast<std::size_t>(NET_UNREAD_TOTAL >> 10));
    // Every sender with a gap was refused with its line.
    for (auto& [sender, gaps] : check.gaps_of)
        EXPECT_GE(lines_with(log, "messages from player " + std::to_string(sender) + " refused"), 1) << sender;
    EXPECT_LE(refusals, static_cast<int>(check.gaps)) << log;
    EXPECT_EQ(lines_with(log, " closed, "), 0) << log;
    game.end();
}

// A peer floods the player of one that reads at 400 KB/s with 4,000
// messages of 1,000 bytes to it alone, at once, while an honest peer sends it
// and the host's player 50 a second. The flood is over its share of what the
// reader takes whatever the machine's speed: the flooder is held, its socket
// pushing back, and nobody is closed; the reader gets every honest message
// and every one of the flood's, each sender's in order, and keeps its game.
TEST(NetgameFlow, AFloodToOnePlayerHoldsItsSenderAndClosesNobody) {
    constexpr int kFlood = 4000, kHonest = 300;
    PrivateTmpdir tmp("netgame_flow_log_");
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host = flow_host("relay", port);
    ASSERT_EQ(host.ready, "ready 101");
    FlowPeer quiet(port, 1, 4096), flooder(port, 1), honest(port, 1);
    ASSERT_FALSE(quiet.failed || flooder.failed || honest.failed);
    quiet.start_reading(nullptr, 400000, 4096);
    flooder.start_reading(nullptr, 0, 65536);
    honest.start_reading(nullptr, 0, 65536);
    flooder.start_sending(quiet.ids[0], kFlood / 20, 20, 0);
    honest.start_sending(std::vector<std::uint16_t>{quiet.ids[0], 101}, kHonest, 1, 20);
    auto at_quiet = [&](int from) {
        std::lock_guard<std::mutex> l(quiet.lock);
        const auto it = quiet.check.next.find(from);
        return it == quiet.check.next.end() ? 0 : it->second;
    };
    const int from_honest = honest.ids[0], from_flooder = flooder.ids[0];
    EXPECT_TRUE(eventually([&] { return at_quiet(from_honest) == kHonest || quiet.ended; }, 240000))
        << at_quiet(from_honest);
    EXPECT_TRUE(eventually([&] { return at_quiet(from_flooder) == kFlood || quiet.ended; }, 240000))
        << at_quiet(from_flooder);
    EXPECT_TRUE(flooder.sent_all);
    const std::string log = tmp.log();
    EXPECT_EQ(lines_with(log, " closed, "), 0) << log;
    EXPECT_FALSE(honest.ended) << "the honest peer was closed";
    EXPECT_FALSE(flooder.ended) << "the flooder was closed";
    EXPECT_FALSE(quiet.ended) << "the flood's reader was closed";
    {
        std::lock_guard<std::mutex> l(quiet.lock);
        EXPECT_EQ(quiet.check.bad, 0);
    }
    flooder.stop = honest.stop = quiet.stop = true;
    for (FlowPeer* p : {&flooder, &honest, &quiet}) p->join();
    const std::string line = end_relay_host(host, kHonest);
    expect_peak_bounded(line);
    std::printf("a flood to a paced reader: %s%s\n", log.c_str(), line.c_str());
}

// A host under load, in a process of its own so its memory can be read from
// /proc: a copy of this binary hosts with one local player and reads it
// every frame, timing each frame, while the test drives raw peers at it.
// Fan-out: one peer holds 4,000 players and 8 (then 16) peers broadcast 16
// tiny messages each at once; and broadcasts of up to 1,000 bytes to a peer
// whose players' copies come to more than the host keeps for one peer. Churn: 64 joiners with 4 players each send 200
// messages to everyone and to the host's player, and half are killed with
// SIGKILL mid-stream. The host reports what its player read, the departures,
// its longest frame and its memory; the test checks them.
#include "net/netgame_commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/netgame_framing.h"
#include "net/netgame_worker.h"
#include "platform/clock.h"
#include "tests/net/net_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = kThreadSanitized;
#endif

namespace {

// A "VmXxx:" figure of this process in kB, 0 when absent.
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// Each message's text is a sequence number, after "o" when it was sent to
// one player: a host delivers those to its own players at once while
// broadcasts come round through its own connection, so the two kinds keep
// their order each, not between them. Per sender and kind the numbers must
// come once each and in order, from 0 on.
struct ReadCheck {
    std::map<int, int> next;  // sender * 2 + kind -> next number
    int read = 0;
    int bad = 0;
    void take(int sender, const std::string& text) {
        ++read;
        const bool to_one = text[0] == 'o';
        const int number = std::atoi(text.c_str() + (to_one ? 1 : 0));
        int& expected = next[sender * 2 + (to_one ? 1 : 0)];
        if (number != expected) ++bad;
        expected = number + 1;
    }
    // How many sender-and-kind streams came whole.
    int streams_with(int count) const {
        int n = 0;
        for (auto& [stream, upto] : next) n += upto == count;
        return n;
    }
};

}  // namespace

// The host's side, run as "loadhost PORT DEPARTURES AS_MB PER_STREAM": it
// reads its player's messages and the departures every frame until all the
// departures came, then broadcasts a marker from a second player, which
// reaches its player behind every relay before it, and reads up to it. It
// prints one line of results; "complete" counts the streams of PER_STREAM
// messages.
int run_netgame_load_host(std::istringstream& in) {
    int port = 0, departures = 0, as_mb = 0, per_stream = 0;
    in >> port >> departures >> as_mb >> per_stream;
    if (as_mb > 0) {
        rlimit limit{static_cast<rlim_t>(as_mb) << 20, static_cast<rlim_t>(as_mb) << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    }
    NetSession* s = net_session_create();
    if (net_session_host(s, port) != 1) return 2;
    const std::uint16_t me = net_player_create(s, "h");
    const std::uint16_t marker = net_player_create(s, "m");
    const long rss_before = status_kb("VmRSS");
    std::printf("ready %d\n", me);
    std::fflush(stdout);

    ReadCheck check;
    int left = 0;
    bool marker_sent = false, marker_read = false;
    double longest = 0;
    const double give_up = platform_clock_ms() + 240000;
    while (platform_clock_ms() < give_up) {
        const double start = platform_clock_ms();
        for (std::string text = net_player_read_message(s, me); !text.empty(); text = net_player_read_message(s, me)) {
            if (net_last_message_sender() == marker) marker_read = true;
            else check.take(net_last_message_sender(), text);
        }
        while (net_pop_left_player(s) != 0) ++left;
        const double frame = platform_clock_ms() - start;
        if (frame > longest) longest = frame;
        if (left >= departures) {
            if (marker_read) break;
            if (!marker_sent) marker_sent = net_player_send_message(s, marker, 0, "end") == 1;
        }
        platform_sleep_ms(5);  // the rest of a frame
    }
    std::printf("read=%d bad=%d left=%d complete=%d longest_ms=%.1f hwm_kb=%ld rss_before_kb=%ld rss_after_kb=%ld\n",
                check.read, check.bad, left, check.streams_with(per_stream), longest,
                status_kb("VmHWM"), rss_before, status_kb("VmRSS"));
    std::fflush(stdout);
    net_session_close(s);
    net_session_shutdown(&s);
    return 0;
}

namespace {

// The host process: started with a script, its "ready" line read; the
// result line read when it ends. It runs under the test's time limit.
class LoadHost {
public:
    explicit LoadHost(const std::string& script) : child_(run_of(script), dir_.path()) { ready = line(30000); }
    // The next line within the wait; "" when none came.
    std::string line(int wait_ms) {
        const double end = platform_clock_ms() + wait_ms;
        std::string got;
        eventually(
            [&] {
                const std::string out = child_.out();
                const std::size_t at = out.find('\n', read_);
                if (at == std::string::npos) return false;
                got = out.substr(read_, at - read_);
                read_ = at + 1;
                return true;
            },
            end - platform_clock_ms());
        return got;
    }
    // The exit status once it ended (within the child's time limit).
    int wait_exit() { return child_.finish().status; }
    std::string ready;

private:
    static TestChildRun run_of(const std::string& script) {
        // The quarantine of freed memory would count against the host.
        TestChildRun run("netgame_peer", {{"TARMINO_NETGAME_PEER", script},
                                          {"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=1"}});
        run.time_limit_s = 280;
        return run;
    }
    TempFolder dir_{"netgame_load_host_"};
    TestChild child_;
    std::size_t read_ = 0;
};

// A figure from the result line ("name=value").
double result(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(name + "=");
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + name.size() + 1);
}

// A raw peer connection that reads and counts the host's packets on a thread
// of its own, so a peer never holds the host up.
class Drainer {
public:
    explicit Drainer(int fd) : fd_(fd) {}
    ~Drainer() {
        stop();
        if (fd_ >= 0) close(fd_);
    }
    int fd() const { return fd_; }
    // Creates `count` players and waits for their ids; the number created.
    int create_players(int count, const char* name) {
        const std::string one = bytes_of(net_create_request(NET_ID_REQUEST_QUEUED, false, name));
        std::string all;
        for (int i = 0; i < count; ++i) all += one;
        if (!send_all(fd_, all)) return 0;
        NetFramer framer;
        char buf[65536];
        while (static_cast<int>(ids.size()) < count) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            ssize_t r = recv(fd_, buf, sizeof buf, 0);
            if (r <= 0) break;
            feed(framer, buf, static_cast<std::size_t>(r), [&](const NetPacket& pk) {
                if (pk.type == NET_PACKET_PLAYER_CREATED) ids.push_back(pk.to);
            });
        }
        return static_cast<int>(ids.size());
    }
    void start() {
        thread_ = std::thread([this] {
            NetFramer framer;
            std::vector<char> buf(1 << 16);
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                ssize_t r = recv(fd_, buf.data(), buf.size(), 0);
                if (r <= 0) {
                    ended_ = true;
                    break;
                }
                feed(framer, buf.data(), static_cast<std::size_t>(r), [&](const NetPacket& pk) {
                    if (pk.type != NET_PACKET_MESSAGE) return;
                    ++messages;
                    ++copies_to[pk.to];
                    if (pk.length != expected_length) ++other_length;
                });
            }
        });
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Lets the reader run until the other side ends the stream.
    void wait_end(int wait_ms) {
        eventually([&] { return ended_.load(); }, wait_ms);
        stop();
    }
    static std::string bytes_of(const NetPacket& p) {
        std::string out(NET_PACKET_BUFFER_SIZE, '\0');
        out.resize(net_packet_encode(p, reinterpret_cast<std::uint8_t*>(out.data())));
        return out;
    }
    // Whether the other side ended the stream.
    bool ended() const { return ended_.load(); }
    std::vector<std::uint16_t> ids;
    std::atomic<long> messages{0};
    // Set before start; read after stop: the messages per `to`, and how
    // many had a payload length other than expected_length.
    std::vector<int> copies_to = std::vector<int>(0x10000);
    std::size_t expected_length = 0;
    long other_length = 0;

private:
    template <class F>
    static void feed(NetFramer& framer, const char* data, std::size_t n, F on_packet) {
        std::size_t at = 0;
        while (at < n) {
            std::size_t used = 0;
            NetFrameResult r = net_framer_feed(framer, reinterpret_cast<const std::uint8_t*>(data + at), n - at, &used);
            at += used;
            if (r == NetFrameResult::packet) on_packet(framer.packet);
            if (r == NetFrameResult::too_long) return;
        }
    }
    int fd_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
};

struct FanOut {
    int broadcasters;
    int as_mb;
};

void run_fan_out(const FanOut& c) {
    constexpr int kCrowd = 4000;
    constexpr int kEach = 16;
    const std::uint16_t port = free_tcp_port();
    LoadHost host("loadhost " + std::to_string(port) + " " + std::to_string(kCrowd + c.broadcasters) + " " +
                  std::to_string(c.as_mb) + " " + std::to_string(kEach));
    ASSERT_EQ(host.ready, "ready 101");

    auto crowd = std::make_unique<Drainer>(loopback_connect(port));
    ASSERT_EQ(crowd->create_players(kCrowd, "c"), kCrowd);
    crowd->start();
    std::vector<std::unique_ptr<Drainer>> senders;
    for (int i = 0; i < c.broadcasters; ++i) {
        senders.push_back(std::make_unique<Drainer>(loopback_connect(port)));
        ASSERT_EQ(senders.back()->create_players(1, "b"), 1);
        senders.back()->start();
    }
    // All at once: every peer's whole batch is written before any is read.
    for (auto& peer : senders) {
        std::string batch;
        for (int i = 0; i < kEach; ++i) {
            const std::string text = std::to_string(i);
            batch += Drainer::bytes_of(
                net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, peer->ids[0], text.data(), text.size()));
        }
        ASSERT_TRUE(send_all(peer->fd(), batch));
    }
    const long broadcasts = static_cast<long>(c.broadcasters) * kEach;
    EXPECT_TRUE(eventually([&] { return crowd->messages == broadcasts * kCrowd; }, 120000)) << crowd->messages;
    for (auto& peer : senders)
        EXPECT_TRUE(eventually([&] { return peer->messages == broadcasts - kEach; }, 30000)) << peer->messages;
    crowd.reset();
    senders.clear();

    const std::string line = host.line(240000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("fan-out to %d players from %d peers: %s\n", kCrowd, c.broadcasters, line.c_str());
    EXPECT_EQ(result(line, "read"), broadcasts) << line;
    EXPECT_EQ(result(line, "bad"), 0) << line;
    EXPECT_EQ(result(line, "left"), kCrowd + c.broadcasters) << line;
    EXPECT_EQ(result(line, "complete"), c.broadcasters) << line;
    // The sanitizers make every lock and free of the program's own frame
    // (4,000 departures taken one by one) several times dearer, which on a
    // loaded machine alone passes 50 ms; their bound still catches a frame
    // that waits on the worker's relaying.
    const double frame_bound = kSanitized ? 500 : 50;
    if (kSanitized) std::printf("sanitizer build: frames checked against %.0f ms\n", frame_bound);
    EXPECT_LT(result(line, "longest_ms"), frame_bound) << line;
    if (c.as_mb == 0) {
        EXPECT_LT(result(line, "hwm_kb"), 64 * 1024) << line;
    }
}

}  // namespace

TEST(NetgameLoad, FanOutToFourThousandPlayersKeepsTheHostSmallAndItsFramesShort) {
    run_fan_out({8, 0});
}

TEST(NetgameLoad, FanOutFromSixteenPeersEndsNormallyUnderAnAddressSpaceLimit) {
    // The sanitizers reserve terabytes of shadow address space at start, so
    // no such limit can hold them; there the same load runs unlimited.
    if (kSanitized) std::printf("sanitizer build: no address-space limit on the host\n");
    run_fan_out({16, kSanitized ? 0 : 1200});
}

namespace {

struct WideBroadcast {
    int players;
    int length;
};

// Two broadcasts whose copies for one peer's players come to more than the
// output cap: each copy arrives, once per player, and the peer stays.
void run_wide_broadcast(const WideBroadcast& c) {
    constexpr int kBroadcasts = 2;
    const std::uint16_t port = free_tcp_port();
    LoadHost host("loadhost " + std::to_string(port) + " " + std::to_string(c.players + 1) + " 0 " +
                  std::to_string(kBroadcasts));
    ASSERT_EQ(host.ready, "ready 101");
    auto crowd = std::make_unique<Drainer>(loopback_connect(port));
    ASSERT_EQ(crowd->create_players(c.players, "c"), c.players);
    crowd->expected_length = static_cast<std::size_t>(c.length);
    crowd->start();
    auto sender = std::make_unique<Drainer>(loopback_connect(port));
    ASSERT_EQ(sender->create_players(1, "b"), 1);
    ASSERT_GT(static_cast<std::size_t>(c.players) * (NET_PACKET_HEADER_SIZE + c.length), NET_PEER_OUTPUT_CAP);
    std::string batch;
    for (int i = 0; i < kBroadcasts; ++i) {
        // Read by the host's player as the number i.
        const std::string text = std::to_string(i) + std::string(static_cast<std::size_t>(c.length) - 1, 'x');
        batch += Drainer::bytes_of(
            net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, sender->ids[0], text.data(), text.size()));
    }
    ASSERT_TRUE(send_all(sender->fd(), batch));
    const long expected = static_cast<long>(kBroadcasts) * c.players;
    EXPECT_TRUE(eventually([&] { return crowd->messages == expected || crowd->ended(); }, 120000));
    EXPECT_FALSE(crowd->ended()) << "the peer was dropped after " << crowd->messages << " copies";
    crowd->stop();
    EXPECT_EQ(crowd->messages, expected);
    EXPECT_EQ(crowd->other_length, 0);
    int players_short = 0;
    for (std::uint16_t id : crowd->ids) players_short += crowd->copies_to[id] != kBroadcasts;
    EXPECT_EQ(players_short, 0) << "players without one copy of each";
    crowd.reset();
    sender.reset();

    const std::string line = host.line(240000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("%d-byte broadcasts to %d players of one peer: %s\n", c.length, c.players, line.c_str());
    EXPECT_EQ(result(line, "read"), kBroadcasts) << line;
    EXPECT_EQ(result(line, "complete"), 1) << line;
    EXPECT_EQ(result(line, "left"), c.players + 1) << line;
    EXPECT_LT(result(line, "hwm_kb"), 64 * 1024) << line;
}

}  // namespace

TEST(NetgameLoad, ABroadcastToFourThousandPlayersOfOnePeerReachesEachAndThePeerStays) {
    run_wide_broadcast({4000, 256});
}

TEST(NetgameLoad, AThousandByteBroadcastToElevenHundredPlayersOfOnePeerReachesEachAndThePeerStays) {
    run_wide_broadcast({1100, 1000});
}

namespace {

// A raw joiner in a forked child: 4 players, then `messages` messages in
// turn from each player, every other one to everyone and the rest to the
// host's player, numbered per player. A victim stops halfway, says "half"
// and waits to be killed; a survivor says "sent" and leaves when its stdin
// closes.
[[noreturn]] void run_joiner(std::uint16_t port, int messages, bool victim, int in_fd, int out_fd) {
    Drainer peer(loopback_connect(port));
    if (peer.create_players(4, "j") != 4) _exit(2);
    peer.start();
    int seq[8] = {};
    for (int i = 0; i < messages; ++i) {
        if (victim && i == messages / 2) {
            if (write(out_fd, "half\n", 5) != 5) _exit(3);
            for (;;) pause();
        }
        const int who = i % 4;
        const bool to_one = (i / 4) % 2 == 1;
        std::string text = to_one ? "o" : "";
        text += std::to_string(seq[who * 2 + to_one]++);
        const std::uint16_t to = to_one ? 101 : NET_ID_EVERYONE;
        if (!send_all(peer.fd(), Drainer::bytes_of(net_packet_make(NET_PACKET_MESSAGE, to, peer.ids[who], text.data(),
                                                                   text.size()))))
            _exit(4);
    }
    if (write(out_fd, "sent\n", 5) != 5) _exit(3);
    char c;
    while (read(in_fd, &c, 1) > 0) {
    }
    // An orderly end after the last message; the host closes in turn.
    shutdown(peer.fd(), SHUT_WR);
    peer.wait_end(30000);
    _exit(0);
}

struct Joiner {
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;
};

// Reads one line from the child within the wait.
std::string child_line(int fd, int wait_ms) {
    std::string got;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0 && read(fd, &c, 1) == 1 && c != '\n') got += c;
    return got;
}

}  // namespace

TEST(NetgameLoad, SixtyFourJoinersHalfKilledMidStreamLoseNothingThatWasSent) {
    constexpr int kJoiners = 64;
    constexpr int kMessages = 200;
    const std::uint16_t port = free_tcp_port();
    LoadHost host("loadhost " + std::to_string(port) + " " + std::to_string(kJoiners * 4) + " 0 " +
                  std::to_string(kMessages / 8));
    ASSERT_EQ(host.ready, "ready 101");
    std::vector<Joiner> joiners(kJoiners);
    for (int i = 0; i < kJoiners; ++i) {
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            // Only the test may hold a survivor's stdin open, or its end
            // would never come.
            for (int k = 0; k < i; ++k) close(joiners[static_cast<std::size_t>(k)].to_child);
            close(in[1]);
            run_joiner(port, kMessages, i % 2 == 1, in[0], out[1]);
        }
        close(in[0]);
        close(out[1]);
        joiners[static_cast<std::size_t>(i)] = {pid, in[1], out[0]};
    }
    for (int i = 0; i < kJoiners; ++i) {
        Joiner& j = joiners[static_cast<std::size_t>(i)];
        EXPECT_EQ(child_line(j.from_child, 60000), i % 2 == 1 ? "half" : "sent") << i;
    }
    for (int i = 1; i < kJoiners; i += 2) kill(joiners[static_cast<std::size_t>(i)].pid, SIGKILL);
    for (Joiner& j : joiners) {
        close(j.to_child);  // the survivors leave
        int status = 0;
        EXPECT_TRUE(eventually([&] { return waitpid(j.pid, &status, WNOHANG) == j.pid; }, 30000));
        close(j.from_child);
    }

    const std::string line = host.line(240000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("64 joiners, half killed: %s\n", line.c_str());
    EXPECT_EQ(result(line, "bad"), 0) << line;
    EXPECT_EQ(result(line, "left"), kJoiners * 4) << line;
    // Each survivor's 4 players sent all their messages of both kinds; a
    // victim's sent half.
    EXPECT_EQ(result(line, "complete"), kJoiners / 2 * 4 * 2) << line;
    EXPECT_GE(result(line, "read"), kJoiners / 2 * kMessages) << line;
    // ThreadSanitizer keeps shadow memory for all the host ever touched.
    if (kThreadSanitized) std::printf("thread sanitizer: the host's memory after the run is not checked\n");
    else EXPECT_LE(result(line, "rss_after_kb") - result(line, "rss_before_kb"), 16 * 1024) << line;
}

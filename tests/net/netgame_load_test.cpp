// A host under load, in a process of its own so its memory can be read from
// /proc: a copy of this binary hosts with one local player and reads it
// every frame while the test drives raw peers at it. Fan-out: one peer
// holds 4,000 players and 8 peers broadcast 8 tiny messages each (then 16
// peers 4 each) at once, a burst within the host's output cap for one peer;
// and back-to-back broadcasts of distinct texts of up to 1,000
// bytes to a peer whose players' copies come to more than the host keeps
// for one peer, each copy checked for its own text. Churn: 64 joiners with
// 4 players each send 200 messages to everyone and to the host's player,
// and half are killed with SIGKILL mid-stream. The host reports what its
// player read, the departures and its memory, which the test checks, and
// its longest frame, which is only printed (bench_netgame times frames
// under fan-out). Unread bound: a host whose program reads nothing for a
// while (a level load) takes messages from peers that come and go, and from
// 120 at once, and stays within the session's bound in bytes, an
// address-space limit too; an allocation that fails closes only the peer it
// served; joiners flooded through an honest host keep their game.
#include "net/netgame_commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/netgame_framing.h"
#include "net/netgame_limits.h"
#include "net/netgame_output.h"
#include "net/netgame_unread.h"
#include "net/netgame_worker.h"
#include "platform/clock.h"
#include "tests/net/net_test_support.h"
#include "tests/net/netgame_host_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace {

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
    if (as_mb > 0 && !limit_address_space(static_cast<rlim_t>(as_mb) << 20)) return 3;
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
    const double give_up = platform_clock_ms() + kHostHangMs;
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

// The stalled host, run as "stallhost PORT AS_MB LIGHT DEPARTURES DIR": its player reads
// nothing, as in a long level load, until the file DIR/go appears (an AS_MB
// below 0 limits its address space to that much over its size before it
// hosts), and it
// says "full" once its unread messages reach the session's bound. Then it
// reads every frame; once DIR/end appears and DEPARTURES peers' players have
// left, it reads what is left and prints one line of results, where "light"
// counts the streams of LIGHT messages.
int run_netgame_stall_host(std::istringstream& in) {
    int port = 0, as_mb = 0, light = 0, departures = 0;
    std::string dir;
    in >> port >> as_mb >> light >> departures >> dir;
    if (as_mb > 0 && !limit_address_space(static_cast<rlim_t>(as_mb) << 20)) return 3;
    if (as_mb < 0) {
        const rlim_t size = static_cast<rlim_t>(status_kb("VmSize") + (-as_mb << 10)) << 10;
        if (!limit_address_space(size)) return 3;
    }
    NetSession* s = net_session_create();
    if (net_session_host(s, port) != 1) return 2;
    const std::uint16_t me = net_player_create(s, "h");
    const long rss_before = status_kb("VmRSS");
    std::printf("ready %d\n", me);
    std::fflush(stdout);

    ReadCheck check;
    int left = 0;
    bool stalled = true, said_full = false;
    std::size_t most_unread = 0;
    const double give_up = platform_clock_ms() + kHostHangMs;
    while (platform_clock_ms() < give_up) {
        {
            RtMutexGuard lock(&s->mutex);
            if (s->unread.total > most_unread) most_unread = s->unread.total;
        }
        if (stalled) {
            if (!said_full && most_unread + net_unread_charge(NET_PACKET_PAYLOAD_SIZE) > NET_UNREAD_TOTAL) {
                said_full = true;
                std::printf("full\n");
                std::fflush(stdout);
            }
            stalled = !std::filesystem::exists(dir + "/go");
        }
        // Looked at before reading: all that the test waited for came before it,
        // and a peer's messages come before its departure, which the worker
        // may publish a while after the test saw the peer go.
        const bool end = !stalled && std::filesystem::exists(dir + "/end");
        while (net_pop_left_player(s) != 0) ++left;
        if (!stalled)
            for (std::string text = net_player_read_message(s, me); !text.empty();
                 text = net_player_read_message(s, me))
                check.take(net_last_message_sender(), text);
        if (end && left >= departures) break;
        platform_sleep_ms(5);  // the rest of a frame
    }
    std::printf("read=%d bad=%d left=%d light=%d most_unread_kb=%zu hwm_kb=%ld rss_before_kb=%ld\n", check.read,
                check.bad, left, check.streams_with(light), most_unread >> 10, status_kb("VmHWM"), rss_before);
    std::fflush(stdout);
    net_session_close(s);
    net_session_shutdown(&s);
    return 0;
}

namespace {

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
                    const std::size_t nth = static_cast<std::size_t>(copies_to[pk.to]++);
                    if (pk.length != expected_length) ++other_length;
                    if (nth < texts.size() &&
                        std::string_view(reinterpret_cast<const char*>(pk.payload), pk.length) != texts[nth])
                        ++other_text;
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
    static bool send_all_of(int fd, const std::string& bytes) { return send_all(fd, bytes); }
    static std::string bytes_of(const NetPacket& p) {
        std::string out(NET_PACKET_BUFFER_SIZE, '\0');
        out.resize(net_packet_encode(p, reinterpret_cast<std::uint8_t*>(out.data())));
        return out;
    }
    // Whether the other side ended the stream.
    bool ended() const { return ended_.load(); }
    std::vector<std::uint16_t> ids;
    std::atomic<long> messages{0};
    // Set before start; read after stop: the messages per `to`, how many
    // had a payload length other than expected_length, and how many of a
    // player's messages, the nth of them, held another text than texts[n]
    // (when given).
    std::vector<int> copies_to = std::vector<int>(0x10000);
    std::size_t expected_length = 0;
    long other_length = 0;
    std::vector<std::string> texts;
    long other_text = 0;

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
    int each;  // broadcasts of each
    int as_mb;
};

// What the host's output for the crowd's peer holds when it takes in the
// whole burst before writing a copy, as a host slower than its senders
// does: an honest burst stays within the output cap whatever the speed.
std::size_t burst_held(const std::vector<std::uint16_t>& crowd, int broadcasters, int each) {
    NetOutput out;
    for (int b = 0; b < broadcasters; ++b)
        for (int i = 0; i < each; ++i) {
            const std::string text = std::to_string(i);
            const NetPacket p = net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, 0, text.data(), text.size());
            net_output_add(out, net_encoded_packet(p), crowd);
        }
    return net_output_held(out);
}

// The reason the host gives when it closes a peer that stayed behind its
// output for seconds: a rule in time, which a loaded machine may meet with
// an honest peer.
constexpr std::string_view kBehindRule = "its output waited unread for more than 5 s";

void run_fan_out(const FanOut& c) {
    constexpr int kCrowd = 4000;
    const int kEach = c.each;
    PrivateTmpdir tmp("netgame_fan_out_log_");  // the host's error log
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host("loadhost " + std::to_string(port) + " " + std::to_string(kCrowd + c.broadcasters) + " " +
                  std::to_string(c.as_mb) + " " + std::to_string(kEach));
    ASSERT_EQ(host.ready, "ready 101");

    auto crowd = std::make_unique<Drainer>(loopback_connect(port));
    ASSERT_EQ(crowd->create_players(kCrowd, "c"), kCrowd);
    ASSERT_LE(burst_held(crowd->ids, c.broadcasters, kEach), NET_PEER_OUTPUT_CAP);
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
    EXPECT_TRUE(eventually([&] { return crowd->messages == broadcasts * kCrowd || crowd->ended(); }, 200000))
        << crowd->messages;
    for (auto& peer : senders)
        EXPECT_TRUE(eventually([&] { return peer->messages == broadcasts - kEach || peer->ended(); }, 120000))
            << peer->messages;
    for (auto& peer : senders) EXPECT_FALSE(peer->ended());
    // Every copy reaches the crowd, or the machine was too slow for the
    // fan-out within the host's time for a peer behind: then that rule, and
    // only it, closed the crowd's peer.
    const bool crowd_closed = crowd->ended() && crowd->messages < broadcasts * kCrowd;
    const std::string log = tmp.log();
    if (crowd_closed) {
        std::printf("the crowd's peer fell behind on this machine after %ld copies: %s", crowd->messages.load(),
                    log.c_str());
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(kBehindRule), std::string::npos) << log;
    } else {
        EXPECT_EQ(crowd->messages, broadcasts * kCrowd);
        EXPECT_EQ(log, "") << "a peer was closed";
    }
    crowd.reset();
    senders.clear();

    const std::string line = host.line(240000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("fan-out to %d players from %d peers: %s\n", kCrowd, c.broadcasters, line.c_str());
    EXPECT_EQ(result_figure(line, "read"), broadcasts) << line;
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    EXPECT_EQ(result_figure(line, "left"), kCrowd + c.broadcasters) << line;
    EXPECT_EQ(result_figure(line, "complete"), c.broadcasters) << line;
    // How long the program's frames take while the worker fans out is a
    // figure of the machine's load, not a rule: bench_netgame measures it.
    if (c.as_mb == 0) {
        EXPECT_LT(result_figure(line, "hwm_kb"), 64 * 1024) << line;
    }
}

}  // namespace

TEST(NetgameLoad, FanOutToFourThousandPlayersReachesEveryoneAndKeepsTheHostSmall) {
    run_fan_out({8, 8, 0});
}

TEST(NetgameLoad, FanOutFromSixteenPeersEndsNormallyUnderAnAddressSpaceLimit) {
    // The sanitizers reserve terabytes of shadow address space at start, so
    // no such limit can hold them; there the same load runs unlimited.
    if (kSanitized) std::printf("sanitizer build: no address-space limit on the host\n");
    run_fan_out({16, 4, kSanitized ? 0 : 1200});
}

namespace {

struct WideBroadcast {
    int players;
    int length;
};

// Broadcasts of distinct texts, back to back, whose copies for one peer's
// players come to more than the host makes ahead for it: the host takes in the next
// while copies of one still wait, so a buffer used again too soon would
// show in the copies. Each player gets one copy of each, in order, each
// holding its own broadcast's text exactly, and the peer stays.
void run_wide_broadcast(const WideBroadcast& c) {
    constexpr int kBroadcasts = 4;
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host("loadhost " + std::to_string(port) + " " + std::to_string(c.players + 1) + " 0 " +
                  std::to_string(kBroadcasts));
    ASSERT_EQ(host.ready, "ready 101");
    auto crowd = std::make_unique<Drainer>(loopback_connect(port));
    ASSERT_EQ(crowd->create_players(c.players, "c"), c.players);
    crowd->expected_length = static_cast<std::size_t>(c.length);
    for (int i = 0; i < kBroadcasts; ++i) {
        // Read by the host's player as the number i; the letters tell the
        // broadcasts apart all along.
        crowd->texts.push_back(std::to_string(i) +
                               std::string(static_cast<std::size_t>(c.length) - 1, static_cast<char>('a' + i)));
    }
    crowd->start();
    auto sender = std::make_unique<Drainer>(loopback_connect(port));
    ASSERT_EQ(sender->create_players(1, "b"), 1);
    ASSERT_GT(static_cast<std::size_t>(c.players) * (NET_PACKET_HEADER_SIZE + c.length), NET_OUTPUT_AHEAD);
    std::string batch;
    for (const std::string& text : crowd->texts)
        batch += Drainer::bytes_of(
            net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, sender->ids[0], text.data(), text.size()));
    ASSERT_TRUE(send_all(sender->fd(), batch));
    const long expected = static_cast<long>(kBroadcasts) * c.players;
    EXPECT_TRUE(eventually([&] { return crowd->messages == expected || crowd->ended(); }, 120000));
    EXPECT_FALSE(crowd->ended()) << "the peer was dropped after " << crowd->messages << " copies";
    crowd->stop();
    EXPECT_EQ(crowd->messages, expected);
    EXPECT_EQ(crowd->other_length, 0);
    EXPECT_EQ(crowd->other_text, 0) << "copies holding another broadcast's text";
    int players_short = 0;
    for (std::uint16_t id : crowd->ids) players_short += crowd->copies_to[id] != kBroadcasts;
    EXPECT_EQ(players_short, 0) << "players without one copy of each";
    crowd.reset();
    sender.reset();

    const std::string line = host.line(240000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("%d %d-byte broadcasts to %d players of one peer: %s\n", kBroadcasts, c.length, c.players,
                line.c_str());
    EXPECT_EQ(result_figure(line, "read"), kBroadcasts) << line;
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    EXPECT_EQ(result_figure(line, "complete"), 1) << line;
    EXPECT_EQ(result_figure(line, "left"), c.players + 1) << line;
    EXPECT_LT(result_figure(line, "hwm_kb"), 64 * 1024) << line;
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
    NetgameHostProcess host("loadhost " + std::to_string(port) + " " + std::to_string(kJoiners * 4) + " 0 " +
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
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    EXPECT_EQ(result_figure(line, "left"), kJoiners * 4) << line;
    // Each survivor's 4 players sent all their messages of both kinds; a
    // victim's sent half.
    EXPECT_EQ(result_figure(line, "complete"), kJoiners / 2 * 4 * 2) << line;
    EXPECT_GE(result_figure(line, "read"), kJoiners / 2 * kMessages) << line;
    // ThreadSanitizer keeps shadow memory for all the host ever touched.
    if (kThreadSanitized) std::printf("thread sanitizer: the host's memory after the run is not checked\n");
    else EXPECT_LE(result_figure(line, "rss_after_kb") - result_figure(line, "rss_before_kb"), 16 * 1024) << line;
}

namespace {

// A raw peer on a thread of its own: a player, then for each step of its
// plan `count` messages of `size` bytes to `to`, numbered from 0, then a
// query, whose answer says the host has handled every message before it.
// "closed" when the host ended the connection first. A send that makes no
// progress for 60 s fails.
class Sender {
public:
    struct Step {
        std::uint16_t to;
        int count;
    };
    Sender(std::uint16_t port, std::vector<Step> plan, std::size_t size)
        : thread_([this, port, plan, size] { run(port, plan, size); }) {}
    Sender(std::uint16_t port, std::uint16_t to, int count, std::size_t size) : Sender(port, {{to, count}}, size) {}
    ~Sender() { join(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> done{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> failed{false};

private:
    void run(std::uint16_t port, const std::vector<Step>& plan, std::size_t size) {
        const int fd = loopback_connect(port);
        timeval limit{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::uint16_t me = 0;
        if (!Drainer::send_all_of(fd, Drainer::bytes_of(net_create_request(NET_ID_REQUEST_QUEUED, false, "s"))) ||
            !await(fd, NET_PACKET_PLAYER_CREATED, &me)) {
            failed = true;
        } else {
            std::string batch;
            bool sent = true;
            for (const Step& step : plan) {
                for (int i = 0; i < step.count && sent; ++i) {
                    std::string text = std::to_string(i);
                    text.resize(size, 'x');
                    batch +=
                        Drainer::bytes_of(net_packet_make(NET_PACKET_MESSAGE, step.to, me, text.data(), text.size()));
                    if (batch.size() >= (256u << 10) || i + 1 == step.count) {
                        sent = Drainer::send_all_of(fd, batch);
                        batch.clear();
                    }
                }
            }
            std::uint16_t answered = 0;
            if (sent) sent = Drainer::send_all_of(fd, Drainer::bytes_of(net_packet_make(NET_PACKET_HELLO, 0, me)));
            if (sent && await(fd, NET_PACKET_HELLO, &answered)) done = true;
            else closed = true;
        }
        close(fd);
    }
    // The next packet of the type, its `to`; false at the end of the stream.
    bool await(int fd, std::uint8_t type, std::uint16_t* to) {
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0) return false;
            const ssize_t r = recv(fd, buf, sizeof buf, 0);
            if (r <= 0) return false;
            for (std::size_t at = 0; at < static_cast<std::size_t>(r);) {
                std::size_t used = 0;
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf) + at;
                const NetFrameResult f = net_framer_feed(framer_, bytes, static_cast<std::size_t>(r) - at, &used);
                at += used;
                if (f == NetFrameResult::too_long) return false;
                if (f == NetFrameResult::packet && framer_.packet.type == type) {
                    *to = framer_.packet.to;
                    return true;
                }
            }
        }
    }
    NetFramer framer_;
    std::thread thread_;
};

// Waits for the host's "full" line or until `done` holds; true when it was full.
template <class Done>
bool until_full_or(NetgameHostProcess& host, Done done) {
    bool full = false;
    eventually(
        [&] {
            if (host.line(50) == "full") full = true;
            return full || done();
        },
        240000);
    return full;
}

constexpr bool kLimitAddressSpace = !kSanitized;

// The address sanitizer starts the host some 30 MB larger and pads every
// allocation, so there the peak is taken over the host's size at start.
void expect_peak_under_128_mb(const std::string& line) {
    if (kThreadSanitized) {
        std::printf("thread sanitizer: the host's peak memory is not checked\n");
    } else if (kSanitized) {
        std::printf("sanitizer build: the host's peak is checked over its size at start\n");
        EXPECT_LT(result_figure(line, "hwm_kb") - result_figure(line, "rss_before_kb"), 128 * 1024) << line;
    } else {
        EXPECT_LT(result_figure(line, "hwm_kb"), 128 * 1024) << line;
    }
}

}  // namespace

// A host's program that reads nothing while peers come one after another,
// each leaving 8,190 messages of 1,000 bytes unread and going: 40 rounds,
// over five times the session's bound. What a closed peer left stays
// readable and still counts, so the host stays within the bound.
TEST(NetgameLoad, PeersThatComeAndGoLeavingMessagesUnreadKeepTheHostWithinItsBound) {
    constexpr int kRounds = 40;
    constexpr int kEach = 8190;
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host("stallhost " + std::to_string(port) + " 0 0 " + std::to_string(kRounds) + " DIR", true);
    ASSERT_EQ(host.ready, "ready 101");
    std::atomic<int> rounds{0}, closed{0};
    std::thread cycling([&] {
        for (int i = 0; i < kRounds; ++i, ++rounds) {
            Sender round(port, 101, kEach, 1000);
            round.join();
            closed += round.closed ? 1 : 0;
            if (round.failed) return;
        }
    });
    // The program starts reading once the bound is reached, as a level
    // load ends; the rounds after it wait for room or are closed.
    const bool full = until_full_or(host, [&] { return rounds == kRounds; });
    host.signal("go");
    cycling.join();
    host.signal("end");
    EXPECT_EQ(rounds, kRounds);
    EXPECT_TRUE(full);

    const std::string line = host.line(240000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("%d rounds of a peer leaving %d messages unread, %d closed: %s\n", kRounds, kEach, closed.load(),
                line.c_str());
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    EXPECT_EQ(result_figure(line, "left"), kRounds) << line;
    EXPECT_LE(result_figure(line, "most_unread_kb"), NET_UNREAD_TOTAL >> 10) << line;
    EXPECT_GE(result_figure(line, "read"), static_cast<double>(NET_UNREAD_TOTAL / net_unread_charge(1000))) << line;
    expect_peak_under_128_mb(line);
}

namespace {

// 120 peers each send 8,190 messages of 1,000 bytes to the host's player,
// whose program reads nothing until the session's bound is reached; then 4
// light peers send 50 short ones each, and the program reads again.
void run_many_peers(int as_mb) {
    constexpr int kHeavy = 120;
    constexpr int kHeavyEach = 8190;
    constexpr int kLight = 4;
    constexpr int kLightEach = 50;
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host("stallhost " + std::to_string(port) + " " + std::to_string(as_mb) + " " +
                                std::to_string(kLightEach) + " " + std::to_string(kHeavy + kLight) + " DIR",
                            true);
    ASSERT_EQ(host.ready, "ready 101");
    std::vector<std::unique_ptr<Sender>> heavy, light;
    for (int i = 0; i < kHeavy; ++i) heavy.push_back(std::make_unique<Sender>(port, 101, kHeavyEach, 1000));
    auto all_ended = [](const std::vector<std::unique_ptr<Sender>>& senders) {
        for (const auto& p : senders)
            if (!p->done && !p->closed && !p->failed) return false;
        return true;
    };
    const bool full = until_full_or(host, [&] { return all_ended(heavy); });
    EXPECT_TRUE(full);
    // Light senders wait with the rest, and are never closed.
    for (int i = 0; i < kLight; ++i) light.push_back(std::make_unique<Sender>(port, 101, kLightEach, 20));
    host.signal("go");
    for (auto& p : heavy) p->join();
    for (auto& p : light) p->join();
    host.signal("end");

    int heavy_closed = 0, heavy_done = 0;
    for (auto& p : heavy) {
        EXPECT_FALSE(p->failed);
        heavy_closed += p->closed ? 1 : 0;
        heavy_done += p->done ? 1 : 0;
    }
    for (auto& p : light) EXPECT_TRUE(p->done);
    const std::string line = host.line(240000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("%d peers leaving %d messages unread (%d closed, %d done), %d light ones%s: %s\n", kHeavy, kHeavyEach,
                heavy_closed, heavy_done, kLight, as_mb ? " under an address-space limit" : "", line.c_str());
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    // Honest overload waits: nobody is closed for the full total.
    EXPECT_EQ(heavy_closed, 0) << line;
    EXPECT_EQ(heavy_done, kHeavy) << line;
    // Every peer leaves in the end.
    EXPECT_EQ(result_figure(line, "left"), kHeavy + kLight) << line;
    EXPECT_EQ(result_figure(line, "light"), kLight) << line;
    EXPECT_LE(result_figure(line, "most_unread_kb"), NET_UNREAD_TOTAL >> 10) << line;
    expect_peak_under_128_mb(line);
}

}  // namespace

TEST(NetgameLoad, ManyPeersLeavingMessagesUnreadWaitAndTheHostReadsThemAll) {
    run_many_peers(0);
}

TEST(NetgameLoad, ManyPeersLeavingMessagesUnreadEndNormallyUnderAnAddressSpaceLimit) {
    if (!kLimitAddressSpace) std::printf("sanitizer build: no address-space limit on the host\n");
    run_many_peers(kLimitAddressSpace ? 700 : 0);
}

namespace {

// Reads a joiner's player up to the honest player's "end"; false when it
// does not come within the wait.
bool read_to_end(NetSession* s, std::uint16_t id, ReadCheck& check) {
    return eventually(
        [&] {
            for (std::string text = net_player_read_message(s, id); !text.empty();
                 text = net_player_read_message(s, id)) {
                if (text == "end") return true;
                check.take(net_last_message_sender(), text);
            }
            return false;
        },
        60000);
}

// Whether the session holds `bytes` of `sender`'s messages unread.
bool holds_unread(NetSession* s, std::uint16_t sender, std::size_t bytes) {
    RtMutexGuard lock(&s->mutex);
    const auto it = s->unread.accounts.find(net_unread_player_key(sender));
    return it != s->unread.accounts.end() && it->second.bytes == bytes;
}

// How many messages of one sender were read, in order from 0.
int read_from(const ReadCheck& check, std::uint16_t sender) {
    const auto it = check.next.find(sender * 2);
    return it == check.next.end() ? 0 : it->second;
}

}  // namespace

// One player floods through an honest host: 200,000 messages to a joiner's
// player whose program reads nothing meanwhile, and a burst of 9,000 to
// another joiner's player whose program reads one message a frame; a
// second, honest player sends to both all along. Both joiners keep their
// game and get every honest message; the flooder's are refused past its
// share, with one line in the error log. Whether the quiet joiner's worker
// keeps up with the host is the machine's doing: when it does not, the
// flood in its output on the host passes its fair share of what the joiner
// reads, and the host closes the flooder, with its line, or drops what of
// it still waits once it has left, never the joiner; past the cap its new
// copies there are dropped first, with a line. The host's log tells which.
TEST(NetgameLoad, AJoinerFloodedThroughAnHonestHostKeepsItsGame) {
    constexpr int kFlood = 200000;
    constexpr int kBurst = 9000;
    constexpr int kHonest = 1000;
    constexpr std::size_t kSize = 100;
    PrivateTmpdir tmp("netgame_flood_log_");
    const std::uint16_t port = free_tcp_port();
    NetgameHostProcess host("host " + std::to_string(port));
    ASSERT_EQ(host.ready, "ready 101");
    NetSession* quiet = net_session_create();
    NetSession* reader = net_session_create();
    NetSession* honest = net_session_create();
    ASSERT_EQ(net_session_join(quiet, "127.0.0.1", port), 1);
    ASSERT_EQ(net_session_join(reader, "127.0.0.1", port), 1);
    ASSERT_EQ(net_session_join(honest, "127.0.0.1", port), 1);
    const std::uint16_t q = net_player_create(quiet, "q");
    const std::uint16_t r = net_player_create(reader, "r");
    const std::uint16_t h = net_player_create(honest, "h");
    ASSERT_TRUE(q && r && h);

    Sender flood(port, {{r, kBurst}, {q, kFlood}}, kSize);
    ReadCheck at_quiet, at_reader;
    int sent = 0;
    std::size_t honest_at_quiet = 0;  // what the quiet joiner holds of the honest player
    // One frame: an honest message to each, and one message read by the
    // reading joiner; the quiet one reads nothing until the flood is over.
    while (sent < kHonest || !(flood.done || flood.closed || flood.failed)) {
        if (sent < kHonest) {
            const std::string text = std::to_string(sent++);
            ASSERT_EQ(net_player_send_message(honest, h, q, text.c_str()), 1);
            ASSERT_EQ(net_player_send_message(honest, h, r, text.c_str()), 1);
            honest_at_quiet += net_unread_charge(text.size());
        }
        const std::string text = net_player_read_message(reader, r);
        if (!text.empty()) at_reader.take(net_last_message_sender(), text);
        platform_sleep_ms(1);
    }
    flood.join();
    ASSERT_TRUE(flood.done || flood.closed) << "the flooder failed";
    // Behind everything the flooder sent on both ways to the joiners.
    ASSERT_EQ(net_player_send_message(honest, h, q, "end"), 1);
    ASSERT_EQ(net_player_send_message(honest, h, r, "end"), 1);
    // The quiet joiner reads once its "end" has come: the flood's last copies
    // reach it only then, and read down it would take them again, as designed.
    honest_at_quiet += net_unread_charge(3);
    EXPECT_TRUE(eventually([&] { return holds_unread(quiet, h, honest_at_quiet); }, 120000));
    // The host's turns let the honest "end" pass the flood's copies still
    // queued there, so the quiet joiner's share of the flood is judged by
    // what it holds, once the flood has come past it (its refusal line) or
    // the host has spoken of the flooder, not by what it read before "end".
    const std::uint16_t f = static_cast<std::uint16_t>(h + 1);
    const std::string refused = "network game: messages from player " + std::to_string(f) + " refused, too many unread";
    const int share = static_cast<int>(NET_UNREAD_SHARE / net_unread_charge(kSize));
    const std::size_t share_bytes = static_cast<std::size_t>(share) * net_unread_charge(kSize);
    auto host_spoke = [](const std::string& log) {
        return log.find("network game: peer ") != std::string::npos ||
               log.find("network game: new messages from peer ") != std::string::npos ||
               log.find("network game: messages from peer ") != std::string::npos;
    };
    bool share_held = false;
    EXPECT_TRUE(eventually(
        [&] {
            const std::string log = tmp.log();
            share_held = holds_unread(quiet, f, share_bytes) && log.find(refused) != std::string::npos;
            return share_held || host_spoke(log);
        },
        120000));
    EXPECT_TRUE(read_to_end(quiet, q, at_quiet));
    EXPECT_TRUE(read_to_end(reader, r, at_reader));

    EXPECT_EQ(net_session_is_running(quiet), 1);
    EXPECT_EQ(net_session_is_running(reader), 1);
    EXPECT_EQ(at_quiet.bad, 0);
    EXPECT_EQ(at_reader.bad, 0);
    EXPECT_EQ(read_from(at_quiet, h), kHonest);
    EXPECT_EQ(read_from(at_reader, h), kHonest);
    EXPECT_EQ(read_from(at_reader, 0), 0);
    // The reading joiner took the whole burst; the quiet one what fits the
    // flooder's share, and refused the rest.
    EXPECT_EQ(read_from(at_reader, f), kBurst);
    const std::string log = tmp.log();
    // Nobody but the flooder is closed, and it only for what it sent.
    const int flooder_closed = lines_with(log, " closed, its messages to peer ");
    // Past the cap of the quiet joiner's output the flood's new copies are
    // dropped; once the flooder has left, what of it is still behind there is.
    const int capped = lines_with(log, "network game: new messages from peer ");
    const int dropped = lines_with(log, "network game: messages from peer ");
    EXPECT_EQ(lines_with(log, " closed, "), flooder_closed) << log;
    // A flooder that saw its close has its line; one whose last answer came
    // first may still be closed for the copies it left behind, before the
    // host saw it leave: which comes first is the machine's doing.
    EXPECT_LE(flooder_closed, 1) << log;
    if (flood.closed) {
        EXPECT_EQ(flooder_closed, 1) << log;
    }
    EXPECT_LE(lines_with(log, refused), 1) << log;
    EXPECT_EQ(lines_with(log, "\n"), flooder_closed + capped + dropped + lines_with(log, refused)) << log;
    EXPECT_LE(read_from(at_quiet, f), share);
    if (flooder_closed + capped + dropped == 0) {
        EXPECT_TRUE(share_held) << "the quiet joiner did not hold the flooder's share whole";
        EXPECT_EQ(log, refused + "\n");
    }
    std::printf("flooded joiner read %d of the flood, the reading one %d of the burst; the flooder %s\n",
                read_from(at_quiet, f), read_from(at_reader, f),
                flooder_closed ? "was closed for the joiner's output on the host" : "sent all");
    for (NetSession* s : {honest, reader, quiet}) net_session_close(s);
    for (NetSession** s : {&honest, &reader, &quiet}) net_session_shutdown(s);
}

// Under an address-space limit 24 MB over the host's size at start, two
// peers each leave 15 MB of messages unread, well within their shares and
// the session's bound: the worker's allocations fail on the way, and each
// closes the peer it served, not the program; the program then reads all
// that was queued.
TEST(NetgameLoad, AnAllocationThatFailsInTheWorkerClosesTheConnectionItServed) {
    if (!kLimitAddressSpace) {
        std::printf("sanitizer build: no address-space limit on the host, nothing to test\n");
        return;
    }
    const std::uint16_t port = free_tcp_port();
    // Departures are not waited for: the verdict is on what was read.
    NetgameHostProcess host("stallhost " + std::to_string(port) + " -24 0 0 DIR", true);
    ASSERT_EQ(host.ready, "ready 101");
    Sender first(port, 101, 15000, 1000), second(port, 101, 15000, 1000);
    first.join();
    second.join();
    EXPECT_FALSE(first.failed || second.failed);
    host.signal("go");
    host.signal("end");
    const std::string line = host.line(60000);
    EXPECT_EQ(host.wait_exit(), 0) << line;
    std::printf("two peers of 15 MB under a 24 MB margin, %d closed: %s\n", first.closed + second.closed, line.c_str());
    EXPECT_GE(first.closed + second.closed, 1) << line;
    EXPECT_EQ(result_figure(line, "bad"), 0) << line;
    EXPECT_GT(result_figure(line, "read"), 0) << line;
}

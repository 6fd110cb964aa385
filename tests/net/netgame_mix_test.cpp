// Seeded mixes of a network game, each drawn from its seed: peers that read
// as fast as they can, pause briefly or read at a 32 Mbit pace, and parties
// that are behind (a trickling reader, one that stopped reading); per-player
// and broadcast traffic, bursts of megabytes (one to the trickler), a sender
// past the unread share of a local player that is never read, a flooder
// beside a host program that stalls, a flooder of an honest reader paced at
// 0.1-1.25 MB/s (1.2-8 times what that reader took, so faster than it on any
// machine); local players read or never read on the host and on a joiner.
// The host runs in a process of its own so its peak memory can be read.
// Every mix is held to who may pay: honest parties get every message once
// and in order and are never closed nor refused; only a party that was
// behind or over its share is closed or refused, with its line naming it,
// and a flooder is held, never its reader; nothing is lost without a
// refusal or drop line;
// nobody waits for the trickler (it still owes most of what it was sent
// when the honest traffic is through, and the message behind a burst to it
// never waits for its close); the host's memory stays under its bound in
// bytes. Honest delays and query times are printed, not judged.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/netgame_limits.h"
#include "net/netgame_unread.h"
#include "net/netgame_worker.h"
#include "platform/clock.h"
#include "tests/net/net_test_support.h"
#include "tests/net/netgame_host_process.h"
#include "tests/net/netgame_raw_peer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace {

// Every sender sends for this many frames of a game at 60 Hz.
constexpr int kFrames = 150, kFrameMs = 16;
constexpr double kSendingMs = kFrames * kFrameMs;
// Messages of the sender past every unread local player's share, per frame.
constexpr int kHeavyPerFrame = static_cast<int>(NET_UNREAD_SHARE / 1000 * 5 / 4 / kFrames) + 1;
// What a sender's broadcasts may be ahead of the honest recipient that has
// taken least of them, in bytes: its frames wait beyond that, so a machine
// too slow for them slows the sender instead of leaving the host an honest
// reader behind to close. A machine that keeps up never meets it.
constexpr long kPaceBytes = 1 << 20;

// One stream: a sender's broadcasts ('b') or its messages to one player
// ('o'), as one recipient read them. Numbers come in order from 0; a skip
// is a gap, a repeat or a step back is bad.
struct Stream {
    int next = 0;
    long gaps = 0, bad = 0;
    double worst_delay = 0;
};

using Streams = std::map<std::pair<int, char>, Stream>;

// A message's text: its kind and number, the sender's clock (monotonic,
// shared by the processes of one machine) and padding up to `size`.
std::string mix_text(char kind, int number, std::size_t size) {
    char head[64];
    std::snprintf(head, sizeof head, "%c%d %.3f ", kind, number, platform_clock_ms());
    std::string text = head;
    if (text.size() < size) text.resize(size, 'x');
    return text;
}

void take(Streams& streams, int sender, const char* text) {
    Stream& s = streams[{sender, text[0]}];
    const int number = std::atoi(text + 1);
    if (number < s.next) ++s.bad;
    else if (number > s.next)
        ++s.gaps;
    s.next = number + 1;
    if (const char* space = std::strchr(text, ' '))
        s.worst_delay = std::max(s.worst_delay, platform_clock_ms() - std::atof(space + 1));
}

std::string streams_text(const Streams& streams) {
    std::string out;
    char line[128];
    for (const auto& [key, s] : streams) {
        std::snprintf(line, sizeof line, "%d %c %d %ld %ld %.1f\n", key.first, key.second, s.next, s.gaps, s.bad,
                      s.worst_delay);
        out += line;
    }
    return out;
}

// The streams from streams_text, after `skip` lines.
Streams streams_of(const std::string& text, int skip) {
    Streams streams;
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < skip && std::getline(in, line); ++i) {}
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int sender = 0;
        char kind = 0;
        Stream s;
        if (fields >> sender >> kind >> s.next >> s.gaps >> s.bad >> s.worst_delay) streams[{sender, kind}] = s;
    }
    return streams;
}

void write_atomically(const std::string& path, const std::string& text) {
    std::ofstream(path + ".new") << text;
    std::filesystem::rename(path + ".new", path);
}

}  // namespace

// The host of a mix, run as "PORT DIR STALL_MS SECOND PER_FRAME SIZE": a
// player it reads every frame, and with SECOND a second player it never
// reads until the end. Once DIR/go appears its program stalls STALL_MS
// (reading and sending nothing, as in a level load), then broadcasts
// PER_FRAME messages of SIZE bytes a frame from its first player for the
// mix's frames. It writes DIR/progress (what it sent, whether it is done,
// what it read) as it goes, and keeps its broadcasts within kPaceBytes of
// what DIR/taken says the honest recipients have taken of them; at DIR/end
// it reads its second player, writes
// what its players read to DIR/a and DIR/b and prints its result line.
TEST_CHILD_ENTRY(netgame_mix_host) {
    std::istringstream in(std::getenv("TARMINO_NETGAME_MIX"));
    int port = 0, stall_ms = 0, second = 0, per_frame = 0, size = 0;
    std::string dir;
    in >> port >> dir >> stall_ms >> second >> per_frame >> size;
    NetSession* s = net_session_create();
    if (net_session_host(s, port) != 1) return 2;
    const std::uint16_t a = net_player_create(s, "a");
    const std::uint16_t b = second ? net_player_create(s, "b") : 0;
    const long rss_before = status_kb("VmRSS");
    std::printf("ready %d %d\n", a, b);
    // Beyond the test's wait for the honest traffic, however long it takes.
    const double give_up = platform_clock_ms() + 270000;
    while (!std::filesystem::exists(dir + "/go") && platform_clock_ms() < give_up) platform_sleep_ms(2);
    const double go = platform_clock_ms();
    Streams read_a;
    int frame = 0, sent = 0, refused_sends = 0;
    double worst_count_ms = 0, last_progress = 0;
    std::size_t most_unread = 0;
    while (!std::filesystem::exists(dir + "/end") && platform_clock_ms() < give_up) {
        {
            RtMutexGuard lock(&s->mutex);
            most_unread = std::max(most_unread, s->unread.total);
        }
        if (platform_clock_ms() - go >= stall_ms) {
            for (std::string text = net_player_read_message(s, a); !text.empty(); text = net_player_read_message(s, a))
                take(read_a, net_last_message_sender(), text.c_str());
            // What the honest recipient that took least of its broadcasts
            // has taken, as the test writes it; below 0 when none is left.
            const std::string taken = read_file(dir + "/taken");
            const bool room = taken.empty() || std::atoi(taken.c_str()) < 0 ||
                              sent - std::atoi(taken.c_str()) <= kPaceBytes / std::max(size, 1);
            if (frame < kFrames && room) {
                for (int i = 0; i < per_frame; ++i) {
                    if (net_player_send_message(s, a, 0, mix_text('b', sent, static_cast<std::size_t>(size)).c_str()))
                        ++sent;
                    else
                        ++refused_sends;
                }
                ++frame;
            }
            const double asked = platform_clock_ms();
            net_player_count(s);
            worst_count_ms = std::max(worst_count_ms, platform_clock_ms() - asked);
        }
        while (net_pop_left_player(s) != 0) {}
        if (platform_clock_ms() - last_progress > 20) {
            last_progress = platform_clock_ms();
            write_atomically(dir + "/progress", std::to_string(sent) + " " + std::to_string(frame >= kFrames) + "\n" +
                                                    streams_text(read_a));
        }
        platform_sleep_ms(kFrameMs);  // the rest of a frame
    }
    Streams read_b;
    if (b)
        for (std::string text = net_player_read_message(s, b); !text.empty(); text = net_player_read_message(s, b))
            take(read_b, net_last_message_sender(), text.c_str());
    write_atomically(dir + "/a", streams_text(read_a));
    write_atomically(dir + "/b", streams_text(read_b));
    std::printf(
        "running=%d sent=%d refused_sends=%d most_unread_kb=%zu hwm_kb=%ld rss_before_kb=%ld "
        "worst_count_ms=%.1f\n",
        net_session_is_running(s), sent, refused_sends, most_unread >> 10, status_kb("VmHWM"), rss_before,
        worst_count_ms);
    net_session_close(s);
    net_session_shutdown(&s);
    return 0;
}

namespace {

// Who a party is. Honest: reads as fast as it can (at most pausing well
// under the bound, or at a pace well over what it is sent) and sends at a
// game's pace. Behind: reads far slower than it is sent, or stopped. Over:
// floods the host's player past its share while the program stalls.
// Unread: a local player its program never reads. Floods: sends a slow
// honest reader's player 1.2-8 times what that reader takes.
enum class Role { honest, behind, over, unread, floods };

enum class Reading { fast, paused, paced, stopped };

struct PeerPlan {
    Role role = Role::honest;
    Reading reading = Reading::fast;
    long rate = 0;   // bytes a second when paced
    int window = 0;  // receive buffer, 0 for the system's
    // Each frame `per_frame` messages to everyone, and with `to_one` as
    // many to each other player one by one.
    bool broadcasts = false, to_one = false;
    int per_frame = 0, size = 0;
    long burst = 0;              // bytes sent in one frame halfway
    bool burst_to_slow = false;  // to the trickling reader's player, else to everyone
    int heavy = 0;               // messages of 1,000 bytes broadcast a frame besides
    bool flooded = false;        // the reader a flooder sends to
    double flood_factor = 0;     // a flooder's bytes for each byte its reader took
};

struct Mix {
    unsigned seed = 0;
    std::vector<PeerPlan> peers;
    int stall_ms = 0;
    bool host_second = false, joiner = false, joiner_second = false;
    int host_per_frame = 0, host_size = 0;
};

// A brief pause of an honest reader, well under the bound.
constexpr int kPauseMs = NET_PEER_BEHIND_MS / 5;
// An honest reader's pace, 32 Mbit: a burst takes it well under the bound.
constexpr long kHonestPace = 4 << 20;
// What a flooder sends before its reader took anything.
constexpr double kFloodStart = 64 << 10;

// What the host's kernel may hold for one reader before the host's own
// output does: a burst to the trickler is this and a MiB more, so the
// trickler is behind on the host whatever the machine's setting.
long kernel_send_buffer_max() {
    std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
    long least = 0, usual = 0, most = 0;
    in >> least >> usual >> most;
    return most > 0 ? most : 4L << 20;
}

Mix make_mix(unsigned seed) {
    std::mt19937 r(seed);
    auto pick = [&](unsigned n) { return static_cast<int>(r() % n); };
    Mix m;
    m.seed = seed;
    // Every third mix a peer floods an honest reader paced at 0.1-1.25
    // MB/s, beside honest traffic light enough for its slowest reader's
    // share: no stall, heavy sender, burst nor trickler there.
    const bool flood = seed % 3 == 0;
    m.stall_ms = !flood && pick(3) == 0 ? 1000 + pick(1001) : 0;
    m.host_second = pick(2) == 1;
    m.joiner = pick(2) == 1;
    m.joiner_second = m.joiner && pick(2) == 1;
    // A sender past the share of an unread local player, which everybody
    // else reads; never beside a stall, where it would be over its share.
    const bool heavy = !flood && (m.host_second || m.joiner_second) && m.stall_ms == 0 && pick(3) != 0;
    const bool host_heavy = heavy && pick(2) == 1;
    m.host_per_frame = host_heavy ? kHeavyPerFrame : pick(flood ? 2 : 3);
    m.host_size = host_heavy ? 1000 : flood ? 100 + pick(101) : 100 + pick(901);
    const int honest = flood ? 2 + pick(2) : 2 + pick(3);
    for (int i = 0; i < honest; ++i) {
        PeerPlan p;
        const Reading readings[] = {Reading::fast, Reading::fast, Reading::paused, Reading::paced};
        // Beside a heavy sender only a reader as fast as it can keeps up.
        p.reading = heavy ? Reading::fast : readings[pick(4)];
        p.rate = p.reading == Reading::paced ? kHonestPace : 0;
        const int traffic = pick(flood ? 2 : 3);
        p.broadcasts = traffic != 1;
        p.to_one = traffic != 0;
        p.per_frame = flood ? 1 : 1 + pick(3);
        p.size = flood ? 100 + pick(101) : 100 + pick(901);
        m.peers.push_back(p);
    }
    const bool slow = !flood && pick(3) != 0;
    if (!flood && pick(2) == 1) {
        PeerPlan& p = m.peers[static_cast<std::size_t>(pick(static_cast<unsigned>(honest)))];
        p.burst_to_slow = slow && pick(2) == 1;
        p.burst = p.burst_to_slow ? kernel_send_buffer_max() + (1 << 20) : 500000 + pick(2000001);
    }
    if (heavy && !host_heavy) {
        PeerPlan p;
        p.broadcasts = true;
        p.per_frame = 1;
        p.size = 1000;
        p.heavy = kHeavyPerFrame;
        m.peers.push_back(p);
    }
    if (slow) {
        PeerPlan p;  // a trickling reader that still sends to single players
        p.role = Role::behind;
        p.reading = Reading::paced;
        p.rate = 8192L * (1 + pick(4));
        p.window = 4096;
        p.to_one = true;
        p.per_frame = 1;
        p.size = 100 + pick(401);
        m.peers.push_back(p);
    }
    if (pick(2) == 1) {
        PeerPlan p;  // a reader that stopped for good
        p.role = Role::behind;
        p.reading = Reading::stopped;
        p.window = 4096;
        m.peers.push_back(p);
    }
    if (m.stall_ms > 0 && pick(2) == 1) {
        PeerPlan p;
        p.role = Role::over;
        m.peers.push_back(p);
    }
    if (flood) {
        PeerPlan& reader = m.peers[static_cast<std::size_t>(pick(static_cast<unsigned>(honest)))];
        reader.reading = Reading::paced;
        reader.rate = 100000 + pick(1150001);
        reader.flooded = true;
        PeerPlan p;
        p.role = Role::floods;
        p.flood_factor = 1.2 + pick(69) / 10.0;
        m.peers.push_back(p);
    }
    return m;
}

const char* reading_name(Reading r) {
    switch (r) {
        case Reading::fast:
            return "fast";
        case Reading::paused:
            return "paused";
        case Reading::paced:
            return "paced";
        case Reading::stopped:
            return "stopped";
    }
    return "?";
}

std::string describe(const Mix& m) {
    std::ostringstream out;
    out << "seed " << m.seed << ": host stall " << m.stall_ms << " ms, host sends " << m.host_per_frame << " x "
        << m.host_size << " B a frame" << (m.host_second ? ", host player never read" : "")
        << (m.joiner ? ", joiner" : "") << (m.joiner_second ? " with a player never read" : "");
    for (const PeerPlan& p : m.peers) {
        out << "; "
            << (p.role == Role::honest   ? "honest"
                : p.role == Role::behind ? "behind"
                : p.role == Role::floods ? "flooder of the slow reader"
                                         : "flooder")
            << " " << reading_name(p.reading);
        if (p.rate > 0) out << " " << p.rate / 1024 << " KiB/s";
        if (p.broadcasts || p.to_one)
            out << " sending " << p.per_frame << " x " << p.size << " B " << (p.broadcasts ? "b" : "")
                << (p.to_one ? "o" : "");
        if (p.burst) out << " burst " << p.burst / 1000 << " kB" << (p.burst_to_slow ? " to the trickler" : "");
        if (p.heavy) out << " heavy " << p.heavy << " kB a frame";
        if (p.flooded) out << " flooded";
        if (p.flood_factor > 0) out << " at " << p.flood_factor << "x what it took";
    }
    return out.str();
}

// What one sender sent, final once it is done.
struct Sent {
    int broadcasts = 0;
    long broadcast_bytes = 0;
    std::map<int, int> to;         // recipient -> messages
    std::map<int, long> bytes_to;  // recipient -> bytes
};

long wire_bytes(std::size_t text) { return static_cast<long>(text) + NET_PACKET_HEADER_SIZE; }

// A peer of the mix on two threads of its own, reading and sending as its
// plan says from the moment `go`.
class MixPeer {
public:
    MixPeer(std::uint16_t port, const PeerPlan& plan) : plan_(plan), raw_(loopback_connect(port, plan.window)) {
        NetPacket pk;
        if (raw_.fd() < 0 || !raw_.send(net_create_request(NET_ID_REQUEST_QUEUED, false, "p"))) return;
        while (id == 0 && raw_.read(&pk, 20000))
            if (pk.type == NET_PACKET_PLAYER_CREATED) id = pk.to;
        sockaddr_in self{};
        socklen_t size = sizeof self;
        if (getsockname(raw_.fd(), reinterpret_cast<sockaddr*>(&self), &size) == 0)
            close_mark = ":" + std::to_string(ntohs(self.sin_port)) + " closed, ";
    }
    ~MixPeer() {
        stop_reading();
        join_sender();
    }
    // Once it returns, `ended` says whether the host closed it.
    void stop_reading() {
        stop = true;
        if (reader_.joinable()) reader_.join();
    }
    void join_sender() {
        stop = true;
        if (raw_.fd() >= 0) shutdown(raw_.fd(), SHUT_RDWR);  // wakes a send the host holds
        if (sender_.joinable()) sender_.join();
    }
    // `flood_to` takes a flooder's messages, `slow` a burst to the
    // trickler and `marker_to` the message right behind that burst.
    void start(double go, std::vector<std::uint16_t> others, std::uint16_t flood_to, std::uint16_t slow,
               std::uint16_t marker_to) {
        reader_ = std::thread([this, go] { read_all(go); });
        sender_ = std::thread([this, others, flood_to, slow, marker_to] {
            if (plan_.role == Role::over) flood(flood_to);
            else if (plan_.role == Role::floods)
                flood_reader(flood_to);
            else
                send_frames(others, plan_.burst_to_slow ? slow : NET_ID_EVERYONE, marker_to);
            done_sending = true;
        });
    }
    Streams streams() {
        std::lock_guard<std::mutex> l(lock_);
        return read_;
    }
    // Before start: how many of its broadcasts the honest recipient that
    // took least of them has taken (below 0: none left); each frame waits
    // until its broadcasts are within kPaceBytes of that.
    void pace_by(std::function<int()> least_taken) { least_taken_ = std::move(least_taken); }
    // Before start, for a flooder: the bytes its reader took so far.
    void flood_by(std::function<long()> reader_took) { reader_took_ = std::move(reader_took); }
    const PeerPlan& plan() const { return plan_; }
    // Only once done_sending.
    const Sent& sent() const { return sent_; }

    std::uint16_t id = 0;
    std::string close_mark = "?";
    std::atomic<bool> stop{false}, ended{false}, done_sending{false}, send_failed{false};
    std::atomic<long> bytes_read{0};
    // The number of the message right behind a burst to the trickler; -1
    // before it is sent.
    std::atomic<int> marker{-1};

private:
    // The socket's end, seen without taking a byte of it.
    bool ended_now() {
        char c;
        pollfd p{raw_.fd(), POLLIN, 0};
        return poll(&p, 1, 0) > 0 && recv(raw_.fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
    void read_all(double go) {
        if (plan_.reading == Reading::stopped) return;
        if (plan_.reading == Reading::paused)
            while (!stop && platform_clock_ms() - go < kPauseMs) platform_sleep_ms(5);
        NetPacket pk;
        while (!stop) {
            if (plan_.rate > 0 &&
                bytes_read.load() > (platform_clock_ms() - go) / 1000 * static_cast<double>(plan_.rate)) {
                platform_sleep_ms(2);
                continue;
            }
            if (!raw_.read(&pk, 20)) {
                if (ended_now()) {
                    ended = true;
                    return;
                }
                continue;
            }
            bytes_read += wire_bytes(pk.length);
            if (pk.type != NET_PACKET_MESSAGE || pk.to != id) continue;
            std::lock_guard<std::mutex> l(lock_);
            take(read_, pk.from, reinterpret_cast<const char*>(pk.payload));
        }
    }
    void add(std::string& batch, char kind, std::uint16_t to, int size) {
        const int number = kind == 'b' ? sent_.broadcasts++ : sent_.to[to]++;
        const std::string text = mix_text(kind, number, static_cast<std::size_t>(size));
        (kind == 'b' ? sent_.broadcast_bytes : sent_.bytes_to[to]) += wire_bytes(text.size());
        batch += RawPeer::bytes_of(net_packet_make(NET_PACKET_MESSAGE, to, id, text.data(), text.size()));
    }
    void send_frames(const std::vector<std::uint16_t>& others, std::uint16_t burst_to, std::uint16_t marker_to) {
        const int ahead = static_cast<int>(kPaceBytes / std::max(plan_.size, 1000));
        for (int f = 0; f < kFrames && !stop; ++f) {
            while (least_taken_ && !stop) {
                const int taken = least_taken_();
                if (taken < 0 || sent_.broadcasts - taken <= ahead) break;
                platform_sleep_ms(2);
            }
            std::string batch;
            for (int i = 0; i < plan_.per_frame; ++i) {
                if (plan_.broadcasts) add(batch, 'b', NET_ID_EVERYONE, plan_.size);
                if (plan_.to_one)
                    for (std::uint16_t to : others) add(batch, 'o', to, plan_.size);
            }
            for (int i = 0; i < plan_.heavy; ++i) add(batch, 'b', NET_ID_EVERYONE, 1000);
            // A last broadcast: once a recipient has it, the host has taken
            // all this sender sent before, to whomever.
            if (f == kFrames - 1 && !batch.empty()) add(batch, 'b', NET_ID_EVERYONE, 100);
            if (f == kFrames / 2 && plan_.burst > 0) {
                for (long b = 0; b < plan_.burst; b += 1000)
                    add(batch, burst_to == NET_ID_EVERYONE ? 'b' : 'o', burst_to, 1000);
                if (burst_to != NET_ID_EVERYONE) {
                    marker = sent_.to[marker_to];
                    add(batch, 'o', marker_to, 100);
                }
            }
            if (!batch.empty() && !raw_.send_bytes(batch)) {
                send_failed = true;
                return;
            }
            platform_sleep_ms(kFrameMs);  // the rest of a frame
        }
    }
    // Half as much again as a sender's share, as fast as the host takes it.
    void flood(std::uint16_t to) {
        long bytes = 0;
        while (!stop && bytes < static_cast<long>(NET_UNREAD_SHARE) * 3 / 2) {
            std::string batch;
            for (int i = 0; i < 64; ++i) add(batch, 'o', to, 1000);
            bytes += static_cast<long>(batch.size());
            if (!raw_.send_bytes(batch)) return;
        }
    }

    // The flood factor times what the reader took, so on any machine it
    // comes faster than the reader takes, for as long as the honest send; a
    // held flooder waits in its send, and what it sent arrives after.
    void flood_reader(std::uint16_t to) {
        long bytes = 0;
        const double until = platform_clock_ms() + kSendingMs;
        while (!stop && !ended && platform_clock_ms() < until) {
            if (static_cast<double>(bytes) > kFloodStart + plan_.flood_factor * static_cast<double>(reader_took_())) {
                platform_sleep_ms(2);
                continue;
            }
            std::string batch;
            for (int i = 0; i < 16; ++i) add(batch, 'o', to, 1000);
            if (!raw_.send_bytes(batch)) return;
            bytes += static_cast<long>(batch.size());
        }
    }

    PeerPlan plan_;
    std::function<int()> least_taken_;
    std::function<long()> reader_took_;
    RawPeer raw_;
    std::mutex lock_;
    Streams read_;
    Sent sent_;
    std::thread reader_, sender_;
};

// A joiner in this process: its first player read every 5 ms by a thread,
// which also asks the host the player count every 100 ms and notes the
// unread total; its second, when it has one, never read until the end.
class MixJoiner {
public:
    MixJoiner(std::uint16_t port, bool second) {
        if (net_session_join(s_, "127.0.0.1", port) != 1) return;
        first = net_player_create(s_, "j");
        if (second) this->second = net_player_create(s_, "k");
    }
    ~MixJoiner() {
        stop();
        net_session_close(s_);
        net_session_shutdown(&s_);
    }
    void start() {
        thread_ = std::thread([this] {
            double asked = 0;
            while (!stop_) {
                {
                    std::lock_guard<std::mutex> l(lock_);
                    for (std::string text = net_player_read_message(s_, first); !text.empty();
                         text = net_player_read_message(s_, first))
                        take(read_first_, net_last_message_sender(), text.c_str());
                }
                most_unread = std::max(most_unread.load(), unread_total());
                if (platform_clock_ms() - asked > 100) {
                    asked = platform_clock_ms();
                    if (net_player_count(s_) == 0) ++unanswered;
                    worst_count_ms = std::max(worst_count_ms.load(), platform_clock_ms() - asked);
                }
                platform_sleep_ms(5);
            }
        });
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    Streams read_first() {
        std::lock_guard<std::mutex> l(lock_);
        return read_first_;
    }
    // Once stopped: what the second player holds.
    Streams read_second() {
        Streams got;
        if (second)
            for (std::string text = net_player_read_message(s_, second); !text.empty();
                 text = net_player_read_message(s_, second))
                take(got, net_last_message_sender(), text.c_str());
        return got;
    }
    bool running() { return net_session_is_running(s_) == 1; }
    std::size_t unread_total() {
        RtMutexGuard lock(&s_->mutex);
        return s_->unread.total;
    }

    std::uint16_t first = 0, second = 0;
    std::atomic<int> unanswered{0};
    std::atomic<double> worst_count_ms{0};
    std::atomic<std::size_t> most_unread{0};

private:
    NetSession* s_ = net_session_create();
    std::mutex lock_;
    Streams read_first_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The host process of a mix; its output once it ended.
class MixHost {
public:
    // `args` names the host's folder "DIR".
    explicit MixHost(const std::string& args) : child_(run_of(args), dir_.path()) {
        if (child_.await_output("\n")) {
            const std::string out = child_.out();
            ready = out.substr(0, out.find('\n'));
        }
    }
    void signal(const char* name) { std::ofstream(dir_.path() / name).put('\n'); }
    void put(const char* name, const std::string& text) { write_atomically((dir_.path() / name).string(), text); }
    // "progress" as it goes, "a" and "b" once it ended.
    std::string file(const char* name) const { return read_file(dir_.path() / name); }
    ChildOutcome finish() { return child_.finish(); }
    bool ended() const { return child_.ended(); }
    std::string ready;

private:
    TestChildRun run_of(std::string args) const {
        args.replace(args.find("DIR"), 3, dir_.str());
        return netgame_host_child_run("netgame_mix_host", "TARMINO_NETGAME_MIX", args, 290);
    }
    TempFolder dir_{"netgame_mix_"};
    TestChild child_;
};

// Whether a log line names player `id` (not a longer number beginning so).
bool names_player(const std::string& line, int id) {
    const std::string name = "player " + std::to_string(id);
    for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if (end == line.size() || !std::isdigit(static_cast<unsigned char>(line[end]))) return true;
    }
    return false;
}

std::vector<std::string> log_lines_with(const std::string& log, const std::string& part) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

// A party of the mix as sender and recipient, at one moment.
struct Party {
    std::string name;
    int id = 0;
    Role role = Role::honest;
    Sent sent;
    Streams got;
    std::string close_mark;  // peers only
    bool ended = false;
};

Stream stream_of(const Party& r, const Party& s, char kind) {
    const auto it = r.got.find({s.id, kind});
    return it == r.got.end() ? Stream{} : it->second;
}

int expected(const Party& r, const Party& s, char kind) {
    if (kind == 'b') return s.sent.broadcasts;
    const auto it = s.sent.to.find(r.id);
    return it == s.sent.to.end() ? 0 : it->second;
}

bool whole(const Party& r, const Party& s) {
    for (char kind : {'b', 'o'}) {
        const Stream got = stream_of(r, s, kind);
        if (got.next != expected(r, s, kind) || got.gaps != 0 || got.bad != 0) return false;
    }
    return true;
}

bool closed_in(const std::string& log, const Party& p) {
    return !p.close_mark.empty() && log.find(p.close_mark) != std::string::npos;
}

bool refused_in(const std::string& log, int id) {
    for (const std::string& line : log_lines_with(log, "refused"))
        if (names_player(line, id)) return true;
    return false;
}

// Whether the host dropped new messages of peer `p` over the cap of a
// reader's output, by the number its close line gives it.
bool dropped_in(const std::string& log, const Party& p) {
    for (const std::string& line : log_lines_with(log, p.close_mark)) {
        const std::size_t at = line.find("peer ");
        if (at == std::string::npos) continue;
        const std::string number = line.substr(at + 5, line.find(' ', at + 5) - at - 5);
        if (log.find("new messages from peer " + number + " to ") != std::string::npos) return true;
    }
    return false;
}

// Whether what `s` sends may stop short at its recipients: it was closed,
// or refused as over its share.
bool may_stop_short(const std::string& log, const Party& s) {
    return (s.role != Role::honest && closed_in(log, s)) || (s.role == Role::over && refused_in(log, s.id));
}

// Every honest recipient has every message of every sender that is still
// there.
bool honest_through(const std::vector<Party>& parties, const std::string& log) {
    for (const Party& r : parties) {
        if (r.role != Role::honest) continue;
        for (const Party& s : parties)
            if (s.id != r.id && !whole(r, s) && !may_stop_short(log, s)) return false;
    }
    return true;
}

class NetgameMix : public ::testing::TestWithParam<unsigned> {};

}  // namespace

TEST_P(NetgameMix, OnlyAPartyBehindOrOverItsSharePays) {
    const Mix mix = make_mix(GetParam());
    SCOPED_TRACE(describe(mix));
    const double started = platform_clock_ms();
    PrivateTmpdir tmp("netgame_mix_log_");
    const std::uint16_t port = free_tcp_port();
    MixHost host(std::to_string(port) + " DIR " + std::to_string(mix.stall_ms) + " " + std::to_string(mix.host_second) +
                 " " + std::to_string(mix.host_per_frame) + " " + std::to_string(mix.host_size));
    int a = 0, b = 0;
    ASSERT_EQ(std::sscanf(host.ready.c_str(), "ready %d %d", &a, &b), 2) << host.ready;
    std::vector<std::unique_ptr<MixPeer>> peers;
    for (const PeerPlan& plan : mix.peers) {
        peers.push_back(std::make_unique<MixPeer>(port, plan));
        ASSERT_NE(peers.back()->id, 0) << "a peer did not join";
    }
    std::unique_ptr<MixJoiner> joiner;
    if (mix.joiner) {
        joiner = std::make_unique<MixJoiner>(port, mix.joiner_second);
        ASSERT_NE(joiner->first, 0);
        ASSERT_EQ(joiner->second != 0, mix.joiner_second);
    }
    std::vector<std::uint16_t> everyone = {static_cast<std::uint16_t>(a)};
    if (b) everyone.push_back(static_cast<std::uint16_t>(b));
    if (joiner) everyone.push_back(joiner->first);
    if (joiner && joiner->second) everyone.push_back(joiner->second);
    std::uint16_t slow = 0;
    MixPeer* flooded = nullptr;
    for (auto& p : peers) {
        everyone.push_back(p->id);
        if (p->plan().role == Role::behind && p->plan().reading == Reading::paced) slow = p->id;
        if (p->plan().flooded) flooded = p.get();
    }

    // The burst to the trickler, if any, and an honest peer to take the
    // message behind it.
    MixPeer* burster = nullptr;
    MixPeer* marker_peer = nullptr;
    MixPeer* trickler = nullptr;
    for (auto& p : peers)
        if (p->plan().burst_to_slow) burster = p.get();
    for (auto& p : peers)
        if (burster && p->id == slow) trickler = p.get();
    for (auto& p : peers)
        if (!marker_peer && burster && p.get() != burster && p->plan().role == Role::honest) marker_peer = p.get();
    // How many of `sender`'s broadcasts the honest recipient that took
    // least of them has taken; -1 when none is left. The senders go at
    // that pace when it is slower than their frames.
    auto least_taken = [&](int sender) {
        int least = -1;
        auto take_least = [&](const Streams& got) {
            const auto it = got.find({sender, 'b'});
            const int n = it == got.end() ? 0 : it->second.next;
            least = least < 0 ? n : std::min(least, n);
        };
        for (auto& p : peers)
            if (p->plan().role == Role::honest && p->id != sender && !p->ended) take_least(p->streams());
        if (joiner) take_least(joiner->read_first());
        return least;
    };
    std::atomic<bool> pacing_host{true};
    std::thread host_pace([&] {
        while (pacing_host) {
            host.put("taken", std::to_string(least_taken(a)));
            platform_sleep_ms(5);
        }
    });
    const double go = platform_clock_ms();
    host.signal("go");
    for (auto& p : peers) {
        std::vector<std::uint16_t> others;
        for (std::uint16_t id : everyone)
            if (id != p->id) others.push_back(id);
        const int id = p->id;
        p->pace_by([&least_taken, id] { return least_taken(id); });
        if (flooded) p->flood_by([flooded] { return flooded->bytes_read.load(); });
        const bool floods = p->plan().role == Role::floods;
        p->start(go, others, floods ? flooded->id : static_cast<std::uint16_t>(a), slow,
                 marker_peer ? marker_peer->id : 0);
    }
    if (joiner) joiner->start();

    // Everybody as they stand; the host's players from its files.
    auto parties = [&](bool ended, Streams joiner_second) {
        std::vector<Party> all;
        const std::string progress = host.file("progress");
        Party h{"host player", a, Role::honest, {}, streams_of(ended ? host.file("a") : progress, ended ? 0 : 1), "",
                false};
        h.sent.broadcasts = std::atoi(progress.c_str());
        h.sent.broadcast_bytes = h.sent.broadcasts * wire_bytes(static_cast<std::size_t>(mix.host_size));
        all.push_back(h);
        if (b)
            all.push_back(Party{"host's unread player", b, Role::unread, {}, streams_of(host.file("b"), 0), "", false});
        if (joiner) {
            all.push_back(Party{"joiner's player", joiner->first, Role::honest, {}, joiner->read_first(), "", false});
            if (joiner->second)
                all.push_back(
                    Party{"joiner's unread player", joiner->second, Role::unread, {}, joiner_second, "", false});
        }
        for (std::size_t i = 0; i < peers.size(); ++i) {
            MixPeer& p = *peers[i];
            Party party{
                "peer " + std::to_string(i), p.id, p.plan().role, {}, p.streams(), p.close_mark, p.ended.load()};
            if (p.done_sending) party.sent = p.sent();
            all.push_back(party);
        }
        return all;
    };
    auto done_sending = [&] {
        int sent = 0, done = 0;
        if (std::sscanf(host.file("progress").c_str(), "%d %d", &sent, &done) != 2 || !done) return false;
        for (auto& p : peers)
            if (!p->done_sending) return false;
        return true;
    };
    // The honest traffic can no longer come through once an honest party
    // was closed or could not send, or the host or the joiner's game ended.
    auto honest_lost = [&] {
        for (auto& p : peers)
            if (p->plan().role == Role::honest && (p->ended || p->send_failed)) return true;
        return host.ended() || (joiner && !joiner->running());
    };
    // The honest traffic through: the moment to look at those behind.
    bool through = false;
    std::string log_then;
    std::vector<long> read_then(peers.size());
    // Nobody waits for a reader that is behind: the message right behind a
    // burst to the trickler never waits for the trickler's close. Held, it
    // would arrive only once the close let it go; sent on, it arrives in
    // well under the bound that closes the trickler.
    bool close_seen = false;
    eventually(
        [&] {
            if (trickler && !close_seen) {
                if (tmp.log().find(trickler->close_mark) != std::string::npos) {
                    close_seen = true;
                    const int marker = burster->marker.load();
                    if (marker >= 0) {
                        EXPECT_GT((marker_peer->streams()[{burster->id, 'o'}].next), marker)
                            << "the message behind a burst to the trickler waited for the trickler's close";
                    }
                }
            }
            if (honest_lost()) return true;
            if (!done_sending()) return false;
            log_then = tmp.log();
            for (std::size_t i = 0; i < peers.size(); ++i) read_then[i] = peers[i]->bytes_read.load();
            return through = honest_through(parties(false, {}), log_then);
        },
        240000);
    pacing_host = false;
    host_pace.join();
    const double through_ms = platform_clock_ms() - go;
    EXPECT_TRUE(through) << "honest traffic still missing " << through_ms << " ms after the start\n" << log_then;

    // What the parties hold now is final; the host's end closes them all.
    for (auto& p : peers) p->stop_reading();
    Streams joiner_second;
    bool joiner_running = true;
    if (joiner) {
        joiner->stop();
        joiner_second = joiner->read_second();
        joiner_running = joiner->running();
    }
    host.signal("end");
    const ChildOutcome outcome = host.finish();
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string line = outcome.out.substr(outcome.out.find("running="));
    for (auto& p : peers) p->join_sender();
    const std::vector<Party> all = parties(true, joiner_second);
    const std::string log = tmp.log();

    for (const Party& r : all)
        for (const Party& s : all) {
            if (s.id == r.id) continue;
            const std::string pair = s.name + " to " + r.name;
            for (char kind : {'b', 'o'}) {
                const Stream got = stream_of(r, s, kind);
                EXPECT_EQ(got.bad, 0) << pair << " " << kind << ": a repeat or a step back";
                EXPECT_LE(got.next, expected(r, s, kind)) << pair << " " << kind;
                // Nothing is lost without a refusal or drop line naming who pays.
                const bool refused = (r.role == Role::unread && refused_in(log, r.id)) ||
                                     (s.role == Role::over && refused_in(log, s.id)) ||
                                     (s.role == Role::floods && dropped_in(log, s));
                if (!refused) {
                    EXPECT_EQ(got.gaps, 0) << pair << " " << kind << " lost in the middle";
                }
                if (r.role == Role::unread && !refused && !may_stop_short(log, s)) {
                    EXPECT_EQ(got.next, expected(r, s, kind)) << pair << " " << kind << " lost";
                }
            }
            if (r.role == Role::honest && !may_stop_short(log, s)) {
                EXPECT_TRUE(whole(r, s)) << pair << " not whole: broadcasts " << stream_of(r, s, 'b').next << " of "
                                         << expected(r, s, 'b') << ", to one " << stream_of(r, s, 'o').next << " of "
                                         << expected(r, s, 'o');
            }
        }
    // Only a party behind or over its share is closed or refused, with its line.
    std::vector<const Party*> may_pay;
    for (const Party& p : all) {
        if (p.role == Role::honest) {
            EXPECT_FALSE(p.ended) << p.name << " was closed";
            EXPECT_FALSE(closed_in(log, p)) << p.name << " was closed\n" << log;
        } else {
            may_pay.push_back(&p);
            if (p.ended) {
                EXPECT_TRUE(closed_in(log, p)) << p.name << " was closed without its line\n" << log;
            }
        }
    }
    // A flood against a slow reader is its sender's: the flooder is held (read
    // no further while over its share) or closed, never the reader, which
    // (honest, above) keeps its game and every honest message, and gets the
    // flood's messages whole and in order (no gaps, above).
    for (const std::string& closed : log_lines_with(log, " closed, ")) {
        EXPECT_TRUE(std::any_of(may_pay.begin(), may_pay.end(),
                                [&](const Party* p) { return closed.find(p->close_mark) != std::string::npos; }))
            << "closed a party neither behind nor over its share: " << closed;
    }
    for (const std::string& refused : log_lines_with(log, "refused")) {
        EXPECT_TRUE(
            std::any_of(may_pay.begin(), may_pay.end(),
                        [&](const Party* p) { return p->role != Role::behind && names_player(refused, p->id); }))
            << "refused a party neither unread nor over its share: " << refused;
    }
    for (auto& p : peers)
        if (p->plan().role == Role::honest) {
            EXPECT_FALSE(p->send_failed) << "an honest peer could not send";
        }

    // Nobody waited for a slow reader: when the honest traffic was through
    // it was closed or still owed half of what it was sent. It reads at its
    // pace only and is sent 16 times what it takes, so it could not have
    // taken half even at an eighth of the machine's speed.
    for (std::size_t i = 0; i < peers.size() && through; ++i) {
        const MixPeer& p = *peers[i];
        if (p.plan().role != Role::behind || p.plan().reading != Reading::paced) continue;
        long owed = 0;
        for (const Party& s : all)
            if (s.id != p.id)
                owed += s.sent.broadcast_bytes + (s.sent.bytes_to.count(p.id) ? s.sent.bytes_to.at(p.id) : 0);
        const bool closed_then = log_then.find(p.close_mark) != std::string::npos;
        std::printf("  the trickler had read %ld of %ld bytes sent to it when the honest were through%s\n",
                    read_then[i], owed, closed_then ? ", closed" : "");
        if (owed < 16 * p.plan().rate * static_cast<long>(kSendingMs) / 1000) continue;
        EXPECT_TRUE(closed_then || read_then[i] < owed / 2)
            << "the slow peer had read " << read_then[i] << " of " << owed << " bytes when the honest were through";
    }

    // The host: up, its player never refused, its memory under its bound:
    // the unread total and a hard cap per connection, with room for the
    // program itself.
    EXPECT_EQ(result_figure(line, "running"), 1) << line;
    EXPECT_EQ(result_figure(line, "refused_sends"), 0) << line;
    EXPECT_LE(result_figure(line, "most_unread_kb"), NET_UNREAD_TOTAL >> 10) << line;
    const double peak_mib = (result_figure(line, "hwm_kb") - result_figure(line, "rss_before_kb")) / 1024;
    const double bound_mib =
        static_cast<double>(NET_UNREAD_TOTAL + (peers.size() + 2) * NET_PEER_OUTPUT_CAP) / (1 << 20) + 48;
    if (!kThreadSanitized) {
        EXPECT_LT(peak_mib, bound_mib) << line;
    }
    if (joiner) {
        EXPECT_TRUE(joiner_running);
        EXPECT_EQ(joiner->unanswered.load(), 0) << "the joiner's player count went unanswered";
        EXPECT_LE(joiner->most_unread.load(), NET_UNREAD_TOTAL);
    }

    double honest_worst = 0;
    for (const Party& r : all)
        for (const Party& s : all)
            if (r.role == Role::honest && s.role == Role::honest && r.id != s.id)
                for (char kind : {'b', 'o'}) honest_worst = std::max(honest_worst, stream_of(r, s, kind).worst_delay);
    int closed = 0;
    for (const Party& p : all) closed += closed_in(log, p);
    char count_at_joiner[64] = "";
    if (joiner)
        std::snprintf(count_at_joiner, sizeof count_at_joiner, ", %.1f ms on the joiner",
                      joiner->worst_count_ms.load());
    std::printf(
        "%s\n  honest through at %.0f ms, honest delay at most %.0f ms, player count at most %.1f ms on the "
        "host%s, %d closed, %d refusal lines, host peak %.1f of %.0f MiB; mix took %.1f s\n",
        describe(mix).c_str(), through_ms, honest_worst, result_figure(line, "worst_count_ms"), count_at_joiner, closed,
        lines_with(log, "refused"), peak_mib, bound_mib, (platform_clock_ms() - started) / 1000);
    if (HasFailure()) std::printf("%s", log.c_str());
}

// Fewer mixes under the sanitizers, which slow every party alike.
INSTANTIATE_TEST_SUITE_P(Seeds, NetgameMix, ::testing::Range(1u, kSanitized ? 7u : 22u),
                         [](const auto& info) { return "seed_" + std::to_string(info.param); });

// The network game beside plain BSD sockets on loopback, in one run: a
// count query's round trip on a joiner against a 9-byte TCP ping-pong, 1000-
// byte messages relayed joiner -> host -> joiner against a plain forwarding
// thread, 16-byte broadcasts fanned out by the host to 1,000 players against
// a plain thread that copies each packet 1,000 times, a program's frame on
// a host fanning out to 4,000 players against one that empties a plain
// thread's queue, and the CPU an idle host and joiner use per second.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/netgame_commands.h"
#include "net/netgame_framing.h"
#include "tests/support/loopback_sockets.h"

namespace {

constexpr int kBatch = 64;
constexpr int kMessage = 1000;

// Game traffic is small messages, so the plain side turns Nagle off as the
// runtime does for its own connections.
int connect_loopback(uint16_t port) {
    int fd = loopback_connect(port);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool read_exact(int fd, char* buf, size_t n) {
    while (n > 0) {
        ssize_t r = recv(fd, buf, n, 0);
        if (r <= 0) return false;
        buf += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool write_exact(int fd, const char* buf, size_t n) {
    while (n > 0) {
        ssize_t r = send(fd, buf, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        buf += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

struct Game {
    NetSession* host = net_session_create();
    NetSession* a = net_session_create();
    NetSession* b = net_session_create();
    std::uint16_t from = 0, to = 0;
    bool ok = false;
    Game() {
        int port = free_tcp_port();
        ok = net_session_host(host, port) == 1 && net_session_join(a, "127.0.0.1", port) == 1 &&
             net_session_join(b, "127.0.0.1", port) == 1;
        if (ok) {
            from = net_player_create(a, "a");
            to = net_player_create(b, "b");
            ok = from != 0 && to != 0;
        }
    }
    ~Game() {
        net_session_close(b);
        net_session_close(a);
        net_session_close(host);
        net_session_shutdown(&b);
        net_session_shutdown(&a);
        net_session_shutdown(&host);
    }
};

void BM_NetgameQueryRoundTrip(benchmark::State& state) {
    Game g;
    if (!g.ok) {
        state.SkipWithError("no game");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(net_player_count(g.a));
}

void BM_PlainPingPong9(benchmark::State& state) {
    uint16_t port = 0;
    int listen_fd = loopback_listen(16, &port);
    int client = connect_loopback(port);
    int server = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    int one = 1;
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread echo([server] {
        char buf[9];
        while (read_exact(server, buf, 9) && write_exact(server, buf, 9)) {
        }
    });
    char buf[9] = {0x65, 0, 0, 0, 0, 101, 0, 0, 0};
    for (auto _ : state) {
        write_exact(client, buf, 9);
        read_exact(client, buf, 9);
    }
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
    close(listen_fd);
}

void BM_NetgameRelay1000(benchmark::State& state) {
    Game g;
    if (!g.ok) {
        state.SkipWithError("no game");
        return;
    }
    const std::string text(kMessage, 'm');
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) net_player_send_message(g.a, g.from, g.to, text.c_str());
        // A program looks now and then, not in a tight loop on the lock.
        for (int got = 0; got < kBatch;) {
            if (!net_player_read_message(g.b, g.to).empty()) ++got;
            else std::this_thread::yield();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBatch * kMessage);
}

// Two loopback connections for a plain forwarding thread: it reads from
// a_in what a writes and writes to b_out what b reads.
struct Forwarding {
    int listen_fd = -1, a = -1, a_in = -1, b = -1, b_out = -1;
    Forwarding() {
        uint16_t port = 0;
        listen_fd = loopback_listen(16, &port);
        a = connect_loopback(port);
        a_in = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        b = connect_loopback(port);
        b_out = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        int one = 1;
        setsockopt(b_out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
};

void BM_PlainForwardingThread1000(benchmark::State& state) {
    Forwarding f;
    auto& [listen_fd, a, a_in, b, b_out] = f;
    const size_t frame = 7 + kMessage;
    std::thread forward([&] {
        std::string buf(frame, '\0');
        while (read_exact(a_in, buf.data(), frame) && write_exact(b_out, buf.data(), frame)) {
        }
    });
    std::string out(frame, 'm'), in(frame, '\0');
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) write_exact(a, out.data(), frame);
        for (int i = 0; i < kBatch; ++i) read_exact(b, in.data(), frame);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBatch * kMessage);
    shutdown(a, SHUT_RDWR);
    forward.join();
    for (int fd : {a, a_in, b, b_out, listen_fd}) close(fd);
}

constexpr int kRecipients = 1000;
constexpr int kFanBatch = 16;
constexpr int kFanText = 16;

std::string encoded(const NetPacket& p) {
    std::string out(NET_PACKET_BUFFER_SIZE, '\0');
    out.resize(net_packet_encode(p, reinterpret_cast<std::uint8_t*>(out.data())));
    return out;
}

// Reads packets off a connection on a thread of its own and counts them.
class PacketCounter {
public:
    explicit PacketCounter(int fd) : fd_(fd) {
        thread_ = std::thread([this] {
            NetFramer framer;
            std::string buf(1 << 16, '\0');
            for (;;) {
                ssize_t r = recv(fd_, buf.data(), buf.size(), 0);
                if (r <= 0) return;
                for (std::size_t at = 0; at < static_cast<std::size_t>(r);) {
                    std::size_t used = 0;
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf.data()) + at;
                    if (net_framer_feed(framer, bytes, static_cast<std::size_t>(r) - at, &used) ==
                        NetFrameResult::packet)
                        count.fetch_add(1, std::memory_order_release);
                    at += used;
                }
            }
        });
    }
    ~PacketCounter() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    void wait_for(long n) const {
        while (count.load(std::memory_order_acquire) < n) std::this_thread::yield();
    }
    std::atomic<long> count{0};

private:
    int fd_;
    std::thread thread_;
};

// Creates players on a raw connection; their ids, read before any other
// packet can come.
std::vector<std::uint16_t> raw_players(int fd, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += encoded(net_create_request(NET_ID_REQUEST_QUEUED, false, "r"));
    write_exact(fd, all.data(), all.size());
    std::vector<std::uint16_t> ids;
    char header[NET_PACKET_HEADER_SIZE];
    while (static_cast<int>(ids.size()) < n && read_exact(fd, header, sizeof header))
        ids.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(header[3]) |
                                                 static_cast<std::uint8_t>(header[4]) << 8));
    return ids;
}

// Each round writes a batch of broadcasts from `from` and waits until every
// recipient's copy has been read.
void time_fan_out(benchmark::State& state, int writer, std::uint16_t from, const PacketCounter& crowd) {
    const std::string text(kFanText, 'f');
    std::string batch;
    for (int i = 0; i < kFanBatch; ++i)
        batch += encoded(net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, from, text.data(), text.size()));
    long expected = 0;
    for (auto _ : state) {
        write_exact(writer, batch.data(), batch.size());
        expected += static_cast<long>(kFanBatch) * kRecipients;
        crowd.wait_for(expected);
    }
    state.SetItemsProcessed(expected);
}

// A session hosting on a free loopback port; null, with the benchmark
// skipped, when it cannot host.
NetSession* hosting_session(benchmark::State& state, int* port) {
    NetSession* host = net_session_create();
    *port = free_tcp_port();
    if (net_session_host(host, *port) == 1) return host;
    state.SkipWithError("no host");
    net_session_shutdown(&host);
    return nullptr;
}

void BM_NetgameFanOut1000(benchmark::State& state) {
    int port = 0;
    NetSession* host = hosting_session(state, &port);
    if (!host) return;
    int crowd_fd = connect_loopback(static_cast<uint16_t>(port));
    int sender = connect_loopback(static_cast<uint16_t>(port));
    const bool ok = static_cast<int>(raw_players(crowd_fd, kRecipients).size()) == kRecipients;
    const std::vector<std::uint16_t> from = raw_players(sender, 1);
    {
        PacketCounter crowd(crowd_fd);
        if (!ok || from.empty()) state.SkipWithError("no players");
        else time_fan_out(state, sender, from[0], crowd);
        net_session_close(host);
    }
    close(sender);
    net_session_shutdown(&host);
}

// The plain fan-out thread's loop: each packet read from `in_fd` goes to
// `out_fd` once per recipient (players 101 on), each copy with its own
// `to`, in one write; on_packet sees each packet first.
template <class OnPacket>
void plain_fan_out(int in_fd, int out_fd, int recipients, OnPacket on_packet) {
    const size_t frame = NET_PACKET_HEADER_SIZE + kFanText;
    std::string in(frame, '\0'), out;
    while (read_exact(in_fd, in.data(), frame)) {
        on_packet(in);
        out.clear();
        for (int r = 0; r < recipients; ++r) {
            in[3] = static_cast<char>((101 + r) & 0xFF);
            in[4] = static_cast<char>((101 + r) >> 8);
            out += in;
        }
        if (!write_exact(out_fd, out.data(), out.size())) return;
    }
}

// What a program might write instead: a thread that reads each packet and
// writes one copy per recipient, each with its own `to`, in one write.
void BM_PlainFanOutThread1000(benchmark::State& state) {
    Forwarding f;
    auto& [listen_fd, a, a_in, b, b_out] = f;
    std::thread forward([&] { plain_fan_out(a_in, b_out, kRecipients, [](const std::string&) {}); });
    {
        PacketCounter crowd(b);
        time_fan_out(state, a, 7, crowd);
        shutdown(a, SHUT_RDWR);
        forward.join();
    }
    for (int fd : {a, a_in, b_out, listen_fd}) close(fd);
}

// A program's frame while its host fans out: one peer holds 4,000 players
// and another keeps writing batches of 16-byte broadcasts, each batch once
// the crowd has read every copy of the one before; each frame reads the
// host's own player's messages and departures. Frames run every
// millisecond, timed alone, for a fixed count: the time is the mean frame,
// "longest_us" the longest.
constexpr int kFrameCrowd = 4000;
constexpr int kFrames = 500;

class FanOutLoad {
public:
    FanOutLoad(int writer, std::uint16_t from, const PacketCounter& crowd) {
        const std::string text(kFanText, 'f');
        for (int i = 0; i < kFanBatch; ++i)
            batch_ += encoded(net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, from, text.data(), text.size()));
        thread_ = std::thread([this, writer, &crowd] {
            long expected = 0;
            while (!stop_.load(std::memory_order_acquire)) {
                if (!write_exact(writer, batch_.data(), batch_.size())) return;
                expected += static_cast<long>(kFanBatch) * kFrameCrowd;
                while (crowd.count.load(std::memory_order_acquire) < expected &&
                       !stop_.load(std::memory_order_acquire))
                    std::this_thread::yield();
            }
        });
    }
    ~FanOutLoad() {
        stop_.store(true, std::memory_order_release);
        thread_.join();
    }

private:
    std::string batch_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Times each call of `frame` (which returns the messages it read), with a
// millisecond's rest between, as the rest of a game's frame.
template <class Frame>
void time_frames(benchmark::State& state, Frame frame) {
    double longest = 0;
    long read = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        read += frame();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(took);
        if (took > longest) longest = took;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["longest_us"] = longest * 1e6;
    state.counters["read_per_frame"] = static_cast<double>(read) / static_cast<double>(state.iterations());
}

void BM_NetgameHostFrameDuringFanOut4000(benchmark::State& state) {
    int port = 0;
    NetSession* host = hosting_session(state, &port);
    if (!host) return;
    const std::uint16_t me = net_player_create(host, "h");
    int crowd_fd = connect_loopback(static_cast<uint16_t>(port));
    int sender = connect_loopback(static_cast<uint16_t>(port));
    const bool ok = me != 0 && static_cast<int>(raw_players(crowd_fd, kFrameCrowd).size()) == kFrameCrowd;
    const std::vector<std::uint16_t> from = raw_players(sender, 1);
    {
        PacketCounter crowd(crowd_fd);
        if (!ok || from.empty()) {
            state.SkipWithError("no players");
        } else {
            FanOutLoad load(sender, from[0], crowd);
            time_frames(state, [&] {
                int n = 0;
                while (!net_player_read_message(host, me).empty()) ++n;
                while (net_pop_left_player(host) != 0) {
                }
                return n;
            });
        }
        net_session_close(host);
    }
    close(sender);
    net_session_shutdown(&host);
}

// What a program might write instead: the plain fan-out thread also hands
// each packet's text to the program's player through a queue under a
// mutex, which the frame empties one message at a time.
void BM_PlainQueueFrameDuringFanOutThread4000(benchmark::State& state) {
    Forwarding f;
    auto& [listen_fd, a, a_in, b, b_out] = f;
    std::mutex lock;
    std::deque<std::string> inbox;
    std::thread forward([&] {
        plain_fan_out(a_in, b_out, kFrameCrowd, [&](const std::string& in) {
            std::lock_guard<std::mutex> hold(lock);
            inbox.emplace_back(in.data() + NET_PACKET_HEADER_SIZE, kFanText);
        });
    });
    {
        PacketCounter crowd(b);
        {
            FanOutLoad load(a, 7, crowd);
            time_frames(state, [&] {
                int n = 0;
                for (;;) {
                    std::lock_guard<std::mutex> hold(lock);
                    if (inbox.empty()) break;
                    inbox.pop_front();
                    ++n;
                }
                return n;
            });
        }
        shutdown(a, SHUT_RDWR);
        forward.join();
    }
    for (int fd : {a, a_in, b_out, listen_fd}) close(fd);
}

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// CPU milliseconds per second of three idle workers (host and two joiners).
void BM_NetgameIdleCpu(benchmark::State& state) {
    Game g;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = process_cpu_ms();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cpu += process_cpu_ms() - c0;
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["cpu_ms_per_s"] = wall > 0 ? cpu * 1000.0 / wall : 0;
}

}  // namespace

// Wall time: the work is spread over threads of both kinds.
BENCHMARK(BM_NetgameQueryRoundTrip)->UseRealTime();
BENCHMARK(BM_PlainPingPong9)->UseRealTime();
BENCHMARK(BM_NetgameRelay1000)->UseRealTime();
BENCHMARK(BM_PlainForwardingThread1000)->UseRealTime();
BENCHMARK(BM_NetgameFanOut1000)->UseRealTime();
BENCHMARK(BM_PlainFanOutThread1000)->UseRealTime();
// Manual time: each frame alone, without the rest between frames.
BENCHMARK(BM_NetgameHostFrameDuringFanOut4000)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQueueFrameDuringFanOutThread4000)
    ->UseManualTime()
    ->Iterations(kFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetgameIdleCpu)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

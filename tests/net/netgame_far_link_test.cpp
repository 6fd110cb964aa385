// A far fast link: a reader across a 100 Mbit link with 25, 50 and 100 ms
// of delay, sent a 20 MB stream at 80 % of the link by a near peer, gets
// every message in order, and neither it nor the sender is closed. The host
// bounds only what waits unsent in the system, so the system's send buffer
// grows with the link: by the system's own account the host's side of the
// link was held back by its send buffer for under a tenth of the time it was
// sending, where a whole send buffer of 32 KiB held it back for most of it,
// capped it at a fraction of the link's rate and had the sender closed.
// Judged by the system's account and by messages, not by how long anything
// took; the rates are printed.
#include "net/netgame_commands.h"

#include <gtest/gtest.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/netgame_limits.h"
#include "platform/clock.h"
#include "tests/net/accepted_sockets.h"
#include "tests/net/netgame_raw_peer.h"
#include "tests/net/shaped_link.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr double kLinkMbit = 100;
// 80 % of the link, in bytes a second.
constexpr double kStreamRate = kLinkMbit * 1e6 / 8 * 0.8;
constexpr int kMessages = 20000;
constexpr std::size_t kLength = 1000;
// How far the sender may be ahead of what the reader read, in bytes: over
// the longest round trip's worth at the link's rate (1.25 MB), and under what
// a starved reader takes in the time a sender behind may wait.
constexpr double kAhead = 2 << 20;

// The system's account of the host's side of its connection to the far end
// (accepted at `port`), and the send buffer it has now; false when there is
// none.
bool far_side_info(std::uint16_t port, tcp_info* info, int* send_buffer) {
    const std::vector<int> fds = accepted_sockets(port, ShapedLink::kFarAddress);
    socklen_t size = sizeof *info, buffer_size = sizeof *send_buffer;
    return fds.size() == 1 && getsockopt(fds.front(), IPPROTO_TCP, TCP_INFO, info, &size) == 0 &&
           getsockopt(fds.front(), SOL_SOCKET, SO_SNDBUF, send_buffer, &buffer_size) == 0;
}

// The most the system grows a send buffer to by itself (tcp_wmem's third
// figure).
long system_send_buffer_most() {
    std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
    long least = 0, usual = 0, most = 0;
    in >> least >> usual >> most;
    return most;
}

std::uint16_t join_as(RawPeer& peer, const char* name) {
    if (!peer.send(net_create_request(NET_ID_REQUEST_QUEUED, false, name))) return 0;
    NetPacket p;
    if (!peer.read(&p) || p.type != NET_PACKET_PLAYER_CREATED) return 0;
    return p.to;
}

// Whether the host still serves the peer: its query is answered, past
// whatever it is still to read.
bool still_served(RawPeer& peer, std::uint16_t id) {
    if (!peer.send(net_packet_make(NET_PACKET_HELLO, 0, id))) return false;
    NetPacket p;
    while (peer.read(&p))
        if (p.type == NET_PACKET_HELLO) return true;
    return false;
}

}  // namespace

TEST(NetgameFarLink, AStreamAtFourFifthsOfAFastFarLinkKeepsItsRateAndEveryMessage) {
    for (const int delay_ms : {25, 50, 100}) {
        SCOPED_TRACE(std::to_string(delay_ms) + " ms");
        ShapedLink link(kLinkMbit, delay_ms);
        if (!link.unavailable().empty()) GTEST_SKIP() << "no shaped link: " << link.unavailable();
        PrivateTmpdir tmp("netgame_far_link_");
        NetSession* host = net_session_create();
        const std::uint16_t port = free_tcp_port();
        ASSERT_EQ(net_session_host(host, port), 1);
        RawPeer reader(link.connect_far(port));
        ASSERT_GE(reader.fd(), 0);
        RawPeer sender = RawPeer::connect_to(port);
        const std::uint16_t to = join_as(reader, "far");
        const std::uint16_t from = join_as(sender, "near");
        ASSERT_NE(to, 0);
        ASSERT_NE(from, 0);

        // The sender keeps to its rate by the clock, catching up in one
        // write when it fell behind, and never more than kAhead ahead of
        // the reader: a machine too slow to read the stream at its rate
        // slows the sender rather than making it a flood.
        std::atomic<bool> send_failed{false};
        std::atomic<int> got{0};
        std::atomic<bool> reading{true};
        std::thread sending([&] {
            const double start = platform_clock_ms();
            const double wire = static_cast<double>(kLength + NET_PACKET_HEADER_SIZE);
            for (int sent = 0; sent < kMessages && reading;) {
                const double due = std::min((platform_clock_ms() - start) / 1000 * kStreamRate / wire,
                                            got.load() + kAhead / wire);
                std::string batch;
                for (; sent < kMessages && sent < due; ++sent) {
                    std::string text = std::to_string(sent) + " ";
                    text.resize(kLength, 's');
                    batch += RawPeer::bytes_of(net_packet_make(NET_PACKET_MESSAGE, to, from, text.data(), text.size()));
                }
                if (!batch.empty() && !sender.send_bytes(batch)) {
                    send_failed = true;
                    return;
                }
                platform_sleep_ms(2);
            }
        });
        // Read in large pieces, framed in place, so the reader is never
        // the slow part.
        int bad = 0;
        double first = 0;
        NetFramer framer;
        std::vector<std::uint8_t> piece(1 << 20);
        while (got < kMessages) {
            pollfd ready{reader.fd(), POLLIN, 0};
            const ssize_t n =
                poll(&ready, 1, 20000) == 1 ? recv(reader.fd(), piece.data(), piece.size(), 0) : ssize_t{0};
            if (n <= 0) break;
            for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
                std::size_t used = 0;
                const NetFrameResult r = net_framer_feed(framer, piece.data() + at, static_cast<std::size_t>(n) - at, &used);
                at += used;
                if (r != NetFrameResult::packet || framer.packet.type != NET_PACKET_MESSAGE) continue;
                if (got == 0) first = platform_clock_ms();
                if (framer.packet.from != from ||
                    std::atoi(reinterpret_cast<const char*>(framer.packet.payload)) != got.load())
                    ++bad;
                ++got;
            }
        }
        const double seconds = (platform_clock_ms() - first) / 1000;
        reading = false;  // a sender paced by a reader that stopped ends too
        sending.join();
        EXPECT_FALSE(send_failed.load());
        EXPECT_EQ(got.load(), kMessages);
        EXPECT_EQ(bad, 0);
        EXPECT_TRUE(still_served(sender, from)) << tmp.log();
        EXPECT_TRUE(still_served(reader, to)) << tmp.log();
        EXPECT_EQ(tmp.log().find(" closed, "), std::string::npos) << tmp.log();
        // The system's account, taken before the host's side is closed:
        // time the send buffer held it back, of the time it was sending;
        // only the system's own most may have (a loaded machine's late
        // delay line makes the round trip, and so the window, far longer).
        tcp_info info{};
        int send_buffer = 0;
        ASSERT_TRUE(far_side_info(port, &info, &send_buffer));
        const bool grown_to_most = send_buffer >= system_send_buffer_most();
        EXPECT_TRUE(info.tcpi_sndbuf_limited < info.tcpi_busy_time / 10 || grown_to_most)
            << info.tcpi_sndbuf_limited << " of " << info.tcpi_busy_time << " us held back by a send buffer of "
            << send_buffer;
        std::printf("%d ms: %.1f MB/s read of the link's %.1f, the system's delivery rate %.1f MB/s; held back by "
                    "the send buffer (%d KiB) %llu of %llu ms, at most %zu KiB on the link\n",
                    delay_ms, static_cast<double>(got.load()) * (kLength + NET_PACKET_HEADER_SIZE) / seconds / 1e6,
                    kLinkMbit / 8, static_cast<double>(info.tcpi_delivery_rate) / 1e6, send_buffer >> 10,
                    static_cast<unsigned long long>(info.tcpi_sndbuf_limited / 1000),
                    static_cast<unsigned long long>(info.tcpi_busy_time / 1000), link.most_held_toward_far() >> 10);
        net_session_close(host);
        net_session_shutdown(&host);
    }
}

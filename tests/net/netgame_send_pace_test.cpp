// A program's message is sent whole or not at all: 1 means it arrives, in
// order; 0 means nothing of it went, and sending it again later gets it
// through. First on a bare connection whose reader stops, where the system
// runs out of room mid-packet; then a level file sent at frame pace (64 KB a
// frame) from the host's own program and from a joiner's to a player whose
// peer reads at 2 Mbit, or pauses 3 s at 10 Mbit: the host holds the sender
// back instead of closing anyone, the program resends what was answered 0,
// and every message arrives once, in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/netgame_client_send.h"
#include "net/netgame_commands.h"
#include "net/sockets.h"
#include "platform/clock.h"
#include "tests/net/netgame_raw_peer.h"
#include "tests/support/eventually.h"
#include "tests/support/loopback_sockets.h"
#include "tests/support/temp_folder.h"

namespace {

// Message `number` of a file, 1,000 bytes.
std::string numbered_text(int number) {
    std::string text = std::to_string(number) + " ";
    text.resize(1000, 'f');
    return text;
}

// Reads whole packets from a slot until none comes for a while; checks each
// is message `*next` and counts on.
void read_numbered(std::int32_t slot, NetFramer& framer, int* next, int* bad) {
    std::uint8_t buffer[65536];
    for (;;) {
        if (socket_wait_readable(slot, 200) != 1) return;
        const std::int32_t n = socket_recv(slot, buffer, sizeof buffer, false);
        if (n <= 0) return;
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            std::size_t used = 0;
            const NetFrameResult r = net_framer_feed(framer, buffer + at, static_cast<std::size_t>(n) - at, &used);
            at += used;
            if (r == NetFrameResult::too_long) {
                ++*bad;  // the stream lost its framing
                return;
            }
            if (r != NetFrameResult::packet) continue;
            if (std::atoi(reinterpret_cast<const char*>(framer.packet.payload)) != *next) ++*bad;
            ++*next;
        }
    }
}

}  // namespace

// The reader takes nothing until the system is full, several times over:
// each send either went whole (1) or not at all (0), whatever part of a
// packet the system had room for, and the reader gets exactly the ones
// answered 1, whole and in order, a query's packet among them keeping the
// stream whole.
TEST(NetgameSendPace, AMessageGoesWholeOrNotAtAll) {
    ASSERT_TRUE(socket_startup());
    const std::int32_t listen = socket_tcp_listen(0);
    ASSERT_NE(listen, -1);
    const SocketAddress at = socket_slot_address(listen);
    const SocketAddress to = socket_make_address(127, 0, 0, 1, socket_ntohs(&at));
    NetSession* s = net_session_create();
    s->connection_slot = socket_tcp_connect(&to, 5000);
    ASSERT_NE(s->connection_slot, -1);
    const std::int32_t reader = socket_tcp_accept(listen, nullptr);
    ASSERT_NE(reader, -1);
    socket_set_unsent_limit(s->connection_slot, 4096);
    NetFramer framer;
    int sent = 0, refused = 0, next = 0, bad = 0;
    for (int round = 0; round < 5; ++round) {
        int refused_now = 0;
        // Odd sizes, so the system's room runs out mid-packet.
        while (refused_now < 3) {
            const std::string text = numbered_text(sent).substr(0, 700 + static_cast<std::size_t>(sent % 300));
            if (net_client_send_now(s, net_packet_make(NET_PACKET_MESSAGE, 7, 8, text.data(), text.size()))) {
                ++sent;
            } else {
                ++refused_now;
            }
        }
        refused += refused_now;
        // A packet the program waits to send goes after the rest of one taken in part.
        std::thread query([&] {
            const std::string text = numbered_text(sent);
            EXPECT_TRUE(net_client_send(s, net_packet_make(NET_PACKET_MESSAGE, 7, 8, text.data(), text.size())));
        });
        read_numbered(reader, framer, &next, &bad);
        query.join();
        ++sent;
        read_numbered(reader, framer, &next, &bad);
        EXPECT_EQ(next, sent) << "round " << round;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(refused, 15);
    std::printf("%d messages answered 1 and read whole, %d answered 0\n", sent, refused);
    socket_close(reader);
    socket_close(listen);
    net_session_shutdown(&s);
    socket_cleanup();
}

namespace {

// A peer of one player that reads at `rate` bytes a second, pausing from
// `pause_from` for `pause_ms` (ms after it began), checking each sender's
// messages come in order.
struct PacedReader {
    RawPeer peer;
    std::uint16_t id = 0;
    std::atomic<int> got{0}, bad{0};
    std::atomic<bool> stop{false}, ended{false};
    std::thread thread;
    PacedReader(std::uint16_t port, double rate, double pause_from, double pause_ms)
        : peer(loopback_connect(port, 4096)) {
        if (!peer.send(net_create_request(NET_ID_REQUEST_QUEUED, false, "reader"))) return;
        NetPacket p;
        if (!peer.read(&p) || p.type != NET_PACKET_PLAYER_CREATED) return;
        id = p.to;
        thread = std::thread([this, rate, pause_from, pause_ms] {
            const double start = platform_clock_ms();
            double bytes = 0;
            while (!stop) {
                const double now = platform_clock_ms() - start;
                if (now >= pause_from && now < pause_from + pause_ms) {
                    platform_sleep_ms(10);
                    continue;
                }
                // Ahead of its pace: it waits, leaving the bytes on the host.
                const double ahead = bytes / rate * 1000 - (now - (now >= pause_from + pause_ms ? pause_ms : 0));
                if (ahead > 0) {
                    platform_sleep_ms(ahead < 10 ? ahead : 10);
                    continue;
                }
                NetPacket m;
                if (!peer.read(&m, 100)) {
                    if (peer.ended_by_other_side(0)) {
                        ended = true;
                        return;
                    }
                    continue;
                }
                bytes += NET_PACKET_HEADER_SIZE + m.length;
                if (m.type != NET_PACKET_MESSAGE) continue;
                if (std::atoi(reinterpret_cast<const char*>(m.payload)) != got) ++bad;
                ++got;
            }
        });
    }
    ~PacedReader() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

struct FileRow {
    const char* what;
    bool from_host;     // the host's own program, else a joiner's
    int messages;       // of 1,000 bytes
    double rate;        // the reader's, bytes a second
    double pause_ms;    // from 1 s on
};

}  // namespace

TEST(NetgameSendPace, ALevelFileAtFramePaceReachesASlowReaderWholeAndClosesNobody) {
    const FileRow rows[] = {
        {"2 MB from the host's program to a 2 Mbit reader", true, 2000, 250000, 0},
        {"2 MB from a joiner's program to a 2 Mbit reader", false, 2000, 250000, 0},
        {"4 MB from a joiner to a 10 Mbit reader pausing 3 s", false, 4000, 1250000, 3000},
        {"4 MB from the host's program to a 10 Mbit reader pausing 3 s", true, 4000, 1250000, 3000},
        {"16 MB from the host's program to a 10 Mbit reader", true, 16000, 1250000, 0},
    };
    for (const FileRow& row : rows) {
        SCOPED_TRACE(row.what);
        PrivateTmpdir tmp("netgame_send_pace_");
        const std::uint16_t port = free_tcp_port();
        NetSession* host = net_session_create();
        NetSession* guest = net_session_create();
        ASSERT_EQ(net_session_host(host, port), 1);
        const std::uint16_t ann = net_player_create(host, "ann");
        ASSERT_EQ(net_session_join(guest, "127.0.0.1", port), 1);
        const std::uint16_t bob = net_player_create(guest, "bob");
        ASSERT_TRUE(ann && bob);
        {
            PacedReader reader(port, row.rate, 1000, row.pause_ms);
            ASSERT_NE(reader.id, 0);
            NetSession* s = row.from_host ? host : guest;
            const std::uint16_t from = row.from_host ? ann : bob;
            int next = 0, ones = 0, zeros = 0;
            const double start = platform_clock_ms();
            // 64 KB a frame of 16 ms; what is answered 0 goes again next frame.
            while (next < row.messages && platform_clock_ms() - start < 240000) {
                for (int k = 0; k < 64 && next < row.messages; ++k) {
                    const std::string text = numbered_text(next);
                    if (net_player_send_message(s, from, reader.id, text.c_str()) == 0) {
                        ++zeros;
                        break;
                    }
                    ++ones;
                    ++next;
                }
                platform_sleep_ms(16);
            }
            EXPECT_EQ(ones, row.messages);
            EXPECT_TRUE(eventually([&] { return reader.got == row.messages || reader.ended; }, 240000))
                << reader.got;
            EXPECT_EQ(reader.got, row.messages);
            EXPECT_EQ(reader.bad, 0);
            EXPECT_FALSE(reader.ended) << "the reader was closed";
            // The sender's game goes on: its queries are answered.
            EXPECT_EQ(net_player_count(s), 3);
            std::printf("%s: %d sends answered 1, %d answered 0 and sent again, all read in %.1f s\n", row.what,
                        ones, zeros, (platform_clock_ms() - start) / 1000);
        }
        EXPECT_EQ(tmp.log(), "");
        net_session_close(guest);
        net_session_close(host);
        net_session_shutdown(&guest);
        net_session_shutdown(&host);
    }
}

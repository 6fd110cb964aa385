// Bytes a peer's system took and has not sent wait as long as those in the
// host's output: their queue time stays until the system says they left, so
// the oldest-byte rule closes a peer that takes nothing however little the
// host still holds for it, and never one whose bytes all went out.
#include "net/netgame_flow.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "net/socket_commands.h"
#include "net/sockets.h"
#include "tests/net/net_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

std::shared_ptr<const NetEncodedPacket> unsent_test_packet(int number) {
    std::string text = std::to_string(number) + " ";
    text.resize(1000, 'u');
    return net_encoded_packet(net_packet_make(NET_PACKET_MESSAGE, 101, 102, text.data(), text.size()));
}

// A host's side of a connection as the peer table makes it, and the peer's
// socket with a small window.
struct UnsentPair {
    UnsentPair() {
        listener = socket_tcp_listen(0);
        peer = loopback_connect(static_cast<std::uint16_t>(socket_slot_port_cmd(listener)), 4096);
        eventually([&] { return (slot = socket_tcp_accept(listener, nullptr)) != -1; });
        socket_set_unsent_limit(slot, NET_PEER_UNSENT);
        peers.push_back(std::make_unique<NetConnection>());
        peers.back()->slot = slot;
        peers.back()->serial = 1;
    }
    ~UnsentPair() {
        socket_close(slot);
        socket_close(listener);
        close(peer);
    }
    NetConnection& c() { return *peers.back(); }
    std::int32_t listener = -1, slot = -1;
    int peer = -1;
    std::vector<std::unique_ptr<NetConnection>> peers;
};

}  // namespace

TEST(NetgameUnsent, BytesTheSystemHoldsUnsentKeepTheirQueueTime) {
    NetOutput out;
    const std::uint16_t to = 101;
    net_output_add(out, unsent_test_packet(0), {&to, 1}, 2, 1000);
    std::size_t budget = 1 << 20;
    const std::span<const std::uint8_t> bytes = net_output_next(out, &budget);
    ASSERT_FALSE(bytes.empty());
    const std::size_t n = bytes.size();
    net_output_taken(out, n, n);
    EXPECT_TRUE(net_output_empty(out));
    EXPECT_EQ(net_output_oldest_at(out, 9000), 1000) << "taken by the system, not yet sent";
    net_output_taken(out, 0, n / 2);
    EXPECT_EQ(net_output_oldest_at(out, 9000), 1000) << "half of it still unsent";
    net_output_taken(out, 0, 0);
    EXPECT_EQ(net_output_oldest_at(out, 9000), 9000) << "all of it sent";
    // Where the system cannot say, what it took counts as gone.
    net_output_add(out, unsent_test_packet(1), {&to, 1}, 2, 9500);
    const std::size_t more = net_output_next(out, &budget).size();
    net_output_taken(out, more);
    EXPECT_EQ(net_output_oldest_at(out, 9900), 9900);
}

// On real sockets: a peer that takes nothing of 24 KB, all of which the
// system took, is closed once the bound passed, as its oldest byte still
// waits unsent there; one that read it all is not.
TEST(NetgameUnsent, APeerThatTakesNothingIsClosedForWhatWaitsUnsentInTheSystem) {
    PrivateTmpdir tmp("netgame_unsent_");
    for (const bool reads : {false, true}) {
        SCOPED_TRACE(reads ? "reads" : "takes nothing");
        UnsentPair pair;
        ASSERT_NE(pair.slot, -1);
        NetConnection& c = pair.c();
        const std::uint16_t to = 101;
        constexpr int kPackets = 24;
        NetConnection sender;
        sender.serial = 2;
        for (int i = 0; i < kPackets; ++i) net_flow_queue_output(c, unsent_test_packet(i), {&to, 1}, 1000, sender);
        ASSERT_TRUE(net_flow_flush(c, 1000));
        ASSERT_TRUE(net_output_empty(c.out)) << "the system took it all";
        NetFlowState state;
        if (!reads) {
            ASSERT_GT(socket_unsent_bytes(c.slot), 0);
            net_flow_watch_outputs(state, pair.peers, 1000 + NET_PEER_BEHIND_MS - 100);
            EXPECT_FALSE(c.dead) << "within the bound";
            net_flow_watch_outputs(state, pair.peers, 1000 + NET_PEER_BEHIND_MS + 100);
            EXPECT_TRUE(c.dead) << tmp.log();
            EXPECT_NE(tmp.log().find("closed, its output waited unread for more than 5 s"), std::string::npos)
                << tmp.log();
            continue;
        }
        long read = 0;
        std::vector<char> sink(1 << 16);
        ASSERT_TRUE(eventually([&] {
            const ssize_t n = recv(pair.peer, sink.data(), sink.size(), MSG_DONTWAIT);
            if (n > 0) read += n;
            return socket_unsent_bytes(c.slot) == 0;
        }));
        net_flow_watch_outputs(state, pair.peers, 1000 + 2 * NET_PEER_BEHIND_MS);
        EXPECT_FALSE(c.dead) << tmp.log();
    }
}

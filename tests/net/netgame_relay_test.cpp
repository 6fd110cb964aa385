// Who pays for a relayed packet's copies in an output over its cap, over one
// table: only a peer's message to one player is charged to the peer it came
// on; broadcasts, answers and the host's own players' messages to nobody.
#include "net/netgame_relay.h"

#include <gtest/gtest.h>

#include <memory>

TEST(NetgameRelay, OnlyAPeersMessageToOnePlayerIsChargedToIt) {
    struct Case {
        const char* what;
        NetPacket sent;
        bool from_host;
        bool charged;
    };
    const Case cases[] = {
        {"a peer's message to one player", net_packet_make(NET_PACKET_MESSAGE, 105, 102, "x", 1), false, true},
        {"a peer's broadcast", net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, 102, "x", 1), false, false},
        {"an answer to the peer", net_packet_make(NET_PACKET_HELLO, 102, NET_HOST_ID), false, false},
        {"the host's own player's message to one player", net_packet_make(NET_PACKET_MESSAGE, 105, 101, "x", 1), true,
         false},
    };
    for (const Case& k : cases) {
        auto from = std::make_unique<NetConnection>();
        from->serial = 7;
        from->self = k.from_host;
        EXPECT_EQ(net_relay_payer(k.sent, *from), k.charged ? 7u : 0u) << k.what;
    }
}

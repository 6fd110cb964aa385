// The network session's life as start-up and shutdown see it: its initial
// values, a shutdown that frees players with queued messages and every list,
// and the packet header's byte order.
#include "net/net_session.h"

#include <gtest/gtest.h>

#include "net/sockets.h"

TEST(NetSession, StartsWithItsFixedValuesAndAMutex) {
    NetSession* s = net_session_create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->next_player_id, 101);
    EXPECT_EQ(s->own_query_id, 0);
    EXPECT_EQ(s->listen_slot, -1);
    EXPECT_EQ(s->connection_slot, -1);
    EXPECT_EQ(s->stop_request, 1);
    EXPECT_EQ(s->running, 0);
    EXPECT_EQ(s->accepting, 1);
    EXPECT_EQ(s->is_host, 0);
    EXPECT_EQ(s->local_players.count, 0);
    EXPECT_NE(s->mutex, nullptr);
    net_session_shutdown(&s);
    EXPECT_EQ(s, nullptr);
    net_session_shutdown(&s);  // nothing left: no-op
}

TEST(NetSession, ShutdownFreesEveryListAndQueue) {
    NetSession* s = net_session_create();
    for (std::uint16_t id : {std::uint16_t{101}, std::uint16_t{0xFF00}}) {
        auto* p = new NetPlayer;
        p->id = id;
        net_list_append(p->queue, new NetPacketNode);
        net_list_append(s->local_players, p);
    }
    net_list_append(s->all_players, new NetPlayer);
    net_list_append(s->answers, new NetPacketNode);
    net_list_append(s->received, new NetPacketNode);
    net_list_append(s->departures, new NetLeftEvent);
    EXPECT_EQ(s->local_players.count, 2);
    net_session_shutdown(&s);  // leaks would show under the sanitizer build
    EXPECT_EQ(s, nullptr);
}

TEST(NetSession, HeaderIsLittleEndian) {
    std::uint8_t h[NET_PACKET_HEADER_SIZE];
    net_packet_header_write(h, NET_PACKET_REMOVE_PLAYER, 0x0102, 0, 0xFEFF);
    const std::uint8_t expected[] = {4, 0x02, 0x01, 0, 0, 0xFF, 0xFE};
    for (int i = 0; i < NET_PACKET_HEADER_SIZE; ++i) EXPECT_EQ(h[i], expected[i]) << i;
}

TEST(NetSession, MutexAndSocketCountRules) {
    EXPECT_EQ(mutex_init(nullptr), 22);
    RtMutex* m = nullptr;
    EXPECT_EQ(mutex_init(&m), 0);
    EXPECT_EQ(mutex_lock(m), 0);
    EXPECT_EQ(mutex_unlock(m), 0);
    EXPECT_EQ(mutex_destroy(&m), 0);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(mutex_destroy(&m), 22);
    socket_startup();
    for (int i = 0; i < 17; ++i) socket_cleanup();
    EXPECT_EQ(socket_startup_count(), 0);
    EXPECT_EQ(socket_send(-1, "x", 1, nullptr), -1);
}

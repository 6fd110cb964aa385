// A session joining a scripted host: the join byte for byte, two answers in
// one write, a wait that takes only its own answer type, a host that falls
// silent, and the removes that shutdown sends for every local id.
#include "net/netgame_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "platform/clock.h"
#include "tests/net/netgame_raw_peer.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

std::string create_bytes(int hidden, const std::string& name) {
    std::string s = bytes({1, 136, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, hidden, 0});
    s += name;
    s.resize(7 + 136, '\0');
    return s;
}

// A host played by the test: accepts the session, gives the query player
// 101 and greets it.
struct ScriptedHost {
    uint16_t port = 0;
    int listen_fd = loopback_listen(4, &port);
    NetSession* s = net_session_create();
    std::unique_ptr<RawPeer> peer;

    ~ScriptedHost() {
        net_session_shutdown(&s);
        close(listen_fd);
    }
    // The join as the host sees it, checked byte for byte.
    void join() {
        auto joined = std::async(std::launch::async, [this] { return net_session_join(s, "127.0.0.1", port); });
        pollfd p{listen_fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        peer = std::make_unique<RawPeer>(accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
        EXPECT_EQ(peer->read_bytes(143), create_bytes(1, "query"));
        ASSERT_TRUE(peer->send_bytes(bytes({2, 0, 0, 101, 0, 0, 0})));
        EXPECT_EQ(peer->read_bytes(7), bytes({0x68, 0, 0, 0, 0, 101, 0}));
        ASSERT_TRUE(peer->send_bytes(bytes({0x68, 2, 0, 101, 0, 0, 0, 1, 0})));
        ASSERT_EQ(joined.get(), 1);
        EXPECT_EQ(s->own_query_id, 101);
    }
};

}  // namespace

TEST(NetgameRawHost, JoinCreateAnswersAndShutdownRemovesByteForByte) {
    ScriptedHost h;
    h.join();
    if (HasFatalFailure()) return;

    // A real player: the create names it, the host's id comes back.
    auto created = std::async(std::launch::async, [&] { return net_player_create(h.s, "ann"); });
    EXPECT_EQ(h.peer->read_bytes(143), create_bytes(0, "ann"));
    ASSERT_TRUE(h.peer->send_bytes(bytes({2, 0, 0, 102, 0, 0, 0})));
    EXPECT_EQ(created.get(), 102);

    // Two answers in one write: two nodes, oldest first, each its own payload.
    ASSERT_TRUE(h.peer->send_bytes(bytes({0x65, 2, 0, 101, 0, 0, 0, 5, 0, 0x66, 2, 0, 101, 0, 0, 0, 7, 0})));
    std::vector<std::uint16_t> got;
    const double end = platform_clock_ms() + 5000;
    while (got.size() < 2 && platform_clock_ms() < end) {
        RtMutexGuard lock(&h.s->mutex);
        got.clear();
        for (NetPacketNode* n = h.s->answers.first; n; n = n->next) got.push_back(net_packet_u16(n->packet()));
    }
    EXPECT_EQ(got, (std::vector<std::uint16_t>{5, 7}));

    // A count query takes only a count answer: an id answer before it is
    // not mistaken for it.
    auto count = std::async(std::launch::async, [&] { return net_player_count(h.s); });
    EXPECT_EQ(h.peer->read_bytes(7), bytes({0x65, 0, 0, 0, 0, 101, 0}));
    ASSERT_TRUE(h.peer->send_bytes(bytes({0x66, 2, 0, 101, 0, 0, 0, 9, 0, 0x65, 2, 0, 101, 0, 0, 0, 3, 0})));
    EXPECT_EQ(count.get(), 3);

    // A message with an id of the host's choosing lands in the queue; one
    // for nobody here is dropped.
    ASSERT_TRUE(h.peer->send_bytes(bytes({3, 2, 0, 102, 0, 0x66, 0, 'h', 'i', 3, 1, 0, 0x77, 0, 0x66, 0, '!'})));
    std::string text;
    const double end2 = platform_clock_ms() + 5000;
    while (text.empty() && platform_clock_ms() < end2) text = net_player_read_message(h.s, 102);
    EXPECT_EQ(text, "hi");
    EXPECT_EQ(net_last_message_sender(), 0x66);

    // Shutdown: a remove for every local id, the hidden query player too,
    // then the connection ends.
    net_session_shutdown(&h.s);
    EXPECT_EQ(h.peer->read_bytes(14), bytes({4, 0, 0, 0, 0, 101, 0, 4, 0, 0, 0, 0, 102, 0}));
    EXPECT_TRUE(h.peer->ended_by_other_side());
}

TEST(NetgameRawHost, AHostThatFallsSilentCostsEachWaitItsFiveSeconds) {
    ScriptedHost h;
    h.join();
    if (HasFatalFailure()) return;
    // The host reads nothing and answers nothing, as when it is stopped.
    EXPECT_EQ(net_player_count(h.s), 0);
    EXPECT_EQ(net_player_create(h.s, "ann"), 0);
    EXPECT_EQ(h.s->local_players.count, 1);  // the record given up is gone
    EXPECT_EQ(net_session_is_running(h.s), 1);
    // A host that ends the connection stops the worker.
    h.peer->close_now();
    const double end = platform_clock_ms() + 5000;
    while (net_session_is_running(h.s) && platform_clock_ms() < end) platform_sleep_ms(1);
    EXPECT_EQ(net_session_is_running(h.s), 0);
}

TEST(NetgameRawHost, AnOversizedPacketFromTheHostEndsTheGame) {
    ScriptedHost h;
    h.join();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(h.peer->send_bytes(bytes({3, 0x01, 0x04, 101, 0, 0, 0})));  // length 1025
    EXPECT_TRUE(h.peer->ended_by_other_side());
    const double end = platform_clock_ms() + 5000;
    while (net_session_is_running(h.s) && platform_clock_ms() < end) platform_sleep_ms(1);
    EXPECT_EQ(net_session_is_running(h.s), 0);
}

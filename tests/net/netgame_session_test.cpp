// Real games on loopback with two sessions in one process: a host alone, a
// joiner beside it, messages, queries and departures, hosting twice, the
// host going away under a joiner, commands with nothing started, and a
// close that gives up on a worker that cannot stop.
#include "net/netgame_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/sockets.h"
#include "platform/clock.h"
#include "tests/net/netgame_raw_peer.h"
#include "tests/support/temp_folder.h"

namespace {

struct Sessions {
    NetSession* host = net_session_create();
    NetSession* guest = net_session_create();
    std::int32_t port = free_tcp_port();
    ~Sessions() {
        // Shutdown ends the program's sockets (a last clean-up at a count of
        // 0 closes every slot), so both games stop before either goes.
        net_session_close(guest);
        net_session_close(host);
        net_session_shutdown(&guest);
        net_session_shutdown(&host);
    }
};

}  // namespace

TEST(NetgameSession, AHostAloneAnswersItsOwnQueries) {
    Sessions g;
    ASSERT_EQ(net_session_host(g.host, g.port), 1);
    EXPECT_EQ(net_session_is_running(g.host), 1);
    EXPECT_EQ(net_player_create(g.host, "ann"), 101);
    EXPECT_EQ(net_player_create(g.host, "bob"), 102);
    EXPECT_EQ(net_player_count(g.host), 2);  // the query player (103) is hidden
    EXPECT_EQ(g.host->own_query_id, 103);
    EXPECT_EQ(net_player_id_at(g.host, 0), 101);
    EXPECT_EQ(net_player_id_at(g.host, 1), 102);
    EXPECT_EQ(net_player_id_at(g.host, 5), 0);
    EXPECT_EQ(net_player_name(g.host, 102), "bob");
    EXPECT_EQ(net_player_name(g.host, 103), "query");
    EXPECT_EQ(net_player_name(g.host, 999), "NO_DATA");

    // A message between the host's own players goes out and comes back.
    EXPECT_EQ(net_player_send_message(g.host, 101, 102, "hello"), 1);
    std::string got;
    EXPECT_TRUE(eventually([&] { return !(got = net_player_read_message(g.host, 102)).empty(); }));
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(net_last_message_sender(), 101);
    EXPECT_EQ(net_player_read_message(g.host, 102), "");
    EXPECT_EQ(net_last_message_sender(), 101);
    EXPECT_EQ(net_player_send_message(g.host, 101, 102, std::string(1025, 'x').c_str()), 0);
    EXPECT_EQ(net_player_send_message(g.host, 101, 102, std::string(1024, 'x').c_str()), 1);
    EXPECT_TRUE(eventually([&] { return net_player_read_message(g.host, 102).size() == 1024; }));

    // Hosting again stops the first game and counts from 101 again.
    ASSERT_EQ(net_session_host(g.host, g.port), 1);
    EXPECT_EQ(net_player_create(g.host, "cy"), 101);
    net_session_close(g.host);
    EXPECT_EQ(net_session_is_running(g.host), 0);
    EXPECT_EQ(g.host->next_player_id, 101);
}

TEST(NetgameSession, AJoinerTalksToTheHostAndItsLeavingIsReported) {
    Sessions g;
    ASSERT_EQ(net_session_host(g.host, g.port), 1);
    const std::uint16_t ann = net_player_create(g.host, "ann");
    ASSERT_EQ(ann, 101);
    ASSERT_EQ(net_session_join(g.guest, "127.0.0.1", g.port), 1);
    EXPECT_EQ(g.guest->own_query_id, 102);
    const std::uint16_t bob = net_player_create(g.guest, "bob");
    const std::uint16_t cy = net_player_create(g.guest, "cy");
    EXPECT_EQ(bob, 103);
    EXPECT_EQ(cy, 104);
    EXPECT_EQ(net_player_count(g.guest), 3);
    EXPECT_EQ(net_player_name(g.guest, ann), "ann");
    EXPECT_EQ(net_player_id_at(g.guest, 2), cy);

    // A broadcast from the host's player reaches both of the joiner's.
    ASSERT_EQ(net_player_send_message(g.host, ann, 0, "all"), 1);
    std::string got;
    EXPECT_TRUE(eventually([&] { return !(got = net_player_read_message(g.guest, bob)).empty(); }));
    EXPECT_EQ(got, "all");
    EXPECT_TRUE(eventually([&] { return net_player_read_message(g.guest, cy) == "all"; }));
    EXPECT_EQ(net_last_message_sender(), ann);
    EXPECT_EQ(net_player_read_message(g.host, ann), "");  // not to its sender
    // And one the other way.
    ASSERT_EQ(net_player_send_message(g.guest, cy, ann, "back"), 1);
    EXPECT_TRUE(eventually([&] { return net_player_read_message(g.host, ann) == "back"; }));

    // An explicit remove, then the joiner leaves: every player of its
    // connection departs, and the departures pop newest first.
    net_player_remove(g.guest, bob);
    EXPECT_TRUE(eventually([&] { return net_player_count(g.host) == 2; }));
    net_session_close(g.guest);
    EXPECT_TRUE(eventually([&] { return net_player_count(g.host) == 1; }));
    EXPECT_TRUE(eventually([&] {
        mutex_lock(&g.host->mutex);
        int n = g.host->departures.count;
        mutex_unlock(&g.host->mutex);
        return n == 3;
    }));
    EXPECT_EQ(net_pop_left_player(g.host), cy);
    EXPECT_EQ(net_pop_left_player(g.host), 102);  // the joiner's query player
    EXPECT_EQ(net_pop_left_player(g.host), bob);
    EXPECT_EQ(net_pop_left_player(g.host), 0);
    EXPECT_EQ(net_pop_left_player(g.guest), 0);
}

TEST(NetgameSession, TheHostGoingAwayEndsTheJoinerAndItsCommandsFailFast) {
    Sessions g;
    ASSERT_EQ(net_session_host(g.host, g.port), 1);
    ASSERT_EQ(net_session_join(g.guest, "127.0.0.1", g.port), 1);
    const std::uint16_t bob = net_player_create(g.guest, "bob");
    ASSERT_NE(bob, 0);
    net_session_close(g.host);
    EXPECT_TRUE(eventually([&] { return net_session_is_running(g.guest) == 0; }));
    const double start = platform_clock_ms();
    EXPECT_EQ(net_player_count(g.guest), 0);
    EXPECT_EQ(net_player_id_at(g.guest, 0), 0);
    EXPECT_EQ(net_player_name(g.guest, bob), "NO_DATA");
    EXPECT_EQ(net_player_create(g.guest, "late"), 0);
    EXPECT_EQ(net_player_send_message(g.guest, bob, 0, "anyone"), 0);
    // A wait sat out takes all of it, however fast the machine: below it, none was.
    EXPECT_LT(platform_clock_ms() - start, NET_COMMAND_WAIT_MS);
}

TEST(NetgameSession, CommandsWithNothingStarted) {
    NetSession* s = net_session_create();
    socket_startup();  // the program's own reference
    const int32_t before = socket_startup_count();
    EXPECT_EQ(net_player_create(s, "ann"), 0);
    EXPECT_EQ(s->local_players.count, 0);
    EXPECT_EQ(net_player_count(s), 0);
    EXPECT_EQ(net_player_send_message(s, 101, 0, "hi"), 0);
    EXPECT_EQ(net_player_read_message(s, 101), "");
    EXPECT_EQ(net_pop_left_player(s), 0);
    net_session_close(s);
    net_session_close(s);
    // A close that started nothing gives back nothing.
    EXPECT_EQ(socket_startup_count(), before);
    EXPECT_EQ(net_session_host(s, 70000), 0);
    EXPECT_EQ(net_session_join(s, "127.0.0.1", 70000), 0);
    EXPECT_EQ(net_session_join(s, "x.invalid", 5000), 0);
    EXPECT_EQ(net_session_join(s, "127.0.0.1", free_tcp_port()), 0);  // refused
    EXPECT_EQ(socket_startup_count(), before);
    socket_cleanup();
    net_session_shutdown(&s);
}

TEST(NetgameSession, ManyHostJoinCloseCycles) {
    Sessions g;
    const int fds = open_fd_count();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(net_session_host(g.host, g.port), 1) << i;
        ASSERT_EQ(net_session_join(g.guest, "127.0.0.1", g.port), 1) << i;
        ASSERT_EQ(net_player_create(g.guest, "p"), 102) << i;
        if (i % 2) net_session_close(g.guest);
        net_session_close(g.host);
        net_session_close(g.guest);
    }
    EXPECT_EQ(open_fd_count(), fds);
}

TEST(NetgameSession, ACloseGivesUpOnAWorkerThatCannotStopWhichClosesTheGameItselfLater) {
    PrivateTmpdir dir("net_test_");
    Sessions g;
    ASSERT_EQ(net_session_host(g.host, g.port), 1);
    ASSERT_EQ(net_player_create(g.host, "ann"), 101);
    auto players = [&] {
        RtMutexGuard lock(&g.host->mutex);
        return g.host->local_players.count;
    };
    // The worker's last steps take the send lock, so while it is held the
    // worker cannot finish; the close's bound stands in for the minute.
    g.host->close_wait_ms = 50;
    g.host->send_lock.lock();
    EXPECT_FALSE(net_session_close(g.host));
    EXPECT_EQ(net_session_is_running(g.host), 1);
    EXPECT_NE(dir.log().find("network thread did not stop\n"), std::string::npos);
    // Nothing is started over it, and nothing it may touch is freed.
    EXPECT_EQ(net_session_host(g.host, g.port), 0);
    EXPECT_EQ(net_session_join(g.host, "127.0.0.1", g.port), 0);
    EXPECT_EQ(players(), 1);
    g.host->send_lock.unlock();
    // It stops and closes its sockets on its own, and the next close joins it.
    EXPECT_TRUE(eventually([&] { return net_session_is_running(g.host) == 0; }));
    EXPECT_EQ(g.host->listen_slot, -1);
    EXPECT_EQ(g.host->connection_slot, -1);
    EXPECT_TRUE(net_session_close(g.host));
    EXPECT_FALSE(g.host->worker.joinable());
    ASSERT_EQ(net_session_host(g.host, g.port), 1);
    EXPECT_EQ(players(), 0);
    EXPECT_EQ(net_player_create(g.host, "bob"), 101);
}

TEST(NetgameSession, ANonAcceptingHostLeavesNewcomersWaitingUntilItAcceptsAgain) {
    Sessions g;
    ASSERT_EQ(net_session_host(g.host, g.port), 1);
    ASSERT_EQ(net_session_join(g.guest, "127.0.0.1", g.port), 1);
    net_session_set_accepting(g.host, 0);
    // A joined peer's create gets no answer now.
    RawPeer late = RawPeer::connect_to(static_cast<uint16_t>(g.port));
    ASSERT_TRUE(late.send(net_create_request(NET_ID_REQUEST_QUEUED, false, "late")));
    NetPacket p;
    EXPECT_FALSE(late.read(&p, 300));
    EXPECT_EQ(net_player_count(g.guest), 0);
    // Once it accepts again, the waiting connection is taken and its create
    // (still in the socket) is answered.
    net_session_set_accepting(g.host, 1);
    ASSERT_TRUE(late.read(&p));
    EXPECT_EQ(p.type, NET_PACKET_PLAYER_CREATED);
    EXPECT_EQ(p.to, 102);
    EXPECT_EQ(net_player_count(g.guest), 1);
}

// Games between processes: the test starts a copy of this binary as a
// scripted peer ("host PORT" or "join PORT N": host, or join and create N
// players, print "ready" with the ids, then idle until killed; "loadhost ..."
// and "stallhost ..." are the load tests' hosts, "flowhost ..." the flow
// tests') and kills or
// stops it mid-game: a killed joiner's players all depart, a killed host
// ends the joiner, and a stopped host costs each wait its 5 seconds.
#include "net/netgame_commands.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/net/net_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

// The loaded and the stalled host of tests/net/netgame_load_test.cpp.
int run_netgame_load_host(std::istringstream& in);
int run_netgame_stall_host(std::istringstream& in);
// The flow tests' host of tests/net/netgame_flow_test.cpp.
int run_netgame_flow_host(std::istringstream& in);

int run_netgame_peer(const char* script) {
    std::istringstream in(script);
    std::string role;
    in >> role;
    if (role == "loadhost") return run_netgame_load_host(in);
    if (role == "stallhost") return run_netgame_stall_host(in);
    if (role == "flowhost") return run_netgame_flow_host(in);
    int port = 0, players = 0;
    in >> port >> players;
    NetSession* s = net_session_create();
    std::string line = "ready";
    if (role == "host") {
        if (net_session_host(s, port) != 1) return 2;
        line.append(" ").append(std::to_string(net_player_create(s, "h")));
    } else {
        if (net_session_join(s, "127.0.0.1", port) != 1) return 2;
        for (int i = 0; i < players; ++i) line.append(" ").append(std::to_string(net_player_create(s, "p")));
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    for (;;) platform_sleep_ms(1000);
}

TEST_CHILD_ENTRY(netgame_peer) { return run_netgame_peer(std::getenv("TARMINO_NETGAME_PEER")); }

namespace {

struct Peer {
    TempFolder dir{"netgame_peer_"};
    TestChild child;
    std::string ready;

    explicit Peer(const std::string& script)
        : child({"netgame_peer", {{"TARMINO_NETGAME_PEER", script}}}, dir.path()) {
        if (child.await_output("\n")) {
            const std::string out = child.out();
            ready = out.substr(0, out.find('\n'));
        }
    }
    void signal(int sig) { kill(child.pid(), sig); }
    // kill() returns before the peer's threads have stopped; until the stop is
    // reported, its worker may still answer.
    void stop() {
        kill(child.pid(), SIGSTOP);
        int status = 0;
        waitpid(child.pid(), &status, WUNTRACED);
    }
};

}  // namespace

TEST(NetgamePeerProcess, AKilledJoinerTakesAllItsPlayersAlong) {
    const std::int32_t port = free_tcp_port();
    NetSession* host = net_session_create();
    ASSERT_EQ(net_session_host(host, port), 1);
    Peer first("join " + std::to_string(port) + " 1");
    Peer second("join " + std::to_string(port) + " 3");
    Peer third("join " + std::to_string(port) + " 1");
    EXPECT_EQ(first.ready, "ready 102");  // its query player is 101
    EXPECT_EQ(second.ready, "ready 104 105 106");
    EXPECT_EQ(third.ready, "ready 108");
    EXPECT_EQ(net_player_count(host), 5);
    second.signal(SIGKILL);
    EXPECT_TRUE(eventually([&] { return net_player_count(host) == 2; }, 10000));
    EXPECT_EQ(net_player_id_at(host, 0), 102);
    EXPECT_EQ(net_player_id_at(host, 1), 108);
    // Newest first: its three players, then its query player.
    EXPECT_EQ(net_pop_left_player(host), 106);
    EXPECT_EQ(net_pop_left_player(host), 105);
    EXPECT_EQ(net_pop_left_player(host), 104);
    EXPECT_EQ(net_pop_left_player(host), 103);
    EXPECT_EQ(net_pop_left_player(host), 0);
    net_session_close(host);
    net_session_shutdown(&host);
}

TEST(NetgamePeerProcess, AKilledHostEndsTheJoiner) {
    const std::int32_t port = free_tcp_port();
    Peer host("host " + std::to_string(port));
    ASSERT_EQ(host.ready, "ready 101");
    NetSession* s = net_session_create();
    ASSERT_EQ(net_session_join(s, "127.0.0.1", port), 1);
    const std::uint16_t id = net_player_create(s, "j");
    EXPECT_EQ(net_player_count(s), 2);
    host.signal(SIGKILL);
    EXPECT_TRUE(eventually([&] { return net_session_is_running(s) == 0; }, 10000));
    const double start = platform_clock_ms();
    EXPECT_EQ(net_player_count(s), 0);
    EXPECT_EQ(net_player_name(s, id), "NO_DATA");
    EXPECT_EQ(net_player_create(s, "late"), 0);
    // A wait sat out takes all of it, however fast the machine: below it, none was.
    EXPECT_LT(platform_clock_ms() - start, NET_COMMAND_WAIT_MS);
    net_session_shutdown(&s);
}

TEST(NetgamePeerProcess, AStoppedHostCostsEachWaitItsFiveSeconds) {
    const std::int32_t port = free_tcp_port();
    Peer host("host " + std::to_string(port));
    ASSERT_EQ(host.ready, "ready 101");
    NetSession* s = net_session_create();
    ASSERT_EQ(net_session_join(s, "127.0.0.1", port), 1);
    host.stop();
    EXPECT_EQ(net_player_count(s), 0);
    EXPECT_EQ(net_session_is_running(s), 1);  // the connection itself is fine
    host.signal(SIGCONT);
    EXPECT_EQ(net_player_count(s), 1);
    net_session_close(s);
    net_session_shutdown(&s);
}

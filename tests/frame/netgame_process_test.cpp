// The network game in a real runtime process: the child joins a host played
// by the test, which checks the removes shutdown sends for every local id
// (the hidden query player too); and the child hosts beside a peer that
// never reads while it broadcasts, and still shuts down and exits cleanly.
// Traffic stays on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "core/rt_string.h"
#include "frame/netgame_commands.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/support/eventually.h"
#include "tests/support/file_bytes.h"
#include "tests/support/loopback_sockets.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"


void run_netgame_scenario(const char* name) {
    const char* port_text = std::getenv("TARMINO_NET_PORT");
    if (!port_text) return;
    const int port = std::atoi(port_text);
    const std::string scenario = name;
    if (scenario == "netgame_join") {
        RtString host = string_from_cstr("127.0.0.1");
        RtString ann = string_from_cstr("ann");
        std::printf("join=%d\n", net_session_join_cmd(&host, port));
        // The peer may join first and take the first id: send as whichever ann got.
        const int ann_id = net_player_create_cmd(&ann);
        std::printf("ann=%d\n", ann_id);
        string_release(&host);
        string_release(&ann);
    } else if (scenario == "netgame_host") {
        RtString ann = string_from_cstr("ann");
        std::printf("host=%d\n", net_session_host_cmd(port));
        // The peer may join first and take the first id: send as whichever ann got.
        const int ann_id = net_player_create_cmd(&ann);
        std::printf("ann=%d\n", ann_id);
        std::fflush(stdout);
        const double end = platform_clock_ms() + kHangMs;
        while (net_player_count_cmd() < 2 && platform_clock_ms() < end) platform_sleep_ms(10);
        RtString text = string_from_cstr(std::string(1000, 'b').c_str());
        int sent = 0;
        for (int i = 0; i < 3000; ++i) sent += net_player_send_message_cmd(ann_id, 0, &text);
        std::printf("sent=%d\n", sent);
        string_release(&text);
        string_release(&ann);
    }
    std::fflush(stdout);
}

namespace {

struct Child {
    int status = -1;
    std::string out, log;
};

Child run_child(const std::string& scenario, int port) {
    TempFolder dir("netgame_child_");
    const ChildOutcome c = run_test_child({"program_entry",
                                           {{"TARMINO_FRAME_SCENARIO", scenario},
                                            {"TARMINO_NET_PORT", std::to_string(port)},
                                            {"TMPDIR", dir.str()},
                                            {"SDL_VIDEODRIVER", "offscreen"},
                                            {"SDL_AUDIODRIVER", "dummy"}}},
                                          dir.path());
    return {c.status, c.out, read_file(dir.path() / "ErrorLog.txt")};
}

// Reads exactly n bytes (bounded against a hang); fewer at the end of the stream.
std::string read_n(int fd, size_t n) {
    std::string got;
    char buf[4096];
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kHangMs) <= 0) break;
        ssize_t r = recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace

TEST(NetgameProcess, ShutdownRemovesEveryLocalPlayerAtTheHost) {
    uint16_t port = 0;
    int listen_fd = loopback_listen(4, &port);
    auto child = std::async(std::launch::async, [port] { return run_child("netgame_join", port); });
    pollfd p{listen_fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kHangMs), 1);
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    std::string create = read_n(fd, 143);
    ASSERT_EQ(create.size(), 143u);
    EXPECT_EQ(create[13], 1);  // hidden
    send(fd, bytes({2, 0, 0, 101, 0, 0, 0}).data(), 7, MSG_NOSIGNAL);
    EXPECT_EQ(read_n(fd, 7), bytes({0x68, 0, 0, 0, 0, 101, 0}));
    send(fd, bytes({0x68, 2, 0, 101, 0, 0, 0, 1, 0}).data(), 9, MSG_NOSIGNAL);
    create = read_n(fd, 143);
    ASSERT_EQ(create.size(), 143u);
    EXPECT_EQ(create.substr(15, 4), std::string("ann\0", 4));
    send(fd, bytes({2, 0, 0, 102, 0, 0, 0}).data(), 7, MSG_NOSIGNAL);
    // Shutdown: a remove for the query player and for ann, then the end.
    EXPECT_EQ(read_n(fd, 14), bytes({4, 0, 0, 0, 0, 101, 0, 4, 0, 0, 0, 0, 102, 0}));
    EXPECT_EQ(read_n(fd, 1), "");
    Child c = child.get();
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("join=1\nann=102\n"), std::string::npos) << c.out;
    EXPECT_NE(c.log.find("Network\n"), std::string::npos) << c.log;
    close(fd);
    close(listen_fd);
}

TEST(NetgameProcess, AHostShutsDownBesideAPeerThatNeverReads) {
    const uint16_t port = free_tcp_port();
    auto child = std::async(std::launch::async, [port] { return run_child("netgame_host", port); });
    int fd = -1;
    const double end = platform_clock_ms() + kHangMs;
    while (fd < 0 && platform_clock_ms() < end) {
        fd = loopback_connect(port, 4096);
        if (fd < 0) platform_sleep_ms(20);
    }
    ASSERT_GE(fd, 0);
    std::string create = bytes({1, 136, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0}) + "mute";
    create.resize(143, '\0');
    send(fd, create.data(), create.size(), MSG_NOSIGNAL);
    // From here on it reads nothing while the child broadcasts and ends.
    Child c = child.get();
    EXPECT_EQ(c.status, 0) << c.out;
    // Player ids are given in the order of creation, and the peer's create races the host's own.
    EXPECT_TRUE(c.out.find("host=1\nann=101\n") != std::string::npos ||
                c.out.find("host=1\nann=102\n") != std::string::npos)
        << c.out;
    EXPECT_NE(c.out.find("sent=3000"), std::string::npos) << c.out;
    EXPECT_EQ(c.log.find("network thread did not stop"), std::string::npos) << c.log;
    close(fd);
}

// The download client against real servers on loopback: Python's
// http.server for ordinary files and error pages, and scripted servers for
// replies that drip, lie, break off or never end. Every test leaves the
// descriptor count and the socket start-up count where they were.
#include "net/http_get.h"

#include <gtest/gtest.h>
// The send queue's length tells when the peer has taken every byte.
#include <sys/ioctl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "net/sockets.h"
#include "tests/net/net_test_support.h"
#include "tests/support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

const std::string kRequest = "GET /p HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Tarmino\r\n\r\n";

class HttpGet : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("http_get_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "www");
        fds_before_ = open_fd_count();
        startups_before_ = socket_startup_count();
    }
    void TearDown() override {
        EXPECT_EQ(open_fd_count(), fds_before_);
        EXPECT_EQ(socket_startup_count(), startups_before_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Fetches into the file `out` (under the test folder).
    bool get(uint16_t port, const char* path, const std::string& out) {
        return http_get("127.0.0.1", path, port, (dir_ / out).c_str(), nullptr, 0, 2000);
    }
    fs::path dir_;
    int fds_before_ = 0;
    int startups_before_ = 0;
};

// A server that reads the request and answers with the script's bytes.
ScriptedServer::Script reply(std::string bytes, std::string* request = nullptr) {
    return [bytes = std::move(bytes), request](int fd) {
        std::string r = read_request(fd);
        if (request) *request = r;
        send_all(fd, bytes);
    };
}

// This process's own socket at the other end of a loopback connection (the
// client a scripted server talks to); -1 when there is none.
int client_end_of(int server_fd) {
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    if (getpeername(server_fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) return -1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::stoi(e.path().filename().string());
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        if (fd != server_fd && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && len == peer_len &&
            memcmp(&local, &peer, len) == 0)
            return fd;
    }
    return -1;
}

// Waits (bounded) until the client has closed its end or the server stops.
void wait_for_client_close(int fd, std::atomic<bool>& stop) {
    char buf[4096];
    eventually([&] {
        pollfd p{fd, POLLIN, 0};
        return stop || (poll(&p, 1, 50) == 1 && recv(fd, buf, sizeof buf, 0) <= 0);
    });
}

}  // namespace

TEST_F(HttpGet, FilesFromPythonsServerArriveIdentical) {
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, std::string>> files;
    for (size_t n : {0, 1, 1023, 1024, 1025})
        files.emplace_back(std::string("f").append(std::to_string(n)), std::string(n, 'a'));
    std::string big(10'000'000, '\0');
    for (size_t i = 0; i < big.size(); i += 3) big[i] = static_cast<char>(rng());  // NULs between
    files.emplace_back("big", big);
    files.emplace_back("nul", std::string("abc\0def", 7));
    for (auto& [name, bytes] : files) write_file(dir_ / "www" / name, bytes);
    write_file(dir_ / "www" / "hundred", std::string(100, 'h').replace(0, 10, "0123456789"));

    PythonHttpServer server((dir_ / "www").string());
    ASSERT_NE(server.port(), 0) << "python3 -m http.server did not start";
    for (auto& [name, bytes] : files) {
        const std::string path = "/" + name;
        EXPECT_TRUE(get(server.port(), path.c_str(), name + ".out")) << name;
        EXPECT_EQ(read_file(dir_ / (name + ".out")), bytes) << name;
    }
    // An error page is stored like any body, and the result is true.
    EXPECT_TRUE(get(server.port(), "/missing", "missing.out"));
    EXPECT_NE(read_file(dir_ / "missing.out").find("404"), std::string::npos);

    RtString host("127.0.0.1"), hundred("/hundred"), nul("/nul");
    RtString ten = http_get_to_string_cmd(&host, &hundred, server.port(), 10, 2000);
    EXPECT_EQ(std::string(ten.data, ten.length), "0123456789");
    RtString text = http_get_to_string_cmd(&host, &nul, server.port(), 100, 2000);
    EXPECT_EQ(std::string(text.data, text.length), "abc");  // a NUL ends the string, not the file
    RtString none = http_get_to_string_cmd(&host, &hundred, server.port(), -4, 2000);
    EXPECT_EQ(none.length, 0u);
    RtString file_name((dir_ / "cmd.out").string().c_str());
    EXPECT_EQ(http_get_to_file_cmd(&host, &nul, server.port(), &file_name, 2000), 1);
    EXPECT_EQ(read_file(dir_ / "cmd.out"), std::string("abc\0def", 7));
}

TEST_F(HttpGet, SendsTheFixedRequestAndReadsADrippedHeader) {
    std::string request;
    const std::string answer = "HTTP/1.0 200 OK\r\nServer: drip\r\n\r\nbody";
    ScriptedServer server([&](int fd) {
        request = read_request(fd);
        const int client = client_end_of(fd);
        EXPECT_GE(client, 0);
        for (char c : answer) {
            send_all(fd, &c, 1);
            // Every byte is a read of its own: the next leaves once the client's
            // side has taken this one and the client has read it (bounded).
            EXPECT_TRUE(eventually([&] {
                int unacknowledged = 1, unread = 1;
                return ioctl(fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0 &&
                       (client < 0 || (ioctl(client, FIONREAD, &unread) == 0 && unread == 0));
            }));
        }
    });
    EXPECT_TRUE(get(server.port(), "/p", "drip.out"));
    EXPECT_EQ(read_file(dir_ / "drip.out"), "body");
    EXPECT_EQ(request, kRequest);
}

TEST_F(HttpGet, AnEmptyPathAsksForTheRoot) {
    std::string request;
    ScriptedServer server(reply("HTTP/1.0 200 OK\r\n\r\nx", &request));
    EXPECT_TRUE(http_get("127.0.0.1", "", server.port(), nullptr, nullptr, 0, 2000));
    EXPECT_EQ(request.rfind("GET / HTTP/1.0\r\n", 0), 0u);
}

TEST_F(HttpGet, RepliesThatLieAboutTheirLength) {
    const std::string ok = "HTTP/1.0 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* what;
        std::string answer;
        bool result;
        std::string stored;
    } cases[] = {
        {"chunked", chunked + "4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", true, "Wikipedia"},
        {"chunked, malformed", chunked + "4\r\nWikiX\r\n0\r\n\r\n", false, "Wiki"},
        {"chunked, size overflows", chunked + "FFFFFFFFFFFFFFFFF\r\nabc", false, ""},
        {"chunked, cut off", chunked + "10\r\nabc", false, "abc"},
        {"short Content-Length", ok + "Content-Length: 100\r\n\r\n" + std::string(50, 's'), false, std::string(50, 's')},
    };
    for (const auto& c : cases) {
        ScriptedServer server(reply(c.answer));
        EXPECT_EQ(get(server.port(), "/p", "lie.out"), c.result) << c.what;
        EXPECT_EQ(read_file(dir_ / "lie.out"), c.stored) << c.what;  // partial data stays
    }
}

TEST_F(HttpGet, BytesPastContentLengthEndTheTransferWithoutWaitingForTheClose) {
    ScriptedServer* self = nullptr;
    ScriptedServer held([&self](int fd) {
        read_request(fd);
        send_all(fd, "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789EXTRA-BYTES");
        wait_for_client_close(fd, self->stopping());  // the server itself never closes first
    });
    self = &held;
    EXPECT_TRUE(get(held.port(), "/p", "past.out"));
    EXPECT_EQ(read_file(dir_ / "past.out"), "0123456789");
}

TEST_F(HttpGet, AResetMidBodyIsAFailureAndKeepsWhatArrived) {
    ScriptedServer server([](int fd) {
        read_request(fd);
        send_all(fd, "HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'r'));
        // The reset follows once the client's side has taken every byte (bounded): what
        // arrived before it is then the whole body sent, and all of it must be kept.
        eventually([&] {
            int unacknowledged = 1;
            return ioctl(fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
        });
        linger l{1, 0};  // the server's close of fd then resets the connection
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    });
    EXPECT_FALSE(get(server.port(), "/p", "reset.out"));
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_RESET);
    EXPECT_EQ(read_file(dir_ / "reset.out"), std::string(1000, 'r'));
}

TEST_F(HttpGet, OversizedRepliesEitherStreamOrFail) {
    {
        // 64 MiB without a length streams into the file uncapped.
        ScriptedServer server([](int fd) {
            read_request(fd);
            send_all(fd, "HTTP/1.0 200 OK\r\n\r\n");
            std::string block(1 << 20, 'b');
            for (int i = 0; i < 64; ++i) send_all(fd, block);
        });
        EXPECT_TRUE(get(server.port(), "/p", "big.out"));
        EXPECT_EQ(fs::file_size(dir_ / "big.out"), 64u << 20);
    }
    {
        // A header that never ends fails at its bound.
        ScriptedServer server([](int fd) {
            read_request(fd);
            std::string line = "X-Filler: " + std::string(1000, 'y') + "\r\n";
            send_all(fd, "HTTP/1.0 200 OK\r\n");
            for (int i = 0; i < 1000 && send_all(fd, line); ++i) {
            }
        });
        EXPECT_FALSE(get(server.port(), "/p", "header.out"));
        EXPECT_EQ(socket_last_error(), SOCKET_ERR_MSG_SIZE);
        EXPECT_EQ(fs::file_size(dir_ / "header.out"), 0u);
    }
}

TEST_F(HttpGet, AServerThatNeverClosesRunsIntoTheIdleLimit) {
    const int32_t old = http_idle_limit_set(300);
    ScriptedServer* self = nullptr;
    ScriptedServer server([&self](int fd) {
        read_request(fd);
        send_all(fd, "HTTP/1.0 200 OK\r\n\r\nabc");
        wait_for_client_close(fd, self->stopping());
    });
    self = &server;
    EXPECT_FALSE(get(server.port(), "/p", "idle.out"));
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_TIMED_OUT);
    EXPECT_EQ(read_file(dir_ / "idle.out"), "abc");
    http_idle_limit_set(old);
}

TEST_F(HttpGet, RefusedBeforeAnyTraffic) {
    std::string request;
    ScriptedServer server(reply("HTTP/1.0 200 OK\r\n\r\nx", &request));
    const struct {
        const char* what;
        const char* host;
        const char* path;
        const char* file;
    } cases[] = {
        {"line end in the path", "127.0.0.1", "/a\r\nEvil: 1", nullptr},
        {"line feed in the host", "127.0.0.1\nEvil: 1", "/", nullptr},
        {"DEL in the path", "127.0.0.1", "/a\x7f", nullptr},
        {"tab in the path", "127.0.0.1", "/a\tb", nullptr},
        {"memory name as the file", "127.0.0.1", "/", "mem://x"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(http_get(c.host, c.path, server.port(), c.file, nullptr, 0, 1000)) << c.what;
    }
    // The server takes connections in the order they came and answers one:
    // a request made after the refused ones is that one only if none of them
    // connected.
    EXPECT_TRUE(get(server.port(), "/p", "after.out"));
    EXPECT_EQ(request, kRequest);
    EXPECT_EQ(server.accepted(), 1);
}

TEST_F(HttpGet, FailuresToReachTheServerReleaseEverything) {
    const uint16_t port = free_tcp_port();
    EXPECT_FALSE(get(port, "/p", "refused.out"));
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_REFUSED);
    EXPECT_FALSE(http_get("x.invalid", "/", 80, nullptr, nullptr, 0, 1000));
    EXPECT_NE(socket_last_error(), 0);
    EXPECT_FALSE(http_get("127.0.0.1", "/", 70000, nullptr, nullptr, 0, 1000));
    // A file that cannot be created: no request at all.
    EXPECT_FALSE(http_get("127.0.0.1", "/", port, (dir_ / "no" / "such" / "f").c_str(), nullptr, 0, 1000));
}

TEST_F(HttpGet, AnEmptyFolderIsReplacedByTheFile) {
    fs::create_directory(dir_ / "target");
    ScriptedServer server(reply("HTTP/1.0 200 OK\r\n\r\ncontent"));
    EXPECT_TRUE(get(server.port(), "/p", "target"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "target"));
    EXPECT_EQ(read_file(dir_ / "target"), "content");
}

TEST_F(HttpGet, AFullDiskIsAFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScriptedServer server(reply("HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'd')));
    EXPECT_FALSE(http_get("127.0.0.1", "/p", server.port(), "/dev/full", nullptr, 0, 2000));
    EXPECT_EQ(server.accepted(), 1);  // it was the write that failed
}

TEST_F(HttpGet, PortZeroMeansEighty) {
    if (!g_private_network) GTEST_SKIP() << "port 80 is only ours inside a private network namespace";
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = loopback_address(80);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    listen(fd, 1);
    std::thread t([fd] {
        int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        read_request(c);
        send_all(c, "HTTP/1.0 200 OK\r\n\r\neighty");
        close(c);
    });
    char buf[16] = {};
    EXPECT_TRUE(http_get("127.0.0.1", "/", 0, nullptr, buf, sizeof buf, 2000));
    EXPECT_STREQ(buf, "eighty");
    t.join();
    close(fd);
}

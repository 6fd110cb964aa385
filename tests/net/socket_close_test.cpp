// Closing a slot that another thread is using: the call in flight wakes and
// fails with 10038, never waits out its time-out, and its bytes never reach
// a socket opened after the close on the same descriptor number. A connect
// that is still waiting shows no slot at all.
#include "net/sockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/net_test_support.h"

namespace {

// Whether a thread of this process sleeps in the kernel: blocked in a call.
bool thread_sleeps(pid_t tid) {
    int fd = open(("/proc/self/task/" + std::to_string(tid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512] = {};
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    // "tid (name) S ...": the state follows the name's closing parenthesis.
    const char* end = n > 0 ? std::strrchr(buf, ')') : nullptr;
    return end && end[1] == ' ' && end[2] == 'S';
}

// Reads a raw socket until its peer's end; the bytes that came.
size_t drain_until_end(int fd) {
    size_t total = 0;
    char buf[64 * 1024];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kHangMs) <= 0) return total;
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) return total;
        total += static_cast<size_t>(r);
    }
}

class SocketClose : public ::testing::Test {
protected:
    void SetUp() override {
        fds_before_ = open_fd_count();
        ASSERT_TRUE(socket_startup());
    }
    void TearDown() override {
        socket_cleanup();
        EXPECT_EQ(socket_startup_count(), 0);
        EXPECT_EQ(open_fd_count(), fds_before_);
    }
    int fds_before_ = 0;
};

}  // namespace

// One thread sends on a slot while another closes it and at once connects a
// new slot, which the kernel gives the lowest free descriptor number: the
// closed slot's own, unless a call still holds it. Half the rounds close
// while a send is under way (the sender's peer reading, so the send goes on
// chunk by chunk); the other half between two sends, which makes the number
// come back for certain. No byte may ever reach the new slot's peer.
TEST_F(SocketClose, ASendInFlightNeverReachesASocketOpenedAfterTheClose) {
    const int32_t old_limit = socket_stall_limit_set(2000);
    uint16_t first_port = 0, second_port = 0;
    const int first_listener = loopback_listen(64, &first_port);
    const int second_listener = loopback_listen(64, &second_port);
    const SocketAddress first = loopback(first_port), second = loopback(second_port);
    const std::vector<char> payload(1 << 20, 'x');
    constexpr int kRounds = 60;
    int reused_numbers = 0, held_over_the_close = 0;
    size_t stray_bytes = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool between_sends = round % 2 == 1;
        // Slot 0 is left free with its descriptor number taken by a plain
        // socket, so the new connection lands in slot 0 and on the lowest
        // free number, which the sender's close is about to give back.
        const int32_t placeholder_slot = socket_udp_open(0);
        ASSERT_EQ(placeholder_slot, 0);
        const int32_t sender = socket_tcp_connect(&first, 2000);
        ASSERT_EQ(sender, 1);
        const int sender_fd = socket_slots[sender].socket.load();
        const int first_peer = accept4(first_listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(first_peer, 0);
        ASSERT_EQ(socket_close(placeholder_slot), 0);
        const int placeholder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_LT(placeholder, sender_fd);

        std::atomic<size_t> first_peer_bytes{0};
        std::thread reader([&] {
            char buf[64 * 1024];
            for (;;) {
                ssize_t r = recv(first_peer, buf, sizeof buf, 0);
                if (r <= 0) break;
                first_peer_bytes += static_cast<size_t>(r);
            }
        });
        std::atomic<int> sends_done{0};
        std::atomic<bool> go_on{false};
        std::atomic<int32_t> last_result{0}, last_error{0};
        std::thread sending([&] {
            for (;;) {
                int32_t r = socket_send(sender, payload.data(), static_cast<int32_t>(payload.size()), nullptr);
                last_error = socket_last_error();
                last_result = r;
                if (r == -1) break;
                ++sends_done;
                if (between_sends && sends_done == 1) {
                    while (!go_on) std::this_thread::yield();
                }
            }
        });

        if (between_sends) {
            ASSERT_TRUE(eventually([&] { return sends_done.load() == 1; }));
        } else {
            ASSERT_TRUE(eventually([&] { return first_peer_bytes.load() > 0; }));
        }
        ASSERT_EQ(socket_close(sender), 0);
        const int32_t fresh = socket_tcp_connect(&second, 2000);
        ASSERT_EQ(fresh, 0);
        if (socket_slots[fresh].socket.load() == sender_fd) {
            ++reused_numbers;
        } else {
            ++held_over_the_close;  // a send in flight kept the number
        }
        const int second_peer = accept4(second_listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(second_peer, 0);
        go_on = true;
        sending.join();
        EXPECT_EQ(last_result.load(), -1);
        // A send the close cut short reports the close; a stall under a very
        // loaded machine may end one first.
        EXPECT_TRUE(last_error.load() == SOCKET_ERR_NOT_SOCKET || last_error.load() == SOCKET_ERR_TIMED_OUT)
            << last_error.load();

        // The new slot's peer sees its end after whatever reached it.
        ASSERT_EQ(socket_close(fresh), 0);
        stray_bytes += drain_until_end(second_peer);
        reader.join();
        EXPECT_GT(first_peer_bytes.load(), 0u);
        close(second_peer);
        close(first_peer);
        close(placeholder);
    }
    EXPECT_EQ(stray_bytes, 0u);
    // Closing between sends gives the number back at once; a send in flight
    // keeps it until it has failed.
    EXPECT_GE(reused_numbers, kRounds / 2);
    EXPECT_GT(held_over_the_close, 0);
    close(first_listener);
    close(second_listener);
    socket_stall_limit_set(old_limit);
}

// A close from another thread wakes each blocking call at once: it fails
// with 10038 instead of running into its time-out or blocking for good.
TEST_F(SocketClose, ACloseWakesACallBlockedOnTheSlot) {
    const std::vector<char> big(64 << 20, 'x');
    struct Case {
        const char* name;
        bool on_listener;
        // Sets the slot (and its raw peer) up so the call blocks.
        std::function<void(int32_t slot, int peer)> prepare;
        std::function<int32_t(int32_t slot)> call;
    };
    char buf[16];
    const Case cases[] = {
        {"wait readable", false, [](int32_t, int) {}, [](int32_t s) { return socket_wait_readable(s, kHangMs); }},
        {"blocking receive", false, [](int32_t s, int) { socket_set_blocking(s, true); },
         [&](int32_t s) { return socket_recv(s, buf, 8, false); }},
        {"receive all, part arrived", false, [](int32_t, int peer) { ASSERT_TRUE(send_all(peer, "x", 1)); },
         [&](int32_t s) {
             while (socket_poll_readable(s) == -2) std::this_thread::yield();
             return socket_recv(s, buf, 8, true);
         }},
        {"send to a peer that reads nothing", false, [](int32_t, int) {},
         [&](int32_t s) { return socket_send(s, big.data(), static_cast<int32_t>(big.size()), nullptr); }},
        {"blocking accept", true, [](int32_t s, int) { socket_set_blocking(s, true); },
         [](int32_t s) { return socket_tcp_accept(s, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t listener = socket_tcp_listen(0);
        ASSERT_NE(listener, -1);
        const SocketAddress at = socket_slot_address(listener);
        const int peer = loopback_connect(socket_ntohs(&at));
        ASSERT_GE(peer, 0);
        int32_t server = -1;
        ASSERT_TRUE(eventually([&] { return (server = socket_tcp_accept(listener, nullptr)) != -1; }));
        const int32_t slot = c.on_listener ? listener : server;
        c.prepare(slot, peer);

        std::atomic<pid_t> tid{0};
        std::atomic<int32_t> result{0}, error{0};
        std::thread caller([&] {
            tid = gettid();
            result = c.call(slot);
            error = socket_last_error();
        });
        ASSERT_TRUE(eventually([&] { return tid.load() != 0 && thread_sleeps(tid.load()); }));
        EXPECT_EQ(socket_close(slot), 0);
        caller.join();
        EXPECT_EQ(result.load(), -1);
        EXPECT_EQ(error.load(), SOCKET_ERR_NOT_SOCKET);
        EXPECT_EQ(socket_send(slot, "x", 1, nullptr), -1);
        EXPECT_EQ(socket_last_error(), SOCKET_ERR_NOT_SOCKET);
        close(peer);
        for (int32_t other : {listener, server}) {
            if (other != slot) {
                EXPECT_EQ(socket_close(other), 0);
            }
        }
        EXPECT_EQ(socket_find_free_slot(), 0);
    }
}

// A wait over several slots wakes when one of them is closed and shows it
// as a hang-up.
TEST_F(SocketClose, ACloseWakesAWaitOverSeveralSlots) {
    const int32_t a = socket_udp_open(0), b = socket_udp_open(0);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    std::atomic<pid_t> tid{0};
    std::atomic<int32_t> result{0};
    SocketWaitItem items[2] = {{a, true, false, 0}, {b, true, false, 0}};
    std::thread waiter([&] {
        tid = gettid();
        result = socket_wait_any(items, 2, -1, nullptr, kHangMs);
    });
    ASSERT_TRUE(eventually([&] { return tid.load() != 0 && thread_sleeps(tid.load()); }));
    EXPECT_EQ(socket_close(b), 0);
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(items[0].ready, 0);
    EXPECT_NE(items[1].ready & 4, 0);
}

// While connect waits for the handshake, the slot it took is free for every
// other call: no address, no send, no close under the wait. A listener with
// a backlog of 0 and one unaccepted connection drops the handshake until one
// is accepted; the connect then goes through on the next retry.
TEST_F(SocketClose, AConnectStillWaitingShowsNoSlot) {
    uint16_t port = 0;
    const int listener = loopback_listen(0, &port);
    const int filler = loopback_connect(port);
    ASSERT_GE(filler, 0);
    const SocketAddress busy = loopback(port);
    const int32_t expected = socket_find_free_slot();
    std::atomic<int32_t> made{-2};
    std::thread connecting([&] { made = socket_tcp_connect(&busy, kHangMs); });
    ASSERT_TRUE(eventually([&] { return socket_find_free_slot() != expected; }));
    ASSERT_EQ(made.load(), -2);  // still waiting

    const SocketAddress shown = socket_slot_address(expected);
    EXPECT_EQ(shown.ip, 0u);
    EXPECT_EQ(shown.port, 0u);
    EXPECT_EQ(socket_send(expected, "x", 1, nullptr), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_NOT_SOCKET);
    EXPECT_EQ(socket_poll_readable(expected), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_NOT_SOCKET);
    EXPECT_EQ(socket_close(expected), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_NOT_SOCKET);

    const int first = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(first, 0);
    connecting.join();
    EXPECT_EQ(made.load(), expected);
    EXPECT_EQ(socket_slot_address(expected).port, busy.port);
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kHangMs), 1);
    close(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    close(first);
    close(filler);
    close(listener);
}

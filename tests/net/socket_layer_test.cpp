// The socket layer on real loopback sockets: slot rules, connect outcomes,
// receive results, bounded sends and receives, UDP (its sender's address
// read from another thread too), a full table, start-up counting, the
// local-address rule and resolution. Each test leaves the process's
// descriptor count where it found it.
#include "net/sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "net/socket_commands.h"
#include "tests/net/net_test_support.h"

namespace {

// The connection a peer made, once the listener has it; -1 after the hang bound.
int32_t accept_made(int32_t listen_slot) {
    // Stays -1 until an accept succeeds, so the time-out needs no flag of its own: the result of
    // eventually() is dropped and callers test the returned slot instead.
    int32_t s = -1;
    eventually([&] { return (s = socket_tcp_accept(listen_slot, nullptr)) != -1; });
    return s;
}

// Fixture that brackets each test with a start-up and a full clean-up. Slots a test leaves open
// are closed by TearDown, but raw descriptors (peers, fillers, senders) are not in the table, so a
// test must close them itself or the descriptor count check fails.
class SocketLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the start-up, so whatever the start-up itself opens has to be given back
        // as well.
        fds_before_ = open_fd_count();
        ASSERT_TRUE(socket_startup());
    }
    // Tests change the start-up count, so it is drained in a loop rather than by one call. After
    // the start-up counting test it stands at 1 again and the loop runs once. A count left above 0
    // would carry over into the next test.
    void TearDown() override {
        while (socket_startup_count() > 0) socket_cleanup();
        socket_cleanup();  // the extra clean-up closes whatever is left open
        EXPECT_EQ(socket_startup_count(), 0);
        EXPECT_EQ(open_fd_count(), fds_before_);
    }
    int fds_before_ = 0;
};

}  // namespace

TEST(SocketErrors, SystemNumbersMapToTheNumbersProgramsSee) {
    // The mapping is not one to one: EBADF and ENOTSOCK share 10038, EMFILE and ENFILE share
    // 10024, ECONNRESET and EPIPE share 10054. The last pair matters to the tests below, where
    // sending to a vanished peer may end in either errno.
    const std::pair<int, int32_t> cases[] = {
        {0, 0},           {EAGAIN, 10035},     {EINPROGRESS, 10036}, {EALREADY, 10037}, {EBADF, 10038},
        {ENOTSOCK, 10038}, {EMSGSIZE, 10040},  {EINVAL, 10022},      {EMFILE, 10024},   {ENFILE, 10024},
        {EACCES, 10013},  {EADDRINUSE, 10048}, {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051},
        {ECONNABORTED, 10053}, {ECONNRESET, 10054}, {EPIPE, 10054}, {ENOBUFS, 10055}, {ENOTCONN, 10057},
        {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065}, {EINTR, 10004},
    };
    for (auto [e, code] : cases) EXPECT_EQ(socket_error_from_errno(e), code) << "errno " << e;
}

TEST(SocketErrors, TextIsTheCodeAndItsMessageOrNothing) {
    socket_set_last_error(10061);
    EXPECT_EQ(std::string(socket_error_text()), std::string("10061 ") + socket_error_message(10061));
    socket_set_last_error(0);
    // rfind with a start position of 0 can match only at the very beginning, so this is a "starts
    // with" check. Code 0 therefore has a text of its own, unlike the unknown code below, which
    // gives no text at all, not even its number.
    EXPECT_EQ(std::string(socket_error_text()).rfind("0 ", 0), 0u);
    socket_set_last_error(123456);
    EXPECT_EQ(std::string(socket_error_text()), "");
    EXPECT_EQ(std::string(socket_error_text_cmd().data), "");
    // Each thread keeps its own last error.
    socket_set_last_error(8);
    // Joined before the next line reads, so the other thread's 10054 has certainly been stored by
    // then and a shared variable would show it.
    std::thread([] { socket_set_last_error(10054); }).join();
    EXPECT_EQ(socket_last_error(), 8);
}

TEST(SocketLayerRules, ConnectWaitIsClampedTo30Seconds) {
    // Zero, negative and too large waits all become the full 30 seconds, so a caller can ask
    // neither for no wait nor for an endless one. Values from 1 to 30000 pass unchanged; 30000 and
    // 30001 probe the edge.
    const std::pair<int32_t, int32_t> cases[] = {{0, 30000}, {-5, 30000}, {40000, 30000}, {30001, 30000},
                                                 {INT_MIN, 30000}, {1, 1}, {250, 250}, {30000, 30000}};
    for (auto [given, used] : cases) EXPECT_EQ(socket_connect_wait_ms(given), used) << given;
}

TEST(SocketLayerRules, LocalAddressesOthersFirstLoopbackLastWithinTheCap) {
    const uint32_t net = socket_make_address(10, 1, 2, 3, 0).ip;
    const uint32_t lo = socket_make_address(127, 0, 0, 1, 0).ip;
    const uint32_t wide = socket_make_address(100, 100, 100, 100, 0).ip;  // 15 characters
    std::vector<uint32_t> many(200, wide);
    // Loopback goes in first here so that finding it last in the output proves the reordering,
    // even when the list is cut short.
    std::vector<uint32_t> lo_then_many{lo};
    lo_then_many.insert(lo_then_many.end(), 200, wide);
    std::string many_text;
    for (int i = 0; i < 127; ++i) many_text += "100.100.100.100|";  // 128 would pass 2047
    // The count is of the addresses written, not of those offered: the last case offers 201 and
    // expects 128.
    struct Case {
        std::vector<uint32_t> ips;
        const char* separator;
        std::string text;
        int32_t count;
    } cases[] = {
        {{net, lo}, "|", "10.1.2.3|127.0.0.1|", 2},
        {{lo, net}, "|", "10.1.2.3|127.0.0.1|", 2},
        {{lo}, "|", "127.0.0.1|", 1},
        {{}, "|", "", 0},
        {{net, lo}, "\n", "10.1.2.3\n127.0.0.1\n", 2},
        {many, "|", many_text, 127},
        {lo_then_many, "|", many_text + "127.0.0.1|", 128},
    };
    for (const Case& c : cases) {
        char out[2048];
        EXPECT_EQ(socket_local_address_list(c.ips, c.separator, out), c.count) << c.text;
        EXPECT_EQ(std::string(out), c.text);
    }
}

TEST_F(SocketLayer, SlotsOutsideTheTableOrFreeActAsFree) {
    char buf[8] = {};
    RtString text("abc");
    // -1 and 1024 lie just outside the table and the INT limits far outside it, while 5 is a valid
    // index that nothing has opened. All must behave alike, without the table being indexed out of
    // range.
    for (int32_t slot : {-1, 1024, INT_MIN, INT_MAX, 5}) {
        SCOPED_TRACE(slot);
        // The call under test is an argument, so it has finished before the body reads the last
        // error. The wanted result is passed in because socket_set_blocking returns the error
        // number itself where the others return -1.
        auto expect_not_socket = [&](int32_t result, int32_t want) {
            EXPECT_EQ(result, want);
            EXPECT_EQ(socket_last_error(), SOCKET_ERR_NOT_SOCKET);
        };
        expect_not_socket(socket_send(slot, "x", 1, nullptr), -1);
        expect_not_socket(socket_recv(slot, buf, 1, false), -1);
        expect_not_socket(socket_recv(slot, buf, 1, true), -1);
        expect_not_socket(socket_poll_readable(slot), -1);
        expect_not_socket(socket_wait_readable(slot, 0), -1);
        expect_not_socket(socket_tcp_accept(slot, nullptr), -1);
        expect_not_socket(socket_close(slot), -1);
        expect_not_socket(socket_set_blocking(slot, true), SOCKET_ERR_NOT_SOCKET);
        expect_not_socket(socket_recv_string_cmd(slot, &text, 4), -1);
        EXPECT_EQ(text.length, 0u);
        SocketAddress a = socket_slot_address(slot);
        EXPECT_EQ(a.ip, 0u);
        EXPECT_EQ(a.port, 0u);
        EXPECT_EQ(socket_slot_ip_cmd(slot), 0);
        EXPECT_EQ(socket_slot_port_cmd(slot), 0);
        // The command forms report differently from the functions beneath them: socket_close_cmd
        // gives 0 for failure and 1 for success, where socket_close gives -1 and 0.
        EXPECT_EQ(socket_close_cmd(slot), 0);
    }
}

TEST_F(SocketLayer, NegativeLengthsAndBadPortsAreRefusedWithoutACall) {
    // An open slot, so that the refusals below come from the arguments and not from the slot.
    int32_t udp = socket_udp_open(0);
    ASSERT_NE(udp, -1);
    SocketAddress to = loopback(9);
    char buf[4];
    EXPECT_EQ(socket_send(udp, "x", -1, &to), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_INVALID);
    EXPECT_EQ(socket_recv(udp, buf, -5, false), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_INVALID);
    // A length of 0 is valid and returns 0 at once, even when asked to wait for everything. For
    // such a call 0 does not mean that the peer has closed.
    EXPECT_EQ(socket_recv(udp, buf, 0, true), 0);
    for (int32_t maximum : {0, -1, INT_MIN}) {
        // Made anew with text in it each round, so the checks show that a refused receive empties
        // the string, both its length and its first byte.
        RtString s("left over");
        EXPECT_EQ(socket_recv_string_cmd(udp, &s, maximum), -1);
        EXPECT_EQ(socket_last_error(), SOCKET_ERR_INVALID);
        EXPECT_EQ(s.length, 0u);
        EXPECT_EQ(s.data[0], 0);
    }
    // Cut to 16 bits these would turn into usable numbers (-1 into 65535, 65536 into 0, 70000 into
    // 4464), so the range has to be checked before any narrowing.
    for (int32_t port : {-1, 65536, 70000}) {
        EXPECT_EQ(socket_tcp_listen(port), -1);
        EXPECT_EQ(socket_last_error(), SOCKET_ERR_INVALID);
        EXPECT_EQ(socket_udp_open(port), -1);
        EXPECT_EQ(socket_last_error(), SOCKET_ERR_INVALID);
    }
    // A UDP send needs an address: refused like any other bad argument,
    // whatever the last error was before.
    const SocketAddress none;
    for (const SocketAddress* missing : {static_cast<const SocketAddress*>(nullptr), &none}) {
        // Cleared first, since the port loop above leaves the same error number behind and would
        // hide a send that sets none.
        socket_set_last_error(0);
        EXPECT_EQ(socket_send(udp, "x", 1, missing), -1);
        EXPECT_EQ(socket_last_error(), SOCKET_ERR_INVALID);
    }
}

TEST_F(SocketLayer, ConnectRefusedAndTimedOutLeaveTheSlotFree) {
    // The lowest free slot before any attempt. A failed connect that kept its slot would make the
    // later searches return a higher number.
    const int32_t free_before = socket_find_free_slot();
    SocketAddress refused = loopback(free_tcp_port());
    EXPECT_EQ(socket_tcp_connect(&refused, 2000), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_REFUSED);
    EXPECT_EQ(socket_find_free_slot(), free_before);

    // A listener with a backlog of 0 that never accepts takes one
    // connection; the next one can only time out.
    uint16_t port = 0;
    int full = loopback_listen(0, &port);
    int filler = loopback_connect(port);
    ASSERT_GE(filler, 0);
    SocketAddress busy = loopback(port);
    // When the wait runs out the error is "in progress", not "timed out". Code that tells a slow
    // host from a refusing one has to look for that number.
    EXPECT_EQ(socket_tcp_connect(&busy, 150), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_IN_PROGRESS);
    EXPECT_EQ(socket_find_free_slot(), free_before);
    close(filler);
    close(full);

    SocketAddress nothing;
    EXPECT_EQ(socket_tcp_connect(&nothing, 100), -1);
    // Names under .invalid are reserved never to resolve, so the command fails at the lookup,
    // whatever network the test runs on.
    RtString bad_name("x.invalid");
    EXPECT_EQ(socket_tcp_connect_cmd(&bad_name, 80, 100), -1);
}

TEST_F(SocketLayer, ListenAcceptConnectSendAndReceive) {
    int32_t listener = socket_tcp_listen(0);
    ASSERT_NE(listener, -1);
    const int32_t port = socket_slot_port_cmd(listener);
    EXPECT_NE(port, 0);  // the port the system chose is kept
    EXPECT_EQ(socket_tcp_accept(listener, nullptr), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_WOULD_BLOCK);

    RtString host("127.0.0.1");
    int32_t client = socket_tcp_connect_cmd(&host, port, 2000);
    ASSERT_NE(client, -1);
    EXPECT_EQ(socket_slot_ip_cmd(client), 0x7F000001);
    EXPECT_EQ(socket_slot_port_cmd(client), port);
    int32_t peer_ip = 0;
    int32_t server = -1;
    eventually([&] { return (server = socket_tcp_accept_cmd(listener, &peer_ip)) != -1; });
    ASSERT_NE(server, -1);
    EXPECT_EQ(peer_ip, 0x7F000001);

    EXPECT_EQ(socket_set_blocking_cmd(server, 0), 0);
    RtString idle;
    // Three outcomes must stay apart: -2 is nothing to read yet, 0 is the peer's orderly close and
    // -1 is a failure.
    EXPECT_EQ(socket_recv_string_cmd(server, &idle, 16), -2);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_WOULD_BLOCK);
    EXPECT_EQ(socket_poll_readable(server), -2);

    RtString hello("hello");
    EXPECT_EQ(socket_send_string_cmd(client, &hello), 5);
    ASSERT_EQ(socket_wait_readable(server, kHangMs), 1);
    EXPECT_EQ(socket_poll_readable(server), 1);
    RtString got;
    // Takes 3 of the 5 bytes. The other two stay queued in the stream for the next receive, which
    // asks for exactly 2 and so completes without waiting.
    EXPECT_EQ(socket_recv_string_cmd(server, &got, 3), 3);
    EXPECT_EQ(std::string(got.data, got.length), "hel");
    char rest[8];
    EXPECT_EQ(socket_recv(server, rest, 2, true), 2);

    // An orderly close reads as 0.
    EXPECT_EQ(socket_close_cmd(client), 1);
    // The end of the stream also counts as readable, so the wait returns 1 although no data is
    // left.
    ASSERT_EQ(socket_wait_readable(server, kHangMs), 1);
    EXPECT_EQ(socket_recv(server, rest, 8, false), 0);
    EXPECT_EQ(socket_close(server), 0);
    EXPECT_EQ(socket_close(server), -1);  // already free
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_NOT_SOCKET);
}

TEST_F(SocketLayer, AResetReadsAsClosedAndSendingToAClosedPeerFailsQuietly) {
    int32_t listener = socket_tcp_listen(0);
    const uint16_t port = static_cast<uint16_t>(socket_slot_port_cmd(listener));
    int peer = loopback_connect(port);
    int32_t server = accept_made(listener);
    ASSERT_NE(server, -1);
    close_with_reset(peer);
    ASSERT_EQ(socket_wait_readable(server, kHangMs), 1);
    char buf[8];
    // A reset gives the same 0 as an orderly close; only the last error tells the two apart.
    EXPECT_EQ(socket_recv(server, buf, 8, false), 0);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_RESET);

    // Sending after the peer has gone: -1, and no SIGPIPE ends the process.
    peer = loopback_connect(port);
    int32_t second = accept_made(listener);
    ASSERT_NE(second, -1);
    close(peer);
    int32_t result = 0;
    // The first send after the peer's close can still succeed, because the system accepts the
    // bytes before the peer's reset comes back. Hence the repeats until one fails.
    eventually([&] { return (result = socket_send(second, "data", 4, nullptr)) == -1; });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_RESET);
}

TEST_F(SocketLayer, APeerThatStopsReadingOrSendingRunsIntoTheStallLimit) {
    // The limit outlives the test, so the old value is kept and put back at the end; otherwise
    // later tests would run with this short one.
    const int32_t old_limit = socket_stall_limit_set(200);
    int32_t listener = socket_tcp_listen(0);
    const uint16_t port = static_cast<uint16_t>(socket_slot_port_cmd(listener));
    int peer = loopback_connect(port);
    int32_t server = accept_made(listener);
    ASSERT_NE(server, -1);

    // 64 MiB is far more than the socket buffers of both ends take, so the send is bound to stall,
    // and the size still fits the int32_t length.
    std::vector<char> big(64 << 20, 'x');
    EXPECT_EQ(socket_send(server, big.data(), static_cast<int32_t>(big.size()), nullptr), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_TIMED_OUT);

    // Ten bytes of a hundred, then silence.
    ASSERT_TRUE(send_all(peer, std::string(10, 'y')));
    ASSERT_EQ(socket_wait_readable(server, kHangMs), 1);
    // The ten bytes are used up by the failed call. Had they stayed queued, the next receive would
    // stall on a partial message again instead of returning -2.
    EXPECT_EQ(socket_recv(server, big.data(), 100, true), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_TIMED_OUT);
    // Nothing at all yet: -2 at once, as a non-waiting read would say.
    EXPECT_EQ(socket_recv(server, big.data(), 100, true), -2);
    close(peer);
    socket_stall_limit_set(old_limit);
}

// A connection whose unsent part is bounded holds little for a peer that
// reads nothing: past what the peer's small window took, the system takes
// the bound and at most what one send fills, whatever is offered; it says
// how much of that is unsent, and none once the peer has read it all.
TEST_F(SocketLayer, AnUnsentLimitHoldsLittleForAPeerThatReadsNothing) {
    int32_t listener = socket_tcp_listen(0);
    const uint16_t port = static_cast<uint16_t>(socket_slot_port_cmd(listener));
    int peer = loopback_connect(port, 4096);
    int32_t server = accept_made(listener);
    ASSERT_NE(server, -1);
    constexpr int32_t kLimit = 32 << 10;
    ASSERT_EQ(socket_set_unsent_limit(server, kLimit), 0);
    std::vector<char> chunk(1 << 16, 'x');
    long taken = 0;
    // Until a few tries, each after a moment for what is in flight to land,
    // take nothing more.
    for (int idle = 0, calls = 0; idle < 3 && calls < 100000; ++calls) {
        const int32_t n = socket_send_some(server, chunk.data(), static_cast<int32_t>(chunk.size()));
        if (n > 0) {
            // Any progress starts the count of idle tries over, so the loop ends only after three
            // fruitless tries in a row, 20 ms apart. The bound on calls ends it even if the system
            // never stops taking bytes.
            taken += n;
            idle = 0;
        } else {
            ++idle;
            usleep(20000);
        }
    }
    const int32_t unsent = socket_unsent_bytes(server);
    int window = 0;
    socklen_t length = sizeof window;
    // The size is read back rather than assumed to be the 4096 asked for, because Linux doubles
    // the requested receive buffer to cover its own bookkeeping.
    getsockopt(peer, SOL_SOCKET, SO_RCVBUF, &window, &length);
    std::printf("taken %ld, unsent %d, the peer's window %d\n", taken, unsent, window);
    EXPECT_GT(unsent, 0);
    EXPECT_LE(unsent, taken);
    // What one send fills is at most a 64 KiB segment.
    EXPECT_LE(unsent, kLimit + (64 << 10)) << unsent;
    // Everything taken is either with the peer or still unsent, so the allowance beyond the window
    // is 32768 + 65536 = 98304 bytes.
    EXPECT_LE(taken, window + kLimit + (64 << 10)) << taken;
    // The peer reads it all: nothing stays unsent.
    long read = 0;
    std::vector<char> sink(1 << 16);
    // Reads without blocking, so that the time bound of eventually() applies to the whole drain
    // and not to a single recv.
    eventually([&] {
        const ssize_t n = recv(peer, sink.data(), sink.size(), MSG_DONTWAIT);
        if (n > 0) read += n;
        return read == taken && socket_unsent_bytes(server) == 0;
    });
    EXPECT_EQ(read, taken);
    EXPECT_EQ(socket_unsent_bytes(server), 0);
    EXPECT_EQ(socket_set_unsent_limit(-1, kLimit), -1);
    EXPECT_EQ(socket_unsent_bytes(-1), -1);
    close(peer);
}

TEST_F(SocketLayer, UdpSlotsSendReceiveAndRecordTheSender) {
    int32_t sender = socket_udp_open(0);
    ASSERT_NE(sender, -1);
    EXPECT_EQ(socket_slot_port_cmd(sender), 0);  // port 0 is not bound
    const uint16_t port = free_udp_port();
    int32_t receiver = socket_udp_open(port);
    ASSERT_NE(receiver, -1);
    EXPECT_EQ(socket_slot_port_cmd(receiver), port);
    EXPECT_EQ(socket_tcp_accept(receiver, nullptr), -1);
    // A slot of the wrong kind is told apart from a free one: accepting on a UDP slot fails with
    // -1 but leaves the last error at 0.
    EXPECT_EQ(socket_last_error(), 0);

    RtString ping("ping");
    EXPECT_EQ(socket_udp_send_cmd(sender, &ping, 0x7F000001, port), 4);
    ASSERT_EQ(socket_wait_readable(receiver, kHangMs), 1);
    RtString got;
    EXPECT_EQ(socket_recv_string_cmd(receiver, &got, 64), 4);
    EXPECT_EQ(std::string(got.data, got.length), "ping");
    // The receive has replaced the slot's own address with the sender's. The sender's port is no
    // longer 0 on the wire, since the system binds an unbound UDP socket at its first send.
    EXPECT_EQ(socket_slot_ip_cmd(receiver), 0x7F000001);
    EXPECT_NE(socket_slot_port_cmd(receiver), 0);

    // A datagram longer than the buffer is an error, not a silent cut.
    SocketAddress to = loopback(port);
    std::string hundred(100, 'z');
    EXPECT_EQ(socket_send(sender, hundred.data(), 100, &to), 100);
    ASSERT_EQ(socket_wait_readable(receiver, kHangMs), 1);
    char small[10];
    EXPECT_EQ(socket_recv(receiver, small, 10, false), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_MSG_SIZE);
}

TEST_F(SocketLayer, AUdpSendersAddressIsReadWholeWhileAnotherThreadReceives) {
    // Two senders on different loopback addresses and ports: a reader on
    // another thread sees one of them, no address or (before the first
    // datagram) the slot's own port, never a mix.
    const uint16_t port = free_udp_port();
    int32_t receiver = socket_udp_open(port);
    ASSERT_NE(receiver, -1);
    struct Sender {
        int fd = -1;
        // Address and port are kept in network byte order, as in SocketAddress, so the reader
        // thread can compare them without converting.
        uint32_t ip_be = 0;
        uint16_t port_be = 0;
    } senders[2];
    for (int i = 0; i < 2; ++i) {
        Sender& s = senders[i];
        s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(s.fd, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(0x7F000001u + static_cast<uint32_t>(i));
        ASSERT_EQ(bind(s.fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        socklen_t length = sizeof at;
        // The bind asked for port 0, so the port really given has to be read back before it can be
        // recognised.
        ASSERT_EQ(getsockname(s.fd, reinterpret_cast<sockaddr*>(&at), &length), 0);
        s.ip_be = at.sin_addr.s_addr;
        s.port_be = at.sin_port;
    }
    constexpr int kDatagrams = 2000;
    std::atomic<int> received{0};
    std::atomic<bool> done{false};
    std::thread receive([&] {
        char buf[16];
        for (int tries = 0; received < kDatagrams && tries < 100 * kDatagrams; ++tries) {
            if (socket_wait_readable(receiver, 100) == 1 && socket_recv(receiver, buf, sizeof buf, false) > 0)
                ++received;
        }
        // Set whether or not all datagrams came, because both the looking thread and the sending
        // loop stop on it.
        done = true;
    });
    // Plain variables are enough: only the looking thread writes them, and they are read after it
    // has been joined.
    long mixed = 0, seen = 0;
    std::thread look([&] {
        while (!done) {
            const SocketAddress a = socket_slot_address(receiver);
            ++seen;
            const bool none = a.ip == 0 && (a.port == 0 || a.port == htons(port));
            bool one_of = false;
            for (const Sender& s : senders) one_of |= a.ip == s.ip_be && a.port == s.port_be;
            if (!none && !one_of) ++mixed;
        }
    });
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(0x7F000001u);
    to.sin_port = htons(port);
    // Paced by what has arrived, so the receive buffer never drops one.
    for (int sent = 0; sent < kDatagrams && !done; ++sent) {
        // The senders take turns, so nearly every datagram changes the recorded address and a torn
        // read has the most chances to show.
        const Sender& s = senders[sent % 2];
        EXPECT_EQ(sendto(s.fd, "d", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
        // Keeps at most 64 datagrams outstanding: after the one numbered 100, which is the 101st,
        // it waits until at least 37 have been received.
        eventually([&] { return received > sent - 64 || done; });
    }
    receive.join();
    look.join();
    EXPECT_EQ(received.load(), kDatagrams);
    EXPECT_EQ(mixed, 0) << "of " << seen;
    for (const Sender& s : senders) close(s.fd);
}

TEST_F(SocketLayer, AFullTableRefusesNewSlotsAndTurnsNewcomersAway) {
    int32_t listener = socket_tcp_listen(0);
    ASSERT_EQ(listener, 0);
    const uint16_t port = static_cast<uint16_t>(socket_slot_port_cmd(listener));
    // Slots are handed out lowest first, which each step checks. Port 0 leaves these sockets
    // unbound, so filling the table uses up no ports, but the process needs a descriptor limit
    // well above 1024.
    for (int32_t i = 1; i < SOCKET_SLOT_COUNT; ++i) ASSERT_EQ(socket_udp_open(0), i);
    EXPECT_EQ(socket_udp_open(0), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_NO_SLOT);
    EXPECT_EQ(socket_tcp_listen(0), -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_NO_SLOT);
    EXPECT_EQ(socket_find_free_slot(), -1);

    int peer = loopback_connect(port);
    ASSERT_GE(peer, 0);
    int32_t result = 0;
    // The result is -1 both while the connection is on its way and when the table is full, so the
    // loop watches the error instead. The system completes the handshake itself, which is why
    // loopback_connect succeeded before any accept.
    eventually([&] {
        result = socket_tcp_accept(listener, nullptr);
        return socket_last_error() != SOCKET_ERR_WOULD_BLOCK;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(socket_last_error(), SOCKET_ERR_NO_SLOT);
    char c;
    // The peer is closed from the far side either in order or by a reset; both wake the poll, and
    // recv then gives 0 or -1, which the check below accepts alike.
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kHangMs), 1);
    EXPECT_LE(recv(peer, &c, 1, 0), 0);  // the newcomer was closed
    close(peer);

    // Descriptors above 1023 work: poll() has no fd_set limit.
    EXPECT_GT(socket_slots[1023].socket.load(), 1023);
    const uint16_t udp_port = free_udp_port();
    // Frees the only slot there is to give, so the bound socket opened next must land in 1023
    // again. Slot 1022, still open from the filling, serves as the sender.
    ASSERT_EQ(socket_close(1023), 0);
    ASSERT_EQ(socket_udp_open(udp_port), 1023);
    EXPECT_GT(socket_slots[1023].socket.load(), 1023);
    SocketAddress to = loopback(udp_port);
    EXPECT_EQ(socket_send(1022, "hi", 2, &to), 2);
    ASSERT_EQ(socket_wait_readable(1023, kHangMs), 1);
    char buf[4];
    EXPECT_EQ(socket_recv(1023, buf, 4, false), 2);
}

TEST_F(SocketLayer, StartUpsAreCountedAndTheLastCleanUpClosesEverySlot) {
    // SetUp has already counted one start-up, so this is the second and the first clean-up below
    // must close nothing.
    ASSERT_TRUE(socket_startup());
    EXPECT_EQ(socket_startup_count(), 2);
    int32_t slot = socket_udp_open(0);
    socket_cleanup();
    EXPECT_EQ(socket_startup_count(), 1);
    EXPECT_GE(socket_slots[slot].socket.load(), 0);
    socket_cleanup();
    EXPECT_EQ(socket_startup_count(), 0);
    // A negative descriptor marks a slot as free.
    EXPECT_LT(socket_slots[slot].socket.load(), 0);
    // A slot opened with no start-up counted still goes with the next
    // clean-up, and the count never drops below 0.
    slot = socket_udp_open(0);
    ASSERT_NE(slot, -1);
    socket_cleanup();
    EXPECT_LT(socket_slots[slot].socket.load(), 0);
    EXPECT_EQ(socket_startup_count(), 0);
    // Start-up no longer wipes the table: an open slot survives it.
    slot = socket_udp_open(0);
    ASSERT_TRUE(socket_startup());
    EXPECT_GE(socket_slots[slot].socket.load(), 0);
}

TEST_F(SocketLayer, NamesResolveAndTheLocalAddressesEndWithLoopback) {
    SocketAddress a = socket_resolve("127.0.0.1", 8080);
    EXPECT_EQ(socket_ntohl(&a), 0x7F000001u);
    EXPECT_EQ(socket_ntohs(&a), 8080);
    a = socket_resolve("localhost", 1);
    EXPECT_EQ(std::string(socket_address_text(&a)), "127.0.0.1");
    a = socket_resolve("", 0);
    EXPECT_NE(a.ip, 0u);
    // A null name stands for the machine itself and is no error. Which address that gives depends
    // on the machine, so only its presence is checked here.
    a = socket_resolve(nullptr, 0);
    EXPECT_NE(a.ip, 0u);
    a = socket_resolve("x.invalid", 80);
    EXPECT_EQ(a.ip, 0u);
    EXPECT_EQ(a.port, 0u);
    // Resolvers differ in which lookup error they report for such a name, so any number in the
    // range of name errors will do.
    EXPECT_GE(socket_last_error(), SOCKET_ERR_HOST_NOT_FOUND);
    EXPECT_LE(socket_last_error(), SOCKET_ERR_NO_DATA);
    RtString name("127.0.0.1");
    EXPECT_EQ(socket_resolve_cmd(&name), 0x7F000001);
    RtString bad("x.invalid");
    EXPECT_EQ(socket_resolve_cmd(&bad), -1);
    // The bytes C0 A8 00 01 are 192, 168, 0 and 1. The cast is needed because the command takes a
    // signed number and this address is above INT32_MAX.
    EXPECT_EQ(std::string(socket_address_text_cmd(static_cast<int32_t>(0xC0A80001u)).data), "192.168.0.1");

    const int32_t count_before = socket_startup_count();
    RtString list = net_local_addresses_cmd();
    EXPECT_EQ(socket_startup_count(), count_before);
    const std::string text(list.data, list.length);
    // Stops the test on a shorter text, for which size() - 9 would wrap round to a huge position
    // in the next line.
    ASSERT_GE(text.size(), 9u);
    EXPECT_EQ(text.substr(text.size() - 9), "127.0.0.1");
    // Unlike socket_local_address_list, which puts a separator after every address, the command's
    // list ends without one.
    EXPECT_NE(text.back(), '|');
    if (g_private_network) {
        EXPECT_EQ(text, "127.0.0.1");
        a = socket_resolve("", 0);
        EXPECT_EQ(socket_ntohl(&a), 0x7F000001u);
    }
}

TEST_F(SocketLayer, TwoThreadsNeverHoldTheSameSlot) {
    // Each thread claims and frees slots as fast as it can; a slot handed to
    // both at once would show as a second owner.
    std::atomic<int> owner[SOCKET_SLOT_COUNT] = {};
    std::atomic<int> clashes{0}, failures{0};
    auto churn = [&](int me) {
        for (int i = 0; i < 300; ++i) {
            int32_t slot = socket_udp_open(0);
            if (slot < 0) {
                ++failures;
                continue;
            }
            // 0 means nobody holds the slot, 1 and 2 are the threads. exchange() marks and looks
            // in one step, so of two threads given the same slot, the later one sees the other's
            // mark.
            if (owner[slot].exchange(me) != 0) ++clashes;
            socket_send(slot, "x", 1, nullptr);  // touches the slot while the other thread churns
            // The mark has to go before the close. Once closed, the slot may be handed to the
            // other thread at once, and a mark still standing would count as a false clash.
            owner[slot].store(0);
            if (socket_close(slot) != 0) ++failures;
        }
    };
    std::thread a(churn, 1), b(churn, 2);
    a.join();
    b.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    // With every slot returned the search starts at the bottom again; a slot lost in the churn
    // could show here as a higher number.
    EXPECT_EQ(socket_find_free_slot(), 0);
}

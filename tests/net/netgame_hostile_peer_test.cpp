// A real host among hostile raw peers: oversized lengths, a header dripped
// byte by byte, a header and then the end, short and unknown packets,
// spoofed senders, ids and answers pushed at the host, garbage, more
// connections than the table holds, a peer that never reads while others
// broadcast (also one of thousands of players), a burst to one player that
// holds its sender until the reader takes it, a peer that takes nothing of
// its messages, and a flood of creates; the host's side of each connection holds little
// unsent. Meanwhile an honest joiner's queries keep being
// answered, and every descriptor comes back.
#include "net/netgame_commands.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/netgame_limits.h"
#include "net/netgame_unread.h"
#include "platform/clock.h"
#include "tests/net/accepted_sockets.h"
#include "tests/net/joiner_taken.h"
#include "tests/net/netgame_raw_peer.h"
#include "tests/support/temp_folder.h"

namespace {

// A raw peer with a player of its own, as an honest peer would make it.
std::uint16_t create_on(RawPeer& peer, const char* name, bool hidden = false) {
    if (!peer.send(net_create_request(NET_ID_REQUEST_QUEUED, hidden, name))) return 0;
    NetPacket p;
    if (!peer.read(&p) || p.type != NET_PACKET_PLAYER_CREATED) return 0;
    return p.to;
}

// Waits until the guest's worker has taken all but a megabyte of the
// `owed` bytes sent its way since `taken` was made, or its connection is
// gone: the honest sends go at its pace when it is slower than the
// program's loop, so the host never holds it behind for its rules to close.
void keep_within_guest(const JoinerTakenSince& taken, long owed) {
    eventually(
        [&] {
            const long since = taken();
            return since < 0 || owed - since <= (1L << 20);
        },
        240000);
}

// The unsent limits of the host's side of every peer it accepted at `port`.
std::vector<int> accepted_unsent_limits(std::uint16_t port) {
    std::vector<int> out;
    for (const int fd : accepted_sockets(port)) {
        int limit = 0;
        socklen_t length = sizeof limit;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, &length) == 0) out.push_back(limit);
    }
    return out;
}

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        fds_before = open_fd_count();
        host = net_session_create();
        guest = net_session_create();
        port = free_tcp_port();
        ASSERT_EQ(net_session_host(host, port), 1);
        ann = net_player_create(host, "ann");  // 101
        ASSERT_EQ(net_session_join(guest, "127.0.0.1", port), 1);
        bob = net_player_create(guest, "bob");  // 103 (the guest's query player is 102)
        ASSERT_EQ(bob, 103);
    }
    void TearDown() override {
        // Shutdown ends the program's sockets, so both games stop first.
        net_session_close(guest);
        net_session_close(host);
        net_session_shutdown(&guest);
        net_session_shutdown(&host);
        EXPECT_TRUE(eventually([&] { return open_fd_count() == fds_before; }))
            << open_fd_count() << " vs " << fds_before;
    }
    // The honest joiner's view stays right.
    void honest_query_works(int players) {
        EXPECT_EQ(net_player_count(guest), players);
        EXPECT_EQ(net_player_name(guest, bob), "bob");
    }
    int fds_before = 0;
    std::int32_t port = 0;
    NetSession* host = nullptr;
    NetSession* guest = nullptr;
    std::uint16_t ann = 0, bob = 0;
};

}  // namespace

TEST_F(Hostile, BrokenStreamsCostOnlyTheirOwnConnection) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string garbage(3000, '\0');
    std::mt19937 rng(17);
    for (char& c : garbage) c = static_cast<char>(rng());
    const Case cases[] = {
        {"length 1025", std::string("\x03\x01\x04\x00\x00\x65\x00", 7) + std::string(1025, 'a')},
        {"length 0xFFFF", std::string("\x03\xFF\xFF\x00\x00\x65\x00", 7)},
        {"garbage", garbage},
    };
    for (const Case& c : cases) {
        RawPeer evil = RawPeer::connect_to(static_cast<uint16_t>(port));
        ASSERT_TRUE(evil.send_bytes(c.bytes)) << c.what;
        EXPECT_TRUE(evil.ended_by_other_side()) << c.what;
        honest_query_works(2);
    }
    {
        // A header and then the end: the partial packet goes with it.
        RawPeer evil = RawPeer::connect_to(static_cast<uint16_t>(port));
        ASSERT_TRUE(evil.send_bytes(std::string("\x65\x00\x00\x00\x00\x65", 6)));
    }
    honest_query_works(2);
}

TEST_F(Hostile, ADrippedPeerIsServedAndSpoofsChangeNothing) {
    RawPeer evil = RawPeer::connect_to(static_cast<uint16_t>(port));
    // Its create and a count, one byte at a time.
    std::string drip = RawPeer::bytes_of(net_create_request(NET_ID_REQUEST_QUEUED, true, "query"));
    for (char c : drip) {
        ASSERT_TRUE(evil.send_bytes(std::string(1, c)));
        platform_sleep_ms(0.2);
    }
    NetPacket p;
    ASSERT_TRUE(evil.read(&p));
    ASSERT_EQ(p.type, NET_PACKET_PLAYER_CREATED);
    const std::uint16_t q = p.to;
    for (char c : RawPeer::bytes_of(net_packet_make(NET_PACKET_PLAYER_COUNT, 0, q))) {
        ASSERT_TRUE(evil.send_bytes(std::string(1, c)));
        platform_sleep_ms(1);
    }
    ASSERT_TRUE(evil.read(&p));
    EXPECT_EQ(p.type, NET_PACKET_PLAYER_COUNT);
    EXPECT_EQ(p.to, q);
    EXPECT_EQ(net_packet_u16(p), 2);

    // Spoofs, short packets, ids and answers pushed at the host, unknown types.
    const NetPacket spoofs[] = {
        net_packet_make(NET_PACKET_REMOVE_PLAYER, 0, bob),
        net_packet_make(NET_PACKET_MESSAGE, bob, ann, "evil", 4),
        net_packet_make(NET_PACKET_MESSAGE, 0xFFFF, bob, "evil", 4),
        net_packet_make(NET_PACKET_PLAYER_COUNT, 0, 102),  // the guest's query id
        net_packet_make(NET_PACKET_PLAYER_CREATED, 101, 0),
        net_packet_make_u16(NET_PACKET_PLAYER_COUNT, 102, 0, 77),
        net_packet_make(NET_PACKET_PLAYER_ID, 0, q, "\x01", 1),
        net_packet_make(NET_PACKET_CREATE_PLAYER, 0, 0, "1234567", 7),
        net_packet_make(0x42, 0, q),
        net_packet_make(0xFF, 0, q, "zz", 2),
    };
    for (const NetPacket& s : spoofs) ASSERT_TRUE(evil.send(s));
    // Its own next query is answered after all of the above were handled.
    ASSERT_TRUE(evil.send(net_packet_make(NET_PACKET_HELLO, 0, q)));
    ASSERT_TRUE(evil.read(&p));
    EXPECT_EQ(p.type, NET_PACKET_HELLO);
    honest_query_works(2);
    EXPECT_EQ(net_player_read_message(guest, bob), "");
    EXPECT_EQ(net_player_read_message(host, ann), "");
    {
        RtMutexGuard lock(&guest->mutex);
        EXPECT_EQ(guest->answers.count, 0);
    }

    // An 8-byte create is a player with no name.
    ASSERT_TRUE(evil.send(net_packet_make(NET_PACKET_CREATE_PLAYER, 0, 0, "\0\0\0\0\0\0\0\0", 8)));
    ASSERT_TRUE(evil.read(&p));
    ASSERT_EQ(p.type, NET_PACKET_PLAYER_CREATED);
    EXPECT_EQ(net_player_name(guest, p.to), "NO_DATA");
    honest_query_works(3);
}

TEST_F(Hostile, AFullTableTurnsNewcomersAway) {
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (int i = 0; i < 129; ++i) crowd.push_back(std::make_unique<RawPeer>(RawPeer::connect_to(static_cast<uint16_t>(port))));
    // The table holds 128 (two taken by the host itself and the guest):
    // the last three are accepted and closed at once.
    int turned_away = 0;
    for (int i = 126; i < 129; ++i) turned_away += crowd[static_cast<std::size_t>(i)]->ended_by_other_side() ? 1 : 0;
    EXPECT_EQ(turned_away, 3);
    EXPECT_EQ(create_on(*crowd[0], "c0"), 104);  // an accepted one is served
    honest_query_works(3);
    crowd.clear();
    EXPECT_TRUE(eventually([&] { return net_player_count(guest) == 2; }));
}

TEST_F(Hostile, APeerThatNeverReadsIsDroppedWhileOthersBroadcast) {
    // A small receive window, so the host's side fills sooner.
    int fd = loopback_connect(static_cast<uint16_t>(port), 4096);
    ASSERT_GE(fd, 0);
    RawPeer mute(fd);
    const std::uint16_t silent = create_on(mute, "mute");
    ASSERT_NE(silent, 0);
    int fds = open_fd_count();
    const std::string text(1000, 'b');
    const long copy = NET_PACKET_HEADER_SIZE + static_cast<long>(text.size());
    const JoinerTakenSince guest_taken(guest);
    int sent = 0;
    // Far more than its socket buffers and the host's cap for it can hold.
    for (int i = 0; i < 30000 && net_player_count(guest) == 3; ++i) {
        keep_within_guest(guest_taken, (sent + 1) * copy);
        if (!net_player_send_message(host, ann, 0, text.c_str())) break;
        ++sent;
        if (i % 64 == 0) net_player_read_message(guest, bob);
    }
    EXPECT_TRUE(eventually([&] { return net_player_count(guest) == 2; })) << sent;
    EXPECT_TRUE(mute.ended_by_other_side());
    {
        RtMutexGuard lock(&host->mutex);
        EXPECT_EQ(host->departures.last ? host->departures.last->id : 0, silent);
    }
    honest_query_works(2);
    EXPECT_LE(open_fd_count(), fds);
}

TEST_F(Hostile, APeerOfThousandsOfPlayersThatNeverReadsIsDroppedWithThemAllWhileOthersGetEverything) {
    // Its copies wait as ids rather than bytes, and it still goes.
    constexpr int kPlayers = 4000;
    int fd = loopback_connect(static_cast<uint16_t>(port), 4096);
    ASSERT_GE(fd, 0);
    RawPeer mute(fd);
    std::string creates;
    for (int i = 0; i < kPlayers; ++i)
        creates += RawPeer::bytes_of(net_create_request(NET_ID_REQUEST_QUEUED, false, "mute"));
    ASSERT_TRUE(mute.send_bytes(creates));
    for (int i = 0; i < kPlayers; ++i) {
        NetPacket p;
        ASSERT_TRUE(mute.read(&p));
        ASSERT_EQ(p.type, NET_PACKET_PLAYER_CREATED);
    }
    auto departed = [&] {
        RtMutexGuard lock(&host->mutex);
        return host->departures.count;
    };
    const std::string text(1000, 'b');
    const long copy = NET_PACKET_HEADER_SIZE + static_cast<long>(text.size());
    const JoinerTakenSince guest_taken(guest);
    int sent = 0, read = 0;
    for (int i = 0; i < 10000 && departed() < kPlayers; ++i) {
        keep_within_guest(guest_taken, (sent + 1) * copy);
        if (net_player_send_message(host, ann, 0, text.c_str())) ++sent;
        while (!net_player_read_message(guest, bob).empty()) ++read;
    }
    // Past its cap the program's broadcasts to it are dropped, as the host
    // is never closed; the time rule closes it.
    EXPECT_TRUE(eventually([&] { return departed() == kPlayers; }, 60000)) << sent;
    EXPECT_TRUE(mute.ended_by_other_side());
    EXPECT_TRUE(eventually([&] {
        while (!net_player_read_message(guest, bob).empty()) ++read;
        return read == sent;
    })) << read << " of " << sent;
    honest_query_works(2);
}

TEST_F(Hostile, AFloodOfMessagesClosesItsSourceAndLosesNoneWithinItsShare) {
    RawPeer flood = RawPeer::connect_to(static_cast<uint16_t>(port));
    const std::uint16_t sender = create_on(flood, "flood");
    ASSERT_NE(sender, 0);
    // More than the host's player may leave unread from one connection,
    // while the program reads nothing.
    const std::string text(1000, 'f');
    const int fit = static_cast<int>(NET_UNREAD_SHARE / net_unread_charge(text.size()));
    const int sent = fit + 200;
    std::string all;
    for (int i = 0; i < sent; ++i) {
        const std::string numbered = std::to_string(i) + text.substr(std::to_string(i).size());
        all += RawPeer::bytes_of(net_packet_make(NET_PACKET_MESSAGE, ann, sender, numbered.data(), numbered.size()));
    }
    // The host may close it before its last bytes are written, failing the send.
    flood.send_bytes(all);
    EXPECT_TRUE(flood.ended_by_other_side());
    EXPECT_TRUE(eventually([&] { return net_pop_left_player(host) == sender; }));
    // Everything within its share is there, in order.
    int read = 0;
    for (std::string got = net_player_read_message(host, ann); !got.empty();
         got = net_player_read_message(host, ann), ++read)
        ASSERT_EQ(std::atoi(got.c_str()), read);
    EXPECT_EQ(read, fit);
    honest_query_works(2);
    RtMutexGuard lock(&host->mutex);
    EXPECT_EQ(host->unread.total, 0u);
}

TEST_F(Hostile, AConnectionOnAClosedPeersSlotStartsWithNothingUnread) {
    auto slot_of = [&](std::uint16_t id) {
        RtMutexGuard lock(&host->mutex);
        return host->player_by_id.size() > id && host->player_by_id[id] ? host->player_by_id[id]->socket_slot : -1;
    };
    auto queued = [&] {
        RtMutexGuard lock(&host->mutex);
        for (NetPlayer* p = host->local_players.first; p; p = p->next)
            if (p->id == ann) return p->queue.count;
        return -1;
    };
    const std::string text(1000, 'm');
    auto messages = [&](std::uint16_t from, int count) {
        std::string all;
        for (int i = 0; i < count; ++i)
            all += RawPeer::bytes_of(net_packet_make(NET_PACKET_MESSAGE, ann, from, text.data(), text.size()));
        return all;
    };
    // The first peer leaves as much unread as one connection may, then goes.
    const int bound = static_cast<int>(NET_UNREAD_SHARE / net_unread_charge(text.size()));
    RawPeer first = RawPeer::connect_to(static_cast<uint16_t>(port));
    const std::uint16_t early = create_on(first, "early");
    ASSERT_NE(early, 0);
    const std::int32_t slot = slot_of(early);
    ASSERT_TRUE(first.send_bytes(messages(early, bound)));
    ASSERT_TRUE(eventually([&] { return queued() == bound; }, 20000));
    first.close_now();
    ASSERT_TRUE(eventually([&] { return net_pop_left_player(host) == early; }));
    // The next connection takes the same slot number and is charged only for its own.
    RawPeer second = RawPeer::connect_to(static_cast<uint16_t>(port));
    const std::uint16_t late = create_on(second, "late");
    ASSERT_NE(late, 0);
    ASSERT_EQ(slot_of(late), slot) << "the case needs the slot number used again";
    ASSERT_TRUE(second.send_bytes(messages(late, 200)));
    EXPECT_TRUE(eventually([&] { return queued() == bound + 200; }, 20000)) << queued();
    EXPECT_EQ(net_pop_left_player(host), 0);
    honest_query_works(3);
    // What the first left still counts, in the total, until it is read.
    RtMutexGuard lock(&host->mutex);
    EXPECT_EQ(host->unread.total, static_cast<std::size_t>(bound + 200) * net_unread_charge(text.size()));
}

// The create notices a flood of creates causes are the flooder's: when the
// guest cannot take them as fast as they come, the flooder is closed for
// them with its line, never the guest. Either way the guest keeps its game
// and every player made departs.
TEST_F(Hostile, AFloodOfCreatesRunsOutOfIdsWithoutHarm) {
    PrivateTmpdir tmp("netgame_hostile_log_");
    RawPeer flood = RawPeer::connect_to(static_cast<uint16_t>(port));
    std::uint32_t answered = 0;
    std::thread reader([&] {
        NetPacket p;
        while (flood.read(&p, 3000))
            if (p.type == NET_PACKET_PLAYER_CREATED) ++answered;
    });
    const std::string one = RawPeer::bytes_of(net_create_request(NET_ID_REQUEST_QUEUED, false, "f"));
    std::string batch;
    for (int i = 0; i < 512; ++i) batch += one;
    // The host may close it before its last bytes are written, failing the send.
    for (int sent = 0; sent < 0xFEFF; sent += 512)
        if (!flood.send_bytes(batch)) break;
    reader.join();
    const std::string log = tmp.log();
    const bool closed = log.find(" closed, its messages to peer ") != std::string::npos;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), closed ? 1 : 0) << log;
    // Unless closed: every id from 101 to 0xFEFF but the three honest ones;
    // the rest of the creates got no answer.
    if (closed) {
        EXPECT_LE(answered, NET_LAST_PLAYER_ID - NET_FIRST_PLAYER_ID + 1 - 3);
    } else {
        EXPECT_EQ(answered, NET_LAST_PLAYER_ID - NET_FIRST_PLAYER_ID + 1 - 3);
        honest_query_works(2 + static_cast<int>(answered));
        EXPECT_EQ(net_player_create(guest, "late"), 0);
    }
    flood.close_now();
    EXPECT_TRUE(eventually([&] { return net_player_count(guest) == 2; }));
    honest_query_works(2);
    EXPECT_EQ(net_session_is_running(guest), 1);
    // Every one of them departed, none dropped.
    RtMutexGuard lock(&host->mutex);
    EXPECT_EQ(host->departures.count, static_cast<std::int32_t>(answered));
    std::printf("a flood of creates: %u answered%s\n", answered, closed ? ", the flooder closed for its notices" : "");
}

namespace {

// `count` numbered messages of 1,000 bytes from `from` to `to`, one stream.
std::string numbered_messages(std::uint16_t from, std::uint16_t to, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) {
        std::string text = std::to_string(i) + " ";
        text.resize(1000, 'f');
        all += RawPeer::bytes_of(net_packet_make(NET_PACKET_MESSAGE, to, from, text.data(), text.size()));
    }
    return all;
}

// The HELLO a peer sent (with `send`, or after its other bytes), answered;
// false when no answer came within the wait.
bool hello_answered(RawPeer& peer, std::uint16_t from, bool send = true) {
    if (send && !peer.send(net_packet_make(NET_PACKET_HELLO, 0, from))) return false;
    NetPacket p;
    while (peer.read(&p, 20000))
        if (p.type == NET_PACKET_HELLO) return true;
    return false;
}

}  // namespace

TEST_F(Hostile, ABurstToOnePlayerHoldsItsSenderUntilItsReaderTakesIt) {
    // 4 MB to one player whose peer reads nothing for its first 2 s: the
    // sender is over its share of what the reader takes, so the host reads
    // it no further and the sender's query behind the burst waits in its own
    // window; then the reader gets it all, in order, the query is answered,
    // and nobody is closed.
    PrivateTmpdir tmp("netgame_hostile_log_");
    // A small receive window, so the burst waits on the host.
    int fd = loopback_connect(static_cast<uint16_t>(port), 4096);
    ASSERT_GE(fd, 0);
    RawPeer reader(fd);
    RawPeer flood = RawPeer::connect_to(static_cast<uint16_t>(port));
    const std::uint16_t from = create_on(flood, "flood");
    const std::uint16_t to = create_on(reader, "reader");
    ASSERT_TRUE(from && to);
    constexpr int kMessages = 4000;
    const std::string hello = RawPeer::bytes_of(net_packet_make(NET_PACKET_HELLO, 0, from));
    std::thread sending([&] { EXPECT_TRUE(flood.send_bytes(numbered_messages(from, to, kMessages) + hello)); });
    platform_sleep_ms(2000);  // the reader's pause, within the bound
    int read = 0, bad = 0;
    NetPacket p;
    while (read < kMessages && reader.read(&p, 20000)) {
        if (p.type != NET_PACKET_MESSAGE) continue;
        if (std::atoi(reinterpret_cast<const char*>(p.payload)) != read) ++bad;
        ++read;
    }
    EXPECT_EQ(read, kMessages);
    EXPECT_EQ(bad, 0);
    sending.join();
    EXPECT_TRUE(hello_answered(flood, from, false));
    EXPECT_TRUE(hello_answered(reader, to));
    EXPECT_EQ(tmp.log(), "");
    honest_query_works(4);
}

// Bytes the system holds unsent for a peer wait outside the peer's turns, so
// the host bounds them on every connection it accepts (its own, a joiner's,
// a raw peer's), and only them: the whole send buffer stays the system's.
TEST_F(Hostile, EveryAcceptedPeerHoldsOnlyALittleUnsent) {
    RawPeer raw = RawPeer::connect_to(static_cast<uint16_t>(port));
    ASSERT_NE(create_on(raw, "raw"), 0);  // accepted and served
    const std::vector<int> limits = accepted_unsent_limits(static_cast<std::uint16_t>(port));
    ASSERT_EQ(limits.size(), 3u) << "the host's side of its own connection, the joiner's and the raw peer's";
    for (int limit : limits) EXPECT_EQ(limit, NET_PEER_UNSENT);
}

TEST_F(Hostile, APeerThatTakesNothingIsClosedOnceItsOldestByteWaitedTooLong) {
    // 6 MB to one player of a peer that takes nothing: well under its cap,
    // so only the wait of its oldest byte closes it, with one line, and
    // never sooner than that bound. Its sender is never held for it: the
    // sender's query is answered, and the sender goes on once it is closed.
    PrivateTmpdir tmp("netgame_hostile_log_");
    int fd = loopback_connect(static_cast<uint16_t>(port), 4096);
    ASSERT_GE(fd, 0);
    RawPeer mute(fd);
    RawPeer sender = RawPeer::connect_to(static_cast<uint16_t>(port));
    const std::uint16_t silent = create_on(mute, "mute");
    const std::uint16_t from = create_on(sender, "sender");
    ASSERT_TRUE(silent && from);
    auto departed = [&] {
        RtMutexGuard lock(&host->mutex);
        return host->departures.last && host->departures.last->id == silent;
    };
    const std::string hello = RawPeer::bytes_of(net_packet_make(NET_PACKET_HELLO, 0, from));
    // When the close is first seen, looked for from before the first byte
    // went: seen late on a slow machine, never early.
    const double start = platform_clock_ms();
    std::atomic<double> departed_at{0};
    std::thread watching([&] {
        if (eventually(departed)) departed_at = platform_clock_ms();
    });
    std::thread sending([&] { EXPECT_TRUE(sender.send_bytes(numbered_messages(from, silent, 6000) + hello)); });
    EXPECT_TRUE(hello_answered(sender, from, false));
    watching.join();
    if (departed_at == 0) {
        ADD_FAILURE() << "the peer that takes nothing was not closed";
        mute.close_now();  // lets the sender go
    }
    EXPECT_GE(departed_at - start, NET_PEER_BEHIND_MS) << "closed before its bound";
    sending.join();
    EXPECT_TRUE(mute.ended_by_other_side());
    const std::string log = tmp.log();
    const std::string line = " closed, its output waited unread for more than 5 s, under 64 KiB taken in 5 s\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    EXPECT_TRUE(hello_answered(sender, from));
    honest_query_works(3);
}

TEST_F(Hostile, MessagesToARemovedPlayerOfTheHostCostNothing) {
    // What waited for it goes when it is removed, and later ones are not
    // queued: neither keeps costing its sender's share.
    const std::uint16_t gone = net_player_create(host, "gone");
    ASSERT_NE(gone, 0);
    RawPeer peer = RawPeer::connect_to(static_cast<uint16_t>(port));
    const std::uint16_t from = create_on(peer, "peer");
    ASSERT_NE(from, 0);
    auto unread = [&] {
        RtMutexGuard lock(&host->mutex);
        return host->unread.total;
    };
    auto answered = [&] {
        NetPacket p;
        if (!peer.send(net_packet_make(NET_PACKET_HELLO, 0, from))) return false;
        while (peer.read(&p))
            if (p.type == NET_PACKET_HELLO) return true;
        return false;
    };
    const std::string text(1000, 'g');
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += RawPeer::bytes_of(net_packet_make(NET_PACKET_MESSAGE, gone, from, text.data(), text.size()));
    ASSERT_TRUE(peer.send_bytes(ten));
    ASSERT_TRUE(answered());
    EXPECT_EQ(unread(), 10 * net_unread_charge(text.size()));
    net_player_remove(host, gone);
    ASSERT_TRUE(eventually([&] { return net_pop_left_player(host) == gone; }));
    EXPECT_EQ(unread(), 0u);
    ASSERT_TRUE(peer.send_bytes(ten));
    ASSERT_TRUE(answered());
    EXPECT_EQ(unread(), 0u);
    honest_query_works(3);
}

// What one packet makes a process do, over one table: the host's answers and
// relays for a game of two peers, the hidden query players beside them, the
// spoofs a hostile peer can try, the client side's ids and answers, and the
// departures of a closed connection.
#include "net/netgame_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands single packets to net_dispatch and checks the list of actions it returns; the tests open
// no connection, which here is just a number. The fixture builds a hosting session whose table is
// filled by real create requests, so ids follow from their order: 101 ann, 102 bob, 103 and 104
// the hidden query players. run() gives one packet to the dispatch on behalf of a source, and
// changes to the table last until the session is torn down. A case passes when its actions match
// its Expect rows in number and order.
constexpr std::int32_t kAnnConn = 7;  // ann (101) and a query player (103)
constexpr std::int32_t kBobConn = 8;  // bob (102) and a query player (104)
constexpr std::int32_t kStranger = 9;

// One expected action. Fields that do not apply to a kind are filled with -1, 0 or an empty text
// and are not compared, except that an answer's id must be 0.
struct Expect {
    NetActionKind kind;
    std::int32_t connection;  // sends
    std::uint16_t id;         // departed, deliver, assign; for sends the packet's `to`
    std::uint8_t type;        // sends and answers
    std::string payload;      // sends and answers
};

struct Case {
    const char* what;
    NetPacket packet;
    std::int32_t source;
    bool accepting;
    std::vector<Expect> expect;
};

// A two-byte little-endian payload. The braces build the string from characters, so a zero high
// byte is kept: u16(101) has length 2, and comparing by length sees both bytes.
std::string u16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

NetPacket msg(std::uint16_t to, std::uint16_t from, const char* text) {
    // The length leaves out the terminator, so `hi` travels as 2 bytes.
    return net_packet_make(NET_PACKET_MESSAGE, to, from, text, std::char_traits<char>::length(text));
}

class Dispatch : public ::testing::Test {
protected:
    // The order of these creates fixes the ids 101 to 104 that the tests write as plain numbers;
    // another create before or between them would shift those ids.
    void SetUp() override {
        s = net_session_create();
        s->listen_slot = 1;  // hosting; dispatch only looks whether it is set
        create(kAnnConn, false, "ann");
        create(kBobConn, false, "bob");
        create(kAnnConn, true, "query");
        create(kBobConn, true, "query");
        // Player 555 is put in the local list alone, not in the table of connected players.
        // Messages addressed to it are delivered locally, but broadcasts and counts pass it by.
        // The session frees it at shutdown.
        auto* local = new NetPlayer;
        local->id = 555;  // a player of the host process itself
        net_list_append(s->local_players, local);
    }
    void TearDown() override {
        // The slot number was made up, so it goes back to the unset value before the shutdown.
        s->listen_slot = -1;
        net_session_shutdown(&s);
    }
    void create(std::int32_t conn, bool hidden, const char* name) {
        // The answer is dropped; a create that failed would show up in the tests as a wrong or
        // missing id.
        run(net_create_request(NET_ID_REQUEST_QUEUED, hidden, name), conn, true);
    }
    std::vector<NetAction> run(const NetPacket& p, std::int32_t source, bool accepting) {
        std::vector<NetAction> out;
        // The state is built anew from the session for each packet, yet works on the session's own
        // table, so a player created or removed by one run() is seen by the next.
        NetDispatchState st = net_dispatch_state(s);
        // Takes the place of the session's value, so a case can refuse newcomers.
        st.accepting = accepting;
        net_dispatch(st, p, source, out);
        return out;
    }
    NetSession* s = nullptr;
};

}  // namespace

TEST_F(Dispatch, HostAndClientRulesOverOneTable) {
    // A payload of the full 1024 bytes, which a relay has to pass on uncut.
    const std::string big(1024, 'z');
    // The broadcast from 101 shows the rules together: 101 is the sender, 103 and 104 are hidden,
    // and 555 is not in the table, so one copy goes out, readdressed to 102. Ids by position count
    // visible players from 0, so 0 gives 101, 1 gives 102 and 5 gives 0 for nobody. A hidden
    // player can still be looked up by name.
    const Case cases[] = {
        {"create answers on its own connection", net_create_request(NET_ID_REQUEST_QUEUED, false, "cy"), kStranger, true,
         {{NetActionKind::send, kStranger, 105, NET_PACKET_PLAYER_CREATED, ""}}},
        {"create while not accepting", net_create_request(NET_ID_REQUEST_QUEUED, false, "cy"), kStranger, false, {}},
        {"create of 7 bytes", net_packet_make(NET_PACKET_CREATE_PLAYER, 0, 0, "1234567", 7), kStranger, true, {}},
        {"broadcast skips sender and hidden", msg(0xFFFF, 101, "hi"), kAnnConn, true,
         {{NetActionKind::send, kBobConn, 102, NET_PACKET_MESSAGE, "hi"}}},
        {"direct message", msg(101, 102, big.c_str()), kBobConn, true,
         {{NetActionKind::send, kAnnConn, 101, NET_PACKET_MESSAGE, big}}},
        {"message to 0 is dropped", msg(0, 101, "hi"), kAnnConn, true, {}},
        {"message to nobody", msg(999, 101, "hi"), kAnnConn, true, {}},
        {"message for a host player stays local", msg(555, 101, "yo"), kAnnConn, true,
         {{NetActionKind::deliver, -1, 555, NET_PACKET_MESSAGE, "yo"}}},
        {"count: hidden players left out", net_packet_make(NET_PACKET_PLAYER_COUNT, 0, 103), kAnnConn, true,
         {{NetActionKind::send, kAnnConn, 103, NET_PACKET_PLAYER_COUNT, u16(2)}}},
        {"id at 0", net_packet_make_u16(NET_PACKET_PLAYER_ID, 0, 104, 0), kBobConn, true,
         {{NetActionKind::send, kBobConn, 104, NET_PACKET_PLAYER_ID, u16(101)}}},
        {"id at 1", net_packet_make_u16(NET_PACKET_PLAYER_ID, 0, 104, 1), kBobConn, true,
         {{NetActionKind::send, kBobConn, 104, NET_PACKET_PLAYER_ID, u16(102)}}},
        {"id at 5", net_packet_make_u16(NET_PACKET_PLAYER_ID, 0, 104, 5), kBobConn, true,
         {{NetActionKind::send, kBobConn, 104, NET_PACKET_PLAYER_ID, u16(0)}}},
        {"id query of 1 byte", net_packet_make(NET_PACKET_PLAYER_ID, 0, 104, "\x01", 1), kBobConn, true, {}},
        {"name", net_packet_make_u16(NET_PACKET_PLAYER_NAME, 0, 103, 102), kAnnConn, true,
         {{NetActionKind::send, kAnnConn, 103, NET_PACKET_PLAYER_NAME, "bob"}}},
        {"name of a query player", net_packet_make_u16(NET_PACKET_PLAYER_NAME, 0, 103, 104), kAnnConn, true,
         {{NetActionKind::send, kAnnConn, 103, NET_PACKET_PLAYER_NAME, "query"}}},
        {"name of nobody", net_packet_make_u16(NET_PACKET_PLAYER_NAME, 0, 103, 999), kAnnConn, true,
         {{NetActionKind::send, kAnnConn, 103, NET_PACKET_PLAYER_NAME, "NO_DATA"}}},
        {"hello", net_packet_make(NET_PACKET_HELLO, 0, 104), kBobConn, true,
         {{NetActionKind::send, kBobConn, 104, NET_PACKET_HELLO, u16(1)}}},
        {"query from an unknown id", net_packet_make(NET_PACKET_HELLO, 0, 999), kBobConn, true, {}},
        {"unknown type", net_packet_make(0x42, 0, 101), kAnnConn, true, {}},
        {"remove own player", net_packet_make(NET_PACKET_REMOVE_PLAYER, 0, 102), kBobConn, true,
         {{NetActionKind::departed, -1, 102, 0, ""}}},
        // Spoofs: a peer speaking for players of another connection.
        {"spoofed remove", net_packet_make(NET_PACKET_REMOVE_PLAYER, 0, 102), kAnnConn, true, {}},
        {"spoofed message", msg(101, 102, "fake"), kAnnConn, true, {}},
        {"spoofed message to a host player", msg(555, 102, "fake"), kAnnConn, true, {}},
        {"spoofed query", net_packet_make(NET_PACKET_PLAYER_COUNT, 0, 104), kAnnConn, true, {}},
        {"id handed out by a peer", net_packet_make(NET_PACKET_PLAYER_CREATED, 101, 0), kAnnConn, true, {}},
        {"answer injected by a peer", net_packet_make_u16(NET_PACKET_PLAYER_COUNT, 103, 0, 9), kAnnConn, true, {}},
        // The client connection: what the host's serving side sent back.
        {"id from the host", net_packet_make(NET_PACKET_PLAYER_CREATED, 106, 0), NET_SOURCE_CLIENT, true,
         {{NetActionKind::assign, -1, 106, 0, ""}}},
        {"answer from the host", net_packet_make_u16(NET_PACKET_PLAYER_ID, 103, 0, 7), NET_SOURCE_CLIENT, true,
         {{NetActionKind::answer, -1, 0, NET_PACKET_PLAYER_ID, u16(7)}}},
        {"answer-like packet not from the host", net_packet_make_u16(NET_PACKET_PLAYER_ID, 103, 5, 7), NET_SOURCE_CLIENT,
         true, {}},
        {"relayed copy for a local player", msg(555, 101, "c"), NET_SOURCE_CLIENT, true,
         {{NetActionKind::deliver, -1, 555, NET_PACKET_MESSAGE, "c"}}},
        {"copy for no local player is not relayed again", msg(101, 102, "c"), NET_SOURCE_CLIENT, true, {}},
    };
    for (const Case& c : cases) {
        // Creates and removals alter the table, so without this a later case would see other ids
        // or miss bob. The test framework's own SetUp and TearDown enclose the loop, which keeps
        // the calls paired.
        TearDown();  // each case on a fresh table
        SetUp();
        std::vector<NetAction> got = run(c.packet, c.source, c.accepting);
        // Ends the whole test on a wrong count, as the loop below indexes both lists together.
        ASSERT_EQ(got.size(), c.expect.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Expect& e = c.expect[i];
            const NetAction& a = got[i];
            EXPECT_EQ(a.kind, e.kind) << c.what;
            if (e.kind == NetActionKind::send) {
                EXPECT_EQ(a.connection, e.connection) << c.what;
                EXPECT_EQ(a.packet.to, e.id) << c.what;
                // The host's own replies carry sender 0, and the client side accepts an answer
                // from 0 but drops the one from 5. A relayed message keeps its sender instead,
                // which the next test checks.
                if (e.type != NET_PACKET_MESSAGE) {
                    EXPECT_EQ(a.packet.from, 0) << c.what;
                }
            } else {
                EXPECT_EQ(a.id, e.id) << c.what;
            }
            // Departures and assignments are judged by their id alone.
            if (e.kind == NetActionKind::send || e.kind == NetActionKind::answer || e.kind == NetActionKind::deliver) {
                // The type of a delivered packet is not compared.
                if (e.kind != NetActionKind::deliver) {
                    EXPECT_EQ(a.packet.type, e.type) << c.what;
                }
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.packet.payload), a.packet.length), e.payload)
                    << c.what;
            }
        }
    }
}

TEST_F(Dispatch, RelayedMessagesKeepTheSenderAndTheRemovedPlayerIsGone) {
    std::vector<NetAction> got = run(msg(101, 102, "x"), kBobConn, true);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].packet.from, 102);
    // Bob leaves through his own connection; the same request from ann's would be dropped as a
    // spoof.
    run(net_packet_make(NET_PACKET_REMOVE_PLAYER, 0, 102), kBobConn, true);
    // Once removed, 102 no longer belongs to the connection, so its message is dropped though the
    // receiver still exists.
    EXPECT_TRUE(run(msg(101, 102, "x"), kBobConn, true).empty());
    got = run(net_packet_make_u16(NET_PACKET_PLAYER_NAME, 0, 103, 102), kAnnConn, true);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].packet.payload), "NO_DATA");
}

TEST_F(Dispatch, ABroadcastReachesTheHostsOwnPlayersAtOnce) {
    // A player of the host process comes by way of the host's own
    // connection, so it is both in the table and local.
    constexpr std::int32_t kOwnConn = 10;
    // Takes the next id, 105, and puts the player in the table under the host's own connection.
    create(kOwnConn, false, "own");  // 105
    // A second record with the same id for the local list. The one made by the create belongs to
    // the table, and the shutdown frees both.
    auto* own = new NetPlayer;
    own->id = 105;
    net_list_append(s->local_players, own);
    const std::vector<NetAction> got = run(msg(0xFFFF, 101, "hi"), kAnnConn, true);
    // One send to bob and one local delivery: the player in both places gets no send on kOwnConn,
    // so it does not receive the message twice.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, NetActionKind::send);
    EXPECT_EQ(got[0].connection, kBobConn);
    EXPECT_EQ(got[0].packet.to, 102);
    EXPECT_EQ(got[1].kind, NetActionKind::deliver);
    EXPECT_EQ(got[1].id, 105);
    // The delivered copy is addressed to the player itself, no longer to 0xFFFF.
    EXPECT_EQ(got[1].packet.to, 105);
    EXPECT_EQ(got[1].packet.from, 101);
    // Its own broadcast does not come back to it.
    for (const NetAction& a : run(msg(0xFFFF, 105, "me"), kOwnConn, true)) EXPECT_NE(a.id, 105);
}

TEST_F(Dispatch, AClosedConnectionTakesEveryPlayerInCreationOrder) {
    // Gives bob's connection a third player, created after the hidden one, so that the order can
    // be told.
    create(kBobConn, false, "bo2");  // 105
    std::vector<NetAction> got;
    NetDispatchState st = net_dispatch_state(s);
    net_dispatch_connection_closed(st, kBobConn, got);
    std::vector<std::uint16_t> ids;
    for (const NetAction& a : got) {
        EXPECT_EQ(a.kind, NetActionKind::departed);
        ids.push_back(a.id);
    }
    // The hidden player 104 is reported too, in its place between the visible ones.
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{102, 104, 105}));
    // What remains is 101 and 103 of ann's connection; 555 was not in this list.
    EXPECT_EQ(s->all_players.count, 2);
    // The slot a later peer reuses finds nobody of the old one.
    EXPECT_TRUE(run(msg(0xFFFF, 102, "ghost"), kBobConn, true).empty());
}

TEST_F(Dispatch, IdsAreTheNextFreeOnesAndRunOutWithoutAnAnswer) {
    // Starts at the top of the range so that the next id but one has to wrap.
    s->next_player_id = NET_LAST_PLAYER_ID;
    NetDispatchState st = net_dispatch_state(s);
    EXPECT_EQ(net_take_free_id(st), NET_LAST_PLAYER_ID);
    EXPECT_EQ(net_take_free_id(st), 105);  // wraps past the taken 101..104
    // Every id taken: a create gets no answer.
    NetPlayer dummy;
    // Fills the free entries and leaves the four real players. The two ids taken above are still
    // free entries, as taking an id does not register a player. The counter is 32 bits wide, so it
    // can pass the last id even if that were the largest 16-bit value.
    for (std::uint32_t id = NET_FIRST_PLAYER_ID; id <= NET_LAST_PLAYER_ID; ++id)
        if (!s->player_by_id[id]) s->player_by_id[id] = &dummy;
    // 0 means that no id is free; the search must end after going round once.
    EXPECT_EQ(net_take_free_id(st), 0);
    EXPECT_TRUE(run(net_create_request(NET_ID_REQUEST_QUEUED, false, "late"), kStranger, true).empty());
    for (std::uint32_t id = NET_FIRST_PLAYER_ID; id <= NET_LAST_PLAYER_ID; ++id)
        if (s->player_by_id[id] == &dummy) s->player_by_id[id] = nullptr;
}

// The unread-bytes rules as a table: accounts in a given state, one more
// message, and who pays. Then the book-keeping: charges come back when read,
// a closed peer's residue counts until read, a refused player is let in
// again once read down. A player the program leaves unread, as a table and
// over seeded programs.
#include "net/netgame_unread.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "net/net_session.h"

namespace {

constexpr std::size_t kMiB = 1u << 20;

struct Held {
    std::uint64_t key;
    std::size_t bytes;
    bool closed;
};

struct Case {
    const char* what;
    std::vector<Held> accounts;
    std::uint64_t source;
    std::size_t bytes;
    bool from_peer;
    NetAdmit what_then;
    std::uint64_t pays;
};

NetUnread table_of(const std::vector<Held>& held) {
    NetUnread u;
    for (const Held& h : held) {
        u.accounts[h.key] = {h.bytes, h.closed};
        u.total += h.bytes;
    }
    return u;
}

}  // namespace

TEST(NetgameUnread, WhoPaysForTheBound) {
    const std::uint64_t a = net_unread_peer_key(1), b = net_unread_peer_key(2), c = net_unread_peer_key(3);
    const std::uint64_t p = net_unread_player_key(101), q = net_unread_player_key(102);
    const std::size_t share = NET_UNREAD_SHARE, resume = NET_UNREAD_RESUME_TOTAL;
    const Case cases[] = {
        {"room: taken", {{a, 1 * kMiB, false}}, a, 1000, true, NetAdmit::take, 0},
        {"a new sender with room", {}, b, 1000, true, NetAdmit::take, 0},
        {"exactly its share", {{a, share - 1000, false}}, a, 1000, true, NetAdmit::take, 0},
        {"past its share: the peer pays", {{a, share - 999, false}}, a, 1000, true, NetAdmit::refuse, a},
        {"past its share: the player pays", {{p, share - 999, false}}, p, 1000, false, NetAdmit::refuse, p},
        {"exactly the total", {{a, 16 * kMiB, false}, {b, 15 * kMiB, false}, {c, 33 * kMiB - 1000, true}}, b, 1000,
         true, NetAdmit::take, 0},
        // Full, on the host: a peer waits, whoever holds what.
        {"full: the peer waits, the biggest other is not closed",
         {{a, 15 * kMiB, false}, {b, 1 * kMiB, false}, {c, 48 * kMiB, true}}, b, 1000, true, NetAdmit::wait, 0},
        {"full: the peer holding the most waits too",
         {{a, 1 * kMiB, false}, {b, 15 * kMiB, false}, {c, 48 * kMiB, true}}, b, 1000, true, NetAdmit::wait, 0},
        {"full of closed peers' residue: an honest peer waits",
         {{b, 1000, false}, {c, 64 * kMiB - 1000, true}}, b, 1000, true, NetAdmit::wait, 0},
        {"a closed peer takes nothing more, silently", {{a, 1000, true}}, a, 1000, true, NetAdmit::refuse, 0},
        // Full, on a joiner (or the host's own players): the sender is refused.
        {"full: the player is refused, the biggest other keeps its messages",
         {{p, 10 * kMiB, false}, {q, 54 * kMiB, false}}, p, 1000, false, NetAdmit::refuse, p},
        {"full: a lone sender pays", {{p, 64 * kMiB, false}}, p, 1000, false, NetAdmit::refuse, p},
        // A refused player, until the program has read it down.
        {"refused while over half its share", {{p, share / 2 + 16, true}}, p, 10, false, NetAdmit::refuse, 0},
        {"refused while the total is over the resume mark", {{p, 0, true}, {q, resume + 16, false}}, p, 10, false,
         NetAdmit::refuse, 0},
        {"read down: taken again", {{p, share / 2, true}, {q, resume - share / 2, false}}, p, 1000, false,
         NetAdmit::take, 0},
        {"read down but the message does not fit: refused again", {{p, share / 2, true}, {q, 40 * kMiB, false}}, p,
         8 * kMiB + 1, false, NetAdmit::refuse, p},
    };
    for (const Case& k : cases) {
        const NetUnread u = table_of(k.accounts);
        const NetAdmitVerdict v = net_unread_admit(u, k.source, k.bytes, k.from_peer);
        EXPECT_EQ(v.what, k.what_then) << k.what;
        EXPECT_EQ(v.pays, k.pays) << k.what;
    }
}

TEST(NetgameUnread, NobodyPaysForWhatOthersHold) {
    // Whatever the others hold, a sender within its share is never closed or
    // refused for good: on the host it waits, on a joiner it is refused
    // while the total is full and only its own message goes.
    for (std::size_t sender : {std::size_t{0}, 1000 * std::size_t{1}, 5 * kMiB, NET_UNREAD_SHARE - 2000}) {
        for (std::size_t others : {NET_UNREAD_TOTAL - sender, NET_UNREAD_TOTAL - sender - 500}) {
            NetUnread u = table_of({{net_unread_peer_key(1), sender, false}, {net_unread_peer_key(2), others, false}});
            const NetAdmitVerdict v = net_unread_admit(u, net_unread_peer_key(1), 1000, true);
            EXPECT_EQ(v.pays, 0u) << sender << " " << others;
            EXPECT_EQ(v.what, NetAdmit::wait) << sender << " " << others;
        }
    }
}

TEST(NetgameUnread, ChargesFollowTheAllocatorAndComeBackWhenRead) {
    // A node with its payload and NUL, plus the allocator's word, in 16-byte steps.
    for (std::size_t length : {0, 1, 7, 100, 1000, 1024}) {
        const std::size_t charge = net_unread_charge(length);
        EXPECT_EQ(charge % 16, 0u) << length;
        EXPECT_GE(charge, sizeof(NetPacketNode) + length + 1 + sizeof(void*)) << length;
        EXPECT_LT(charge, sizeof(NetPacketNode) + length + 1 + sizeof(void*) + 16) << length;
    }
    EXPECT_LT(net_unread_charge(1), 64u);
    EXPECT_LE(net_unread_charge(1024), 1088u);

    NetUnread u;
    const std::uint64_t peer = net_unread_peer_key(7), player = net_unread_player_key(300);
    net_unread_add(u, peer, 500);
    net_unread_add(u, player, 200);
    EXPECT_EQ(u.total, 700u);
    // A closed peer's residue still counts until read; then its account goes.
    EXPECT_TRUE(net_unread_close(u, peer));
    EXPECT_FALSE(net_unread_close(u, peer));
    EXPECT_EQ(u.total, 700u);
    net_unread_remove(u, peer, 0, 500);
    EXPECT_EQ(u.accounts.count(peer), 0u);
    // A refused player's account outlives its last message, and the next
    // message let in opens it again.
    EXPECT_TRUE(net_unread_close(u, player));
    net_unread_remove(u, player, 0, 200);
    EXPECT_EQ(u.total, 0u);
    ASSERT_EQ(u.accounts.count(player), 1u);
    EXPECT_TRUE(u.accounts[player].closed);
    ASSERT_EQ(net_unread_admit(u, player, 100, false).what, NetAdmit::take);
    net_unread_add(u, player, 100);
    EXPECT_FALSE(u.accounts[player].closed);
    net_unread_remove(u, player, 0, 100);
    // So does one refused before anything of it was queued; a peer with
    // nothing unread leaves no account behind.
    EXPECT_TRUE(net_unread_close(u, net_unread_player_key(301)));
    EXPECT_EQ(u.accounts.count(net_unread_player_key(301)), 1u);
    EXPECT_TRUE(net_unread_close(u, net_unread_peer_key(8)));
    EXPECT_EQ(u.accounts.count(net_unread_peer_key(8)), 0u);
    // Reading more than was charged never wraps the total.
    net_unread_add(u, peer, 10);
    net_unread_remove(u, peer, 0, 50);
    EXPECT_EQ(u.total, 0u);
}

TEST(NetgameUnread, PeerAndPlayerKeysNeverMeet) {
    EXPECT_FALSE(net_unread_is_peer_key(net_unread_player_key(0xFFFF)));
    EXPECT_TRUE(net_unread_is_peer_key(net_unread_peer_key(0)));
    EXPECT_NE(net_unread_peer_key(0), net_unread_player_key(0xFFFF));
}

namespace {

struct CopyCase {
    const char* what;
    NetUnreadRecipient held;
    std::uint64_t asks;  // the program's asks so far
    std::size_t bytes;
    bool taken;
    bool newly;
};

}  // namespace

TEST(NetgameUnread, APlayerLeftUnreadWhileOthersAreReadLosesOnlyItsCopies) {
    const std::size_t share = NET_UNREAD_PLAYER_SHARE, half = share / 2;
    auto past = [&](std::size_t bytes, std::uint64_t half_at, std::uint64_t own_ask, bool refused = false) {
        NetUnreadRecipient r;
        r.bytes = bytes;
        r.refused = refused;
        r.past_half = bytes > half;
        r.half_at = half_at;
        r.own_ask = own_ask;
        return r;
    };
    const CopyCase cases[] = {
        {"room", past(1000, 0, 0), 5, 1000, true, false},
        {"exactly its share", past(share - 1000, 10, 0), 50, 1000, true, false},
        {"past its share, others asked for since, not it: refused", past(share - 999, 10, 3), 50, 1000, false, true},
        {"past its share, nobody asked for since: a stall, taken", past(share - 999, 10, 3), 10, 1000, true, false},
        {"past its share, asked for itself since: taken", past(share - 999, 10, 11), 50, 1000, true, false},
        {"refused, still over half: refused silently", past(half + 16, 10, 3, true), 50, 16, false, false},
        {"refused, read down to half: taken again", past(half, 10, 3, true), 50, 1000, true, false},
    };
    for (const CopyCase& k : cases) {
        NetUnread u;
        u.asks = k.asks;
        u.recipients[101] = k.held;
        bool newly = !k.newly;
        EXPECT_EQ(net_unread_admit_copy(u, 101, k.bytes, &newly), k.taken) << k.what;
        EXPECT_EQ(newly, k.newly) << k.what;
    }
}

TEST(NetgameUnread, SeededProgramsLoseCopiesOnlyForThePlayersTheyLeaveUnread) {
    // Programs with up to four players, each read every frame, now and then,
    // or never, some stalling for a while; copies of random sizes come for
    // random players, in some frames for none: traffic comes late. Checked
    // each frame: a player read every frame is never refused, a stalled
    // program refuses nobody, a refused player was not asked for since it
    // passed half its share while another was, and a player holds more than
    // its share only while the program asks for nobody, or for it.
    int refusals = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const int players = std::uniform_int_distribution<int>(1, 4)(rng);
        std::vector<int> policy(static_cast<std::size_t>(players));  // 0 every frame, 1 now and then, 2 never
        for (int& p : policy) p = static_cast<int>(rng() % 3);
        const int stall_from = static_cast<int>(rng() % 400), stall_for = static_cast<int>(rng() % 400);
        NetUnread u;
        std::vector<std::vector<std::size_t>> queues(static_cast<std::size_t>(players));
        // Since the player passed half its share: the program asked for it;
        // it asked for another.
        std::vector<bool> asked_since_half(static_cast<std::size_t>(players), false);
        std::vector<bool> others_asked_since_half(static_cast<std::size_t>(players), false);
        // Frames whose copies go only to players the program never reads.
        const int late = static_cast<int>(rng() % 3) * 400;
        for (int frame = 0; frame < 800; ++frame) {
            const bool stalled = frame >= stall_from && frame < stall_from + stall_for;
            const int copies = std::uniform_int_distribution<int>(0, 60)(rng);
            for (int c = 0; c < copies; ++c) {
                const auto to = static_cast<std::uint16_t>(rng() % static_cast<unsigned>(players));
                if (frame < late && policy[to] != 2) continue;
                const std::size_t bytes = net_unread_charge(std::uniform_int_distribution<std::size_t>(0, 1024)(rng));
                bool newly = false;
                const bool was_past_half = u.recipients.count(to) && u.recipients[to].past_half;
                if (!net_unread_admit_copy(u, to, bytes, &newly)) {
                    SCOPED_TRACE(seed);
                    ASSERT_NE(policy[to], 0) << "a player read every frame was refused";
                    if (newly) {
                        ++refusals;
                        ASSERT_TRUE(was_past_half);
                        ASSERT_FALSE(asked_since_half[to]);
                        ASSERT_TRUE(others_asked_since_half[to]) << "refused while nobody was asked for";
                        net_unread_refuse_copies(u, to);
                    }
                    continue;
                }
                net_unread_add(u, net_unread_player_key(500), bytes);
                net_unread_add_copy(u, to, bytes);
                if (!was_past_half && u.recipients[to].past_half) asked_since_half[to] = others_asked_since_half[to] = false;
                queues[to].push_back(bytes);
                // Past its share only while the program reads nobody, or reads it.
                const NetUnreadRecipient& r = u.recipients[to];
                if (r.bytes > NET_UNREAD_PLAYER_SHARE) {
                    ASSERT_TRUE(!others_asked_since_half[to] || asked_since_half[to]) << seed;
                }
            }
            if (stalled) continue;
            for (int p = 0; p < players; ++p) {
                const bool reads = policy[static_cast<std::size_t>(p)] == 0 ||
                                   (policy[static_cast<std::size_t>(p)] == 1 && rng() % 50 == 0);
                if (!reads) continue;
                // Asked for, found or not.
                net_unread_asked(u, static_cast<std::uint16_t>(p));
                for (int q = 0; q < players; ++q)
                    (q == p ? asked_since_half : others_asked_since_half)[static_cast<std::size_t>(q)] = true;
                for (std::size_t bytes : queues[static_cast<std::size_t>(p)])
                    net_unread_remove(u, net_unread_player_key(500), static_cast<std::uint16_t>(p), bytes);
                queues[static_cast<std::size_t>(p)].clear();
            }
        }
    }
    EXPECT_GT(refusals, 50);
}

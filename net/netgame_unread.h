// The bound on the network game's unread messages, in bytes: what a queued
// message costs, the accounts it is charged to (its sender's: on the host the
// peer connection it came on, on a joiner the player who sent it; and its
// recipient's) and who pays when a player is left unread, a sender passes its
// share or the session its total. Pure rules over one table, so they are
// tested without sockets or threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "net/netgame_limits.h"

// All unread messages of a session together, whatever the number of peers.
inline constexpr std::size_t NET_UNREAD_TOTAL = 64u << 20;
// What one sender may leave unread: a quarter of the total, so it takes
// four of the largest senders to fill it, and room enough for a 9 s level
// load of 1,250 messages a second of the longest text.
inline constexpr std::size_t NET_UNREAD_SHARE = 16u << 20;
// A refused player's messages arrive again once the program has read it
// down to half its share and the session's total down to this much.
inline constexpr std::size_t NET_UNREAD_RESUME_TOTAL = NET_UNREAD_TOTAL / 4 * 3;

static_assert(NET_UNREAD_PLAYER_SHARE == NET_UNREAD_SHARE / 4);

struct NetUnreadAccount {
    std::size_t bytes = 0;
    // A peer that left or was dropped: still charged for what it left
    // unread, given nothing more. A player whose messages are refused, until
    // the program has read it down.
    bool closed = false;
};

// A local player's copies not yet read, charged to it as well as to their
// sender, and whether the program reads it.
struct NetUnreadRecipient {
    std::size_t bytes = 0;
    // Its copies are refused until the program has read it down.
    bool refused = false;
    // The program's asks (NetUnread::asks) when its bytes passed half its
    // share, and at the program's last ask for it.
    bool past_half = false;
    std::uint64_t half_at = 0;
    std::uint64_t own_ask = 0;
};

struct NetUnread {
    std::unordered_map<std::uint64_t, NetUnreadAccount> accounts;
    std::unordered_map<std::uint16_t, NetUnreadRecipient> recipients;
    // What the queues hold, each message counted once.
    std::size_t total = 0;
    // The program's asks for a local player's messages, whether one was
    // there or not: a program that reads its other players every frame asks
    // every frame, however late their traffic is.
    std::uint64_t asks = 0;
};

// What one queued message of `payload_length` bytes costs: its node with
// the payload and the allocator's word, in the allocator's 16-byte steps.
std::size_t net_unread_charge(std::size_t payload_length);
// Account keys: a sending player's id (joiner), or a peer connection's
// serial, which no later connection takes (host).
std::uint64_t net_unread_player_key(std::uint16_t id);
std::uint64_t net_unread_peer_key(std::uint64_t serial);
bool net_unread_is_peer_key(std::uint64_t key);

enum class NetAdmit {
    take,    // queue it
    wait,    // no room: the peer is read no further until the program reads
    refuse,  // the message is not queued
};

struct NetAdmitVerdict {
    NetAdmit what = NetAdmit::take;
    // The account to close; 0 when nobody pays.
    std::uint64_t pays = 0;
};

// Whether `bytes` more charged to `source` fit. One rule per question:
// a sender past its share pays alone (a peer, `from_peer`, is closed; a
// player is refused until the program has read it down to half its share
// and the total to NET_UNREAD_RESUME_TOTAL); a full total makes a peer's
// message wait, as its sender's window holds the rest, and a player's be
// refused the same way, as a player's connection cannot wait. Nobody is
// ever closed for what others hold, so one close never leads to the next.
NetAdmitVerdict net_unread_admit(const NetUnread& unread, std::uint64_t source, std::size_t bytes, bool from_peer);
// Whether a copy of `bytes` for local player `to` is queued: refused when the
// player would pass NET_UNREAD_PLAYER_SHARE and, since it passed half of it,
// the program asked for others' messages but not for its; then refused until
// read down to half. A program that asks for none of its players is stalled,
// not choosing: its copies are left to the senders' rules, which make peers
// wait. `*newly` is set when this refusal began an episode, for its one log
// line.
bool net_unread_admit_copy(const NetUnread& unread, std::uint16_t to, std::size_t bytes, bool* newly);
// Marks a local player's copies refused (made when new); may throw std::bad_alloc.
void net_unread_refuse_copies(NetUnread& unread, std::uint16_t to);
// Charges an account (made when new); may throw std::bad_alloc before any change.
void net_unread_add(NetUnread& unread, std::uint64_t source, std::size_t bytes);
// Charges a local player for a copy queued for it; may throw std::bad_alloc
// before any change.
void net_unread_add_copy(NetUnread& unread, std::uint16_t to, std::size_t bytes);
// The program asked for local player `to`'s messages.
void net_unread_asked(NetUnread& unread, std::uint16_t to);
// Gives back what a message for `to` cost, read by the program or dropped; an
// empty account goes unless it is a refused one, which stays until the
// program has read it down.
void net_unread_remove(NetUnread& unread, std::uint64_t source, std::uint16_t to, std::size_t bytes);
// Closes an account; true when it was open (a closed peer's empty account
// goes at once). A player's, refused, opens again once read down.
bool net_unread_close(NetUnread& unread, std::uint64_t source);

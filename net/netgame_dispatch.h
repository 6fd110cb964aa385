// What one received packet makes a process do, as a function of the session
// state, the packet and the connection it came on: the host's serving side
// (creates, removes, queries, relaying) with its source checks, delivery to
// local players and the client side's ids and answers. The function changes
// only the host's table; everything else comes back as actions the worker
// applies, so the rules are tested without sockets or threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/net_session.h"

// The source of a packet read from this process's own client connection.
inline constexpr std::int32_t NET_SOURCE_CLIENT = -100;

enum class NetActionKind {
    send,      // packet on `connection` (a peer's slot)
    departed,  // player `id` left the game (host only)
    deliver,   // packet into the queue of local player `id`
    answer,    // packet for the waiting command
    assign,    // the first local record waiting for an id takes `id`
};

struct NetAction {
    NetActionKind kind = NetActionKind::send;
    std::int32_t connection = -1;
    std::uint16_t id = 0;
    NetPacket packet;
};

struct NetDispatchState {
    bool hosting = false;
    bool accepting = true;
    NetList<NetPlayer>* all_players = nullptr;
    std::vector<NetPlayer*>* player_by_id = nullptr;
    std::uint16_t* next_player_id = nullptr;
    const NetList<NetPlayer>* local_players = nullptr;
};

// The view of a session the worker dispatches with (hosting while it has a
// listening slot).
NetDispatchState net_dispatch_state(NetSession* s);

// Takes a dispatch's actions as they arise, so a broadcast to thousands of
// players costs no list of packet copies: the worker writes each send
// straight into its connection's output.
class NetActionSink {
public:
    virtual ~NetActionSink() = default;
    // `packet` with `to` in place of its own; for a relay `packet` is the
    // very packet dispatched, whose bytes can be encoded once for all.
    virtual void send(std::int32_t connection, const NetPacket& packet, std::uint16_t to) = 0;
    virtual void departed(std::uint16_t id) = 0;
    // `packet` for local player `id` (a broadcast's copy takes `id` as its `to`).
    virtual void deliver(std::uint16_t id, const NetPacket& packet) = 0;
    virtual void answer(const NetPacket& packet) = 0;
    virtual void assign(std::uint16_t id) = 0;
};

// Handles one packet from `source`; the actions come in the order they are
// to happen.
void net_dispatch(NetDispatchState& state, const NetPacket& packet, std::int32_t source, NetActionSink& sink);
// A peer connection closed: every player that came on it leaves, one
// departure each, in creation order; at most max_players of them per call,
// so a caller can let go of its lock between calls. True once none is left.
bool net_dispatch_connection_closed(NetDispatchState& state, std::int32_t connection, NetActionSink& sink,
                                    std::size_t max_players = SIZE_MAX);
// The same, with the actions as a list of whole packets.
void net_dispatch(NetDispatchState& state, const NetPacket& packet, std::int32_t source,
                  std::vector<NetAction>& actions);
void net_dispatch_connection_closed(NetDispatchState& state, std::int32_t connection,
                                    std::vector<NetAction>& actions);
// The next free id from the counter on, in 101..0xFEFF and wrapping; 0 when
// every id is taken. Advances the counter past the id.
std::uint16_t net_take_free_id(NetDispatchState& state);

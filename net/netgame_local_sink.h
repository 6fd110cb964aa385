// What a dispatch does on this side: local actions (departures, answers, ids)
// applied under the session mutex, sends and deliveries only noted, to be
// written once the mutex is back and held for no socket call or output copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/net_session.h"
#include "net/netgame_dispatch.h"

// The sends a dispatch asked for: runs of copies of one packet on one
// connection, their recipients in `to`, so a broadcast is handed to each
// peer's output in one piece.
struct NetPendingSends {
    struct Run {
        std::int32_t connection = -1;
        // Index into the packets the dispatch made; -1 for the one dispatched.
        std::int32_t made = -1;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::vector<Run> runs;
    std::vector<std::uint16_t> to;
    void clear() {
        runs.clear();
        to.clear();
    }
    bool empty() const { return runs.empty(); }
};

// The scratch of one packet's dispatch (handle_packet's and the departures'),
// kept between packets so the steady state needs no memory: its sends, the
// packets it made, the program's players it delivers to, those of them
// newly refused, and the players that left.
struct NetDispatchScratch {
    NetPendingSends sends;
    std::vector<NetPacket> made;
    std::vector<std::uint16_t> deliveries;
    std::vector<std::uint16_t> refused;
    std::vector<std::uint16_t> gone;
};

// Under the mutex: records a departure, dropping the oldest past
// NET_DEPARTURES_CAP.
void net_session_add_departure(NetSession* s, NetLeftEvent* e);
// Under the mutex: the program's player with this id not yet removed, or null.
NetPlayer* net_session_local_player(NetSession* s, std::uint16_t id);

// Applies a dispatch's local actions and notes its sends (into `sends`, the
// packets it made into `made`) and deliveries; nothing here touches a socket.
class NetLocalSink : public NetActionSink {
public:
    NetLocalSink(NetSession* s, const NetPacket& dispatched, NetPendingSends& sends, std::vector<NetPacket>& made,
                 std::vector<std::uint16_t>& deliveries)
        : s_(s), dispatched_(dispatched), sends_(sends), made_(made), deliveries_(deliveries) {}

    void send(std::int32_t connection, const NetPacket& packet, std::uint16_t to) override;
    // Never throws: the player is already out of the table.
    void departed(std::uint16_t id) override;
    // Only the dispatched packet is delivered; its copies are made once the
    // unread bound has let them in.
    void deliver(std::uint16_t id, const NetPacket&) override;
    void answer(const NetPacket& packet) override;
    void assign(std::uint16_t id) override;

    // When set, departures are noted here to be published later.
    std::vector<std::uint16_t>* gone = nullptr;
    // When set, a removed local player's queued messages go here, to be
    // freed once the mutex is back.
    NetList<NetPacketNode>* dropped = nullptr;
    // Whether a waiting command may care.
    bool signal = false;
    // The slot of the host's own connection, once an id showed it.
    std::int32_t self_slot = -1;

private:
    void drop_queue(NetPlayer* p);

    NetSession* s_;
    const NetPacket& dispatched_;
    NetPendingSends& sends_;
    std::vector<NetPacket>& made_;
    std::vector<std::uint16_t>& deliveries_;
};

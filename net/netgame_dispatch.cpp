// The dispatch rules. A peer may only speak for players that came on its own
// connection, and only the host's answers (read on the client connection)
// set ids or end waits, so a hostile peer cannot remove, impersonate or
// answer for anyone else.
#include "net/netgame_dispatch.h"

#include <cstring>

namespace {

// Turns one packet and the connection it came on into actions on a sink: send, deliver, answer,
// assign an id, report a departure. A packet read on the client connection can deliver, answer or
// assign, while one from a peer can also change the host's player list and be relayed. Players
// live in a list that gives the order and in a table indexed by id, and creation and removal
// update both. The table has one slot for each 16-bit value, so an id taken straight from a packet
// never indexes outside it.
constexpr std::size_t kIdSlots = 0x10000;

NetPlayer* player_with_id(NetDispatchState& st, std::uint16_t id) {
    // The table stays unsized until hosting needs it, so the size is checked before indexing.
    if (st.player_by_id->size() < kIdSlots) return nullptr;
    return (*st.player_by_id)[id];
}

// The player `from`, when it came on `source`.
NetPlayer* sender(NetDispatchState& st, const NetPacket& p, std::int32_t source) {
    // Hidden players are found too, which lets a program's "query" player ask questions.
    NetPlayer* player = player_with_id(st, p.from);
    return player && player->socket_slot == source ? player : nullptr;
}

// A removed player of the process gets nothing more.
const NetPlayer* local_with_id(const NetDispatchState& st, std::uint16_t id) {
    for (const NetPlayer* p = st.local_players->first; p; p = p->next)
        if (p->id == id && !p->removed) return p;
    return nullptr;
}

// Collects the actions as whole packets.
class ActionList : public NetActionSink {
public:
    explicit ActionList(std::vector<NetAction>& out) : out_(out) {}
    void send(std::int32_t connection, const NetPacket& packet, std::uint16_t to) override {
        // The packet is copied before its recipient is changed, so relaying one message to many
        // players leaves the original as it was.
        NetAction& a = add(NetActionKind::send, 0, &packet);
        a.connection = connection;
        a.packet.to = to;
    }
    void departed(std::uint16_t id) override { add(NetActionKind::departed, id); }
    void deliver(std::uint16_t id, const NetPacket& packet) override {
        add(NetActionKind::deliver, id, &packet).packet.to = id;
    }
    void answer(const NetPacket& packet) override { add(NetActionKind::answer, 0, &packet); }
    void assign(std::uint16_t id) override { add(NetActionKind::assign, id); }

private:
    // The returned reference holds only until the next add, which may move the vector's storage.
    NetAction& add(NetActionKind kind, std::uint16_t id, const NetPacket* packet = nullptr) {
        NetAction& a = out_.emplace_back();
        a.kind = kind;
        a.id = id;
        if (packet) a.packet = *packet;
        return a;
    }
    std::vector<NetAction>& out_;
};

// The id is read for the table and the departure before the record is freed. The pointer is
// dangling afterwards, so a caller walking the list must fetch the next entry first.
void remove_player(NetDispatchState& st, NetPlayer* player, NetActionSink& out) {
    (*st.player_by_id)[player->id] = nullptr;
    out.departed(player->id);
    net_list_unlink(*st.all_players, player);
    net_list_free(player->queue);
    delete player;
}

void relay(NetDispatchState& st, const NetPacket& p, NetActionSink& out) {
    // Each copy carries its recipient's own id in place of the everyone id. Hidden players and the
    // sender get none.
    if (p.to == NET_ID_EVERYONE) {
        for (NetPlayer* q = st.all_players->first; q; q = q->next) {
            if (q->hidden || q->id == p.from) continue;
            // The host's own players take their copies here, charged to the
            // sender as a message to one of them is, rather than by way of
            // the host's own connection, where the sender is no longer known.
            if (local_with_id(st, q->id)) out.deliver(q->id, p);
            else out.send(q->socket_slot, p, q->id);
        }
        return;
    }
    if (p.to == NET_HOST_ID) return;
    // A message to an id that nobody holds is dropped without a reply.
    if (NetPlayer* q = player_with_id(st, p.to)) out.send(q->socket_slot, p, p.to);
}

void send_made(NetActionSink& out, std::int32_t connection, const NetPacket& packet) {
    out.send(connection, packet, packet.to);
}

void create_player(NetDispatchState& st, const NetPacket& p, std::int32_t source, NetActionSink& out) {
    NetCreateFields fields;
    // Both checks come before an id is taken, so a refused request uses none up. The requester
    // gets no reply and its wait runs out.
    if (!st.accepting || !net_create_request_read(p, &fields)) return;
    const std::uint16_t id = net_take_free_id(st);
    if (id == 0) return;
    auto* player = new NetPlayer;
    player->socket_slot = source;
    player->id = id;
    player->hidden = fields.hidden ? 1 : 0;
    std::memcpy(player->name, fields.name, sizeof player->name);
    net_list_append(*st.all_players, player);
    (*st.player_by_id)[id] = player;
    // The new id travels as the packet's recipient, which is where the client side reads it for
    // assign.
    send_made(out, source, net_packet_make(NET_PACKET_PLAYER_CREATED, id, NET_HOST_ID));
}

// An answer repeats the query's type, because the waiting command picks its answer by type.
// Unknown types and payloads too short for their argument leave ok false, and nothing is sent.
NetPacket query_answer(NetDispatchState& st, const NetPacket& p, bool* ok) {
    *ok = true;
    switch (p.type) {
        case NET_PACKET_PLAYER_COUNT: {
            std::uint16_t n = 0;
            for (NetPlayer* q = st.all_players->first; q; q = q->next)
                if (!q->hidden && net_id_assigned(q->id)) ++n;
            return net_packet_make_u16(p.type, p.from, NET_HOST_ID, n);
        }
        case NET_PACKET_PLAYER_ID: {
            if (p.length < 2) break;
            // The index counts visible players only. With a hidden player, then A, then B in the
            // list, index 1 skips the hidden one, drops to 0 at A and returns B. An index past the
            // end gives id 0.
            std::uint32_t index = net_packet_u16(p);
            std::uint16_t id = 0;
            for (NetPlayer* q = st.all_players->first; q; q = q->next) {
                if (q->hidden) continue;
                if (index == 0) {
                    id = q->id;
                    break;
                }
                --index;
            }
            return net_packet_make_u16(p.type, p.from, NET_HOST_ID, id);
        }
        case NET_PACKET_PLAYER_NAME: {
            if (p.length < 2) break;
            const NetPlayer* q = player_with_id(st, net_packet_u16(p));
            const char* name = q && q->name[0] ? q->name : "NO_DATA";
            return net_packet_make(p.type, p.from, NET_HOST_ID, name, std::strlen(name));
        }
        case NET_PACKET_HELLO: return net_packet_make_u16(p.type, p.from, NET_HOST_ID, 1);
        default: break;
    }
    *ok = false;
    return NetPacket{};
}

}  // namespace

// Flags are copied and the rest points into the session, so a state is built and used under one
// hold of the mutex.
NetDispatchState net_dispatch_state(NetSession* s) {
    NetDispatchState st;
    st.hosting = s->listen_slot != -1;
    st.accepting = s->accepting != 0;
    st.all_players = &s->all_players;
    st.player_by_id = &s->player_by_id;
    st.next_player_id = &s->next_player_id;
    st.local_players = &s->local_players;
    return st;
}

// The search starts at the stored next id and wraps, so a freed id is not reused until the search
// comes round to it. Taking the last id sets the next start to the first.
std::uint16_t net_take_free_id(NetDispatchState& st) {
    if (st.player_by_id->size() < kIdSlots) st.player_by_id->assign(kIdSlots, nullptr);
    std::uint16_t id = *st.next_player_id;
    constexpr std::uint32_t range = NET_LAST_PLAYER_ID - NET_FIRST_PLAYER_ID + 1;
    // One try per id in the range visits each once, so a full table ends the loop and gives 0.
    for (std::uint32_t tried = 0; tried < range; ++tried) {
        if (id < NET_FIRST_PLAYER_ID || id > NET_LAST_PLAYER_ID) id = NET_FIRST_PLAYER_ID;
        if (!(*st.player_by_id)[id]) {
            *st.next_player_id = id == NET_LAST_PLAYER_ID ? NET_FIRST_PLAYER_ID : static_cast<std::uint16_t>(id + 1);
            return id;
        }
        ++id;
    }
    return 0;
}

void net_dispatch(NetDispatchState& st, const NetPacket& p, std::int32_t source, NetActionSink& out) {
    const bool from_client = source == NET_SOURCE_CLIENT;
    if (st.hosting && st.player_by_id->size() < kIdSlots) st.player_by_id->assign(kIdSlots, nullptr);
    if (p.type == NET_PACKET_MESSAGE) {
        // A peer's message counts only when its sender came on that peer.
        if (!from_client && (!st.hosting || !sender(st, p, source))) return;
        // Local recipients are served first, on host and joiner alike, so their messages skip the
        // relay.
        if (local_with_id(st, p.to)) {
            out.deliver(p.to, p);
            return;
        }
        // What came back on the client connection is already relayed.
        if (st.hosting && !from_client) relay(st, p, out);
        return;
    }
    if (from_client) {
        // Only packets marked as from the host may set an id or answer a query.
        if (p.from != NET_HOST_ID) return;
        if (p.type == NET_PACKET_PLAYER_CREATED) out.assign(p.to);
        else if (p.type >= NET_PACKET_FIRST_ANSWER) out.answer(p);
        return;
    }
    if (!st.hosting || p.to != NET_HOST_ID) return;
    switch (p.type) {
        case NET_PACKET_CREATE_PLAYER: create_player(st, p, source, out); return;
        case NET_PACKET_REMOVE_PLAYER:
            if (NetPlayer* player = sender(st, p, source)) remove_player(st, player, out);
            return;
        case NET_PACKET_PLAYER_COUNT:
        case NET_PACKET_PLAYER_ID:
        case NET_PACKET_PLAYER_NAME:
        case NET_PACKET_HELLO: {
            // The answer goes back on the asker's own connection.
            NetPlayer* asker = sender(st, p, source);
            if (!asker) return;
            bool ok = false;
            NetPacket answer = query_answer(st, p, &ok);
            if (ok) send_made(out, asker->socket_slot, answer);
            return;
        }
        default: return;
    }
}

// Removes at most max_players and returns false if more remain, so the caller can release the
// mutex and call again. With a limit of 2 and three matching players, the first call removes two
// and returns false at the third; the second removes it and returns true.
bool net_dispatch_connection_closed(NetDispatchState& st, std::int32_t connection, NetActionSink& out,
                                    std::size_t max_players) {
    if (st.player_by_id->size() < kIdSlots) return true;
    std::size_t removed = 0;
    for (NetPlayer* p = st.all_players->first; p;) {
        // Read now because remove_player frees p.
        NetPlayer* next = p->next;
        if (p->socket_slot == connection) {
            if (removed == max_players) return false;
            remove_player(st, p, out);
            ++removed;
        }
        p = next;
    }
    return true;
}

// Actions are appended, so entries already in the vector stay.
void net_dispatch(NetDispatchState& st, const NetPacket& p, std::int32_t source, std::vector<NetAction>& actions) {
    ActionList list(actions);
    net_dispatch(st, p, source, list);
}

void net_dispatch_connection_closed(NetDispatchState& st, std::int32_t connection, std::vector<NetAction>& actions) {
    ActionList list(actions);
    net_dispatch_connection_closed(st, connection, list);
}

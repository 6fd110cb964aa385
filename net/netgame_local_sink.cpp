// Copies of the dispatched packet to one connection join one run while they
// come in a row, so a broadcast's sends cost two bytes a recipient; a packet
// the dispatch made is kept whole, as it lives no longer than the dispatch.
#include "net/netgame_local_sink.h"

#include <new>

void net_session_add_departure(NetSession* s, NetLeftEvent* e) {
    if (s->departures.count >= NET_DEPARTURES_CAP) {
        NetLeftEvent* oldest = s->departures.first;
        net_list_unlink(s->departures, oldest);
        delete oldest;
    }
    net_list_append(s->departures, e);
}

NetPlayer* net_session_local_player(NetSession* s, std::uint16_t id) {
    for (NetPlayer* p = s->local_players.first; p; p = p->next)
        if (p->id == id && !p->removed) return p;
    return nullptr;
}

void NetLocalSink::send(std::int32_t connection, const NetPacket& packet, std::uint16_t to) {
    const bool relayed = &packet == &dispatched_;
    if (!relayed || sends_.empty() || sends_.runs.back().connection != connection || sends_.runs.back().made >= 0) {
        NetPendingSends::Run& run = sends_.runs.emplace_back();
        run.connection = connection;
        run.first = sends_.to.size();
        if (!relayed) {
            run.made = static_cast<std::int32_t>(made_.size());
            made_.push_back(packet);
        }
    }
    sends_.to.push_back(to);
    ++sends_.runs.back().count;
}

// A removed player of the program reads no more: what waits for it stops
// costing its senders.
void NetLocalSink::drop_queue(NetPlayer* p) {
    while (NetPacketNode* n = p->queue.first) {
        net_list_unlink(p->queue, n);
        net_unread_remove(s_->unread, n->source, n->to, net_unread_charge(n->length));
        net_list_append(*dropped, n);
    }
}

void NetLocalSink::departed(std::uint16_t id) {
    if (!s_->is_host) return;
    NetPlayer* p = net_session_local_player(s_, id);
    if (p) p->removed = 1;
    if (p && dropped) drop_queue(p);
    if (gone) {
        gone->push_back(id);  // room was made before the batch
        return;
    }
    auto* e = new (std::nothrow) NetLeftEvent;
    if (!e) return;
    e->id = id;
    net_session_add_departure(s_, e);
}

void NetLocalSink::deliver(std::uint16_t id, const NetPacket&) {
    if (net_session_local_player(s_, id)) deliveries_.push_back(id);
}

void NetLocalSink::answer(const NetPacket& packet) {
    signal = true;
    if (s_->answers.count >= NET_ANSWERS_CAP) return;
    if (NetPacketNode* node = NetPacketNode::make(packet, packet.to)) net_list_append(s_->answers, node);
}

void NetLocalSink::assign(std::uint16_t id) {
    if (!net_id_assigned(id)) return;
    if (NetPlayer* p = net_session_local_player(s_, NET_ID_REQUEST_SENT)) {
        p->id = id;
        signal = true;
        // On the host the program's player came on its own connection.
        if (s_->is_host && id < s_->player_by_id.size() && s_->player_by_id[id])
            self_slot = s_->player_by_id[id]->socket_slot;
    }
}

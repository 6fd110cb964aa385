// The network game's one record, NetSession: ids, socket slots, the lists it
// shares with the worker thread and the mutex guarding them. Start-up makes
// it, shutdown tells the peers that the local players leave, stops the worker
// and frees it.
#pragma once

#include <cstdint>

#include "net/rt_mutex.h"

inline constexpr std::uint16_t NET_FIRST_PLAYER_ID = 101;
inline constexpr std::uint8_t NET_PACKET_REMOVE_PLAYER = 4;
inline constexpr int NET_PACKET_HEADER_SIZE = 7;
inline constexpr int NET_PACKET_PAYLOAD_SIZE = 1024;

struct NetPacketNode {
    NetPacketNode* prev = nullptr;
    NetPacketNode* next = nullptr;
    std::uint8_t packet[NET_PACKET_HEADER_SIZE + NET_PACKET_PAYLOAD_SIZE] = {};
};

struct NetLeftEvent {
    NetLeftEvent* prev = nullptr;
    NetLeftEvent* next = nullptr;
    std::uint16_t id = 0;
};

template <class Node>
struct NetList {
    Node* first = nullptr;
    Node* last = nullptr;
    std::int32_t count = 0;
};

struct NetPlayer {
    NetPlayer* prev = nullptr;
    NetPlayer* next = nullptr;
    std::int32_t socket_slot = -1;
    std::uint16_t id = 0;
    std::uint8_t hidden = 0;
    std::uint8_t on_host = 0;
    char name[128] = {};
    NetList<NetPacketNode> queue;
};

struct NetSession {
    std::uint16_t next_player_id = NET_FIRST_PLAYER_ID;
    std::uint16_t own_query_id = 0;
    std::int32_t listen_slot = -1;
    std::int32_t connection_slot = -1;
    NetList<NetPlayer> local_players;
    NetList<NetPlayer> all_players;
    std::uint8_t is_host = 0;
    std::uint8_t stop_request = 1;
    std::uint8_t running = 0;
    std::uint8_t accepting = 1;
    RtMutex mutex = nullptr;
    NetList<NetPacketNode> received;
    NetList<NetPacketNode> answers;
    NetList<NetLeftEvent> departures;
};

// Appends a node at the end of a list.
template <class Node>
void net_list_append(NetList<Node>& list, Node* node) {
    node->prev = list.last;
    node->next = nullptr;
    if (list.last) list.last->next = node;
    else list.first = node;
    list.last = node;
    ++list.count;
}

// A new session with its mutex (start-up's record); null when out of memory.
NetSession* net_session_create();
// Shutdown's network steps: a remove-player packet per local player, the
// worker stopped (waiting a bounded time), the sockets closed, the session
// freed and `*session` nulled. Null is fine. A worker still running after the
// wait keeps the record (logged, never freed), so it cannot read freed memory.
void net_session_shutdown(NetSession** session);
// The 7-byte little-endian packet header.
void net_packet_header_write(std::uint8_t out[NET_PACKET_HEADER_SIZE], std::uint8_t type,
                             std::uint16_t length, std::uint16_t to, std::uint16_t from);
// How long shutdown waits for a worker that does not stop (ms).
inline constexpr int NET_WORKER_STOP_WAIT_MS = 5000;

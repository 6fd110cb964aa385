// The network game's one record, NetSession: ids, socket slots, the lists it
// shares with the worker thread, the mutex guarding them and the worker's
// own machinery (thread, wake-up descriptor, send lock). Start-up makes it,
// shutdown tells the host that the local players leave, stops the worker and
// frees it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "net/netgame_packet.h"
#include "net/rt_mutex.h"

// Lists that grow from the network stop here; newer entries are dropped
// and counted, so a flooding peer costs memory only up to the cap.
inline constexpr std::int32_t NET_LIST_CAP = 1024;

struct NetPacketNode {
    NetPacketNode* prev = nullptr;
    NetPacketNode* next = nullptr;
    NetPacket packet;
    // The connection the packet came on (a peer's slot, or NET_SOURCE_CLIENT
    // for this process's own client connection); never sent.
    std::int32_t source = -1;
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
    char name[NET_NAME_SIZE] = {};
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

    // The host's players by id (ids are unique), sized on first use.
    std::vector<NetPlayer*> player_by_id;
    // Entries dropped because their list was full (under the mutex).
    std::uint32_t dropped_answers = 0;
    std::uint32_t dropped_messages = 0;
    std::uint32_t dropped_departures = 0;
    // Whether this session holds a socket start-up reference (under the
    // mutex); whoever clears it releases the reference, so it goes once.
    bool holds_startup = false;

    std::thread worker;
    // Readable when the worker should look at once (stop, new creates).
    int wake_fd = -1;
    // Mirror of stop_request the worker's sends can watch without the mutex.
    std::atomic<bool> stop_now{false};
    // One whole packet at a time on the client connection, which both the
    // commands and the worker write to.
    std::mutex send_lock;
    // The worker bumps the sequence after every pass that changed what a
    // command may wait for (ids, answers, running), so waits end at once.
    std::mutex signal_lock;
    std::condition_variable signal;
    std::uint64_t signal_seq = 0;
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

// Unlinks a node from anywhere in its list (it is not freed).
template <class Node>
void net_list_unlink(NetList<Node>& list, Node* node) {
    if (node->prev) node->prev->next = node->next;
    else list.first = node->next;
    if (node->next) node->next->prev = node->prev;
    else list.last = node->prev;
    node->prev = node->next = nullptr;
    --list.count;
}

template <class Node>
void net_list_free(NetList<Node>& list) {
    for (Node* n = list.first; n;) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    list = NetList<Node>{};
}

// Frees every player with its queue.
void net_players_free(NetList<NetPlayer>& list);
// Empties the host's table of all players and its index.
void net_session_clear_all_players(NetSession* s);

// A new session with its mutex (start-up's record); null when out of memory.
NetSession* net_session_create();
// Shutdown's network steps: a remove-player packet per local player, the
// worker stopped (waiting a bounded time), the sockets closed, the session
// freed and `*session` nulled. Null is fine. A worker still running after the
// wait keeps the record (logged, never freed), so it cannot read freed memory.
void net_session_shutdown(NetSession** session);
// How long shutdown waits for a worker that does not stop (ms).
inline constexpr int NET_WORKER_STOP_WAIT_MS = 5000;

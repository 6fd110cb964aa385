// The network game's one record, NetSession: ids, socket slots, the lists it
// shares with the worker thread, the mutex guarding them and the worker's
// own machinery (thread, wake-up descriptor, send lock). Start-up makes it,
// shutdown tells the host that the local players leave, stops the worker and
// frees it.
//
// Lock order: send_lock, then mutex, then signal_lock; a thread holding one
// of them takes only locks later in that order. The worker never holds the
// mutex across a socket call, and signal_lock is held only for a counter.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "net/netgame_packet.h"
#include "net/netgame_packet_node.h"
#include "net/netgame_unread.h"
#include "net/rt_mutex.h"

// Answers wait for the one command that asked; a host that sends more
// than this many unasked ones loses the newest.
inline constexpr std::int32_t NET_ANSWERS_CAP = 1024;
// Departures kept for the program: more than there can be players at once,
// so only a program that never asks while players come and go loses the
// oldest of them.
inline constexpr std::int32_t NET_DEPARTURES_CAP = 0x10000;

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
    // A local player the host removed: it takes no more messages.
    std::uint8_t removed = 0;
    char name[NET_NAME_SIZE] = {};
    NetList<NetPacketNode> queue;
};

// The lock on the client connection's sends, which the commands and the
// worker share: one whole packet at a time. A waiter can give up when the
// session stops instead of waiting out a send that is stalled.
class NetSendLock {
public:
    void lock() {
        std::unique_lock<std::mutex> l(m_);
        free_.wait(l, [&] { return !busy_; });
        busy_ = true;
    }
    // False, without the lock, once `stop` is set.
    bool lock_unless(const std::atomic<bool>& stop) {
        std::unique_lock<std::mutex> l(m_);
        free_.wait(l, [&] { return !busy_ || stop.load(); });
        if (busy_) return false;
        busy_ = true;
        return true;
    }
    // The lock when it is free, else false at once.
    bool try_lock() {
        std::lock_guard<std::mutex> l(m_);
        if (busy_) return false;
        busy_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> l(m_);
            busy_ = false;
        }
        free_.notify_all();
    }
    // Makes the waiters look at their stop flag again.
    void wake_waiters() {
        { std::lock_guard<std::mutex> l(m_); }
        free_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable free_;
    bool busy_ = false;
};

// How long a close waits for the worker to stop before it gives up (ms):
// a backstop, as the worker ends within a pass of the stop request.
inline constexpr int NET_SESSION_CLOSE_WAIT_MS = 60000;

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
    NetList<NetPacketNode> answers;
    NetList<NetLeftEvent> departures;

    // The host's players by id (ids are unique), sized on first use.
    std::vector<NetPlayer*> player_by_id;
    // What the messages in the local players' queues cost, per sender, per
    // recipient and in total (under the mutex).
    NetUnread unread;
    // Whether this session holds a socket start-up reference (under the
    // mutex); whoever clears it releases the reference, so it goes once.
    bool holds_startup = false;

    std::thread worker;
    // The close's wait for the worker (ms); tests shorten it.
    int close_wait_ms = NET_SESSION_CLOSE_WAIT_MS;
    // Readable when the worker should look at once (stop, new creates).
    int wake_fd = -1;
    // Mirror of stop_request the worker's sends can watch without the mutex.
    std::atomic<bool> stop_now{false};
    // One whole packet at a time on the client connection, which both the
    // commands and the worker write to.
    NetSendLock send_lock;
    // The rest of a packet the system took only in part (under send_lock):
    // it goes before anything else, so the stream stays whole.
    std::uint8_t unsent[NET_PACKET_BUFFER_SIZE] = {};
    std::size_t unsent_at = 0;
    std::size_t unsent_end = 0;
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
// Frees the local players with their queues and forgets what their unread
// messages cost (under the mutex while a worker runs).
void net_session_free_local_players(NetSession* s);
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

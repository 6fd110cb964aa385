// The network game's commands on one session: host or join a game, close
// it, create and remove players, send and read messages, ask the host for
// the player count, ids and names, and learn who left. They run on the main
// thread, hand work to the worker through the session's lists and wait for
// its results for at most 5 seconds.
#pragma once

#include <cstdint>
#include <string>

#include "net/net_session.h"

// How long a command waits for an id or an answer (ms).
inline constexpr int NET_COMMAND_WAIT_MS = 5000;
// Name answers are cut to this many bytes.
inline constexpr std::size_t NET_NAME_ANSWER_MAX = 255;


// 1 when hosting (port below 1: 27910; above 65535: refused), else 0.
std::int32_t net_session_host(NetSession* s, std::int32_t port);
// 1 when connected and greeted by the host, else 0.
std::int32_t net_session_join(NetSession* s, const char* host, std::int32_t port);
// Stops the worker, waiting at most s->close_wait_ms, and closes the
// sockets. True when closed; false (logged) when the worker still runs
// after the wait: it then closes the sockets itself once it stops, and host
// and join are refused until it has.
bool net_session_close(NetSession* s);
// The close steps with a bound on the wait for the worker; false (nothing
// touched) when it still runs after wait_ms.
bool net_session_close_bounded(NetSession* s, int wait_ms);
std::int32_t net_session_is_running(NetSession* s);
void net_session_set_accepting(NetSession* s, std::int32_t flag);

// The new player's id, 0 on failure.
std::uint16_t net_player_create(NetSession* s, const char* name);
// Asks the host to remove the player; an id outside 1..NET_LAST_PLAYER_ID is ignored.
void net_player_remove(NetSession* s, std::uint16_t id);
// to 0 means every player. 1 when sent: it arrives, in order. 0 when not,
// nothing of it sent: texts over 1024 bytes, and any while the host holds
// this sender back (the system has no room), to be sent again later.
std::int32_t net_player_send_message(NetSession* s, std::uint16_t from, std::uint16_t to, const char* text);
// The oldest message for a local player, "" when none.
std::string net_player_read_message(NetSession* s, std::uint16_t id);
// The sender of the message last read (process-wide).
std::int32_t net_last_message_sender();
// The host's answers: the player count, the id at an index of its list
// (0 on failure for both) and a player's name ("NO_DATA" without answer).
std::int32_t net_player_count(NetSession* s);
std::int32_t net_player_id_at(NetSession* s, std::int32_t index);
std::string net_player_name(NetSession* s, std::uint16_t id);
// The latest departure not yet taken (host only), 0 when none.
std::uint16_t net_pop_left_player(NetSession* s);

// The common step of create, join and the queries: a local record (null
// name: the hidden "query" player) whose create the worker sends; its id,
// or 0 when none came.
std::uint16_t net_request_and_wait(NetSession* s, const char* name);

// The network game's commands as the program calls them: the session
// commands on the runtime's one NetSession, with texts as RtString. Without
// a session (start-up could not make one) they give their failure values.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

// Hosts a game on port (below 1: 27910); 1 when listening, else 0.
int32_t net_session_host_cmd(int32_t port);
// Joins the game hosted at host (a name or dotted address) and port; 1 when the host greeted us.
int32_t net_session_join_cmd(const RtString* host, int32_t port);
// Leaves the game: the local players depart and the worker stops.
void net_session_close_cmd();
// 1 while a hosted or joined game runs, else 0.
int32_t net_session_is_running_cmd();
// Host only: non-zero lets new connections in, 0 turns them away.
void net_session_set_accepting_cmd(int32_t flag);
// Creates a local player with a name (its first 127 bytes; an empty one reads
// back as "NO_DATA"); its id (1..65535), or 0 when the host gave none in 5 s.
int32_t net_player_create_cmd(const RtString* name);
// Removes one of this program's players; other players and bad ids are ignored.
void net_player_remove_cmd(int32_t id);
// Sends text (at most 1024 bytes) from a local player to player `to` (0: everyone); 1 when sent.
int32_t net_player_send_message_cmd(int32_t from, int32_t to, const RtString* text);
// The oldest unread message for a local player, "" when none; its sender is kept for the next call.
RtString net_player_read_message_cmd(int32_t id);
// The id of the sender of the message read last.
int32_t net_last_message_sender_cmd();
// The number of players in the game, asked of the host; 0 on failure.
int32_t net_player_count_cmd();
// The id of the player at index (0 .. count - 1) in the host's list; 0 on failure.
int32_t net_player_id_at_cmd(int32_t index);
// A player's name, asked of the host; "NO_DATA" when there is no answer.
RtString net_player_name_cmd(int32_t id);
// Host only: the id of the newest player who left and was not yet taken, 0 when none.
int32_t net_pop_left_player_cmd();

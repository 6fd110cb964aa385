// The network game's commands as the program calls them: the session
// commands on the runtime's one NetSession, with texts as RtString. Without
// a session (start-up could not make one) they give their failure values.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

int32_t net_session_host_cmd(int32_t port);
int32_t net_session_join_cmd(const RtString* host, int32_t port);
void net_session_close_cmd();
int32_t net_session_is_running_cmd();
void net_session_set_accepting_cmd(int32_t flag);
int32_t net_player_create_cmd(const RtString* name);
void net_player_remove_cmd(int32_t id);
int32_t net_player_send_message_cmd(int32_t from, int32_t to, const RtString* text);
RtString net_player_read_message_cmd(int32_t id);
int32_t net_last_message_sender_cmd();
int32_t net_player_count_cmd();
int32_t net_player_id_at_cmd(int32_t index);
RtString net_player_name_cmd(int32_t id);
int32_t net_pop_left_player_cmd();

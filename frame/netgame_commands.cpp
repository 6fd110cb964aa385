// The program's network-game commands: each hands the runtime's session to
// the command of the same name. Ids arrive as i32 and travel as u16, so an
// id outside 0..0xFFFF names nobody.
#include "frame/netgame_commands.h"

#include <cstring>
#include <string>

#include "frame/runtime_state.h"
#include "net/netgame_commands.h"

namespace {

// Null when there is no session, so every command that uses it tests it before passing it on.
NetSession* session() { return g_runtime.net_session; }

// The text up to its first NUL, as the wire carries no NUL.
std::string text_of(const RtString* s) {
    if (!s || !s->data) return std::string();
    // The stored length bounds the search, so text without a terminator is not overrun; "ab", NUL,
    // "cd" with length 5 gives "ab".
    return std::string(s->data, strnlen(s->data, s->length));
}

// Must come before the cast to uint16_t, which would wrap 65537 to 1 and -1 to 65535 and so name
// another player. 0 passes.
bool valid_id(int32_t id) { return id >= 0 && id <= 0xFFFF; }

RtString to_rt(const std::string& s) { return string_from_bytes(s.data(), static_cast<uint32_t>(s.size())); }

}  // namespace

int32_t net_session_host_cmd(int32_t port) { return session() ? net_session_host(session(), port) : 0; }

int32_t net_session_join_cmd(const RtString* host, int32_t port) {
    // The temporary string lives until the call returns, so its c_str() must not be kept beyond
    // that.
    return session() ? net_session_join(session(), text_of(host).c_str(), port) : 0;
}

void net_session_close_cmd() {
    if (session()) net_session_close(session());
}

int32_t net_session_is_running_cmd() { return session() ? net_session_is_running(session()) : 0; }

void net_session_set_accepting_cmd(int32_t flag) {
    if (session()) net_session_set_accepting(session(), flag);
}

int32_t net_player_create_cmd(const RtString* name) {
    return session() ? net_player_create(session(), text_of(name).c_str()) : 0;
}

void net_player_remove_cmd(int32_t id) {
    if (session() && valid_id(id)) net_player_remove(session(), static_cast<uint16_t>(id));
}

int32_t net_player_send_message_cmd(int32_t from, int32_t to, const RtString* text) {
    // Both ids are checked before either is narrowed; a `to` of 0 passes, as it addresses
    // everyone.
    if (!session() || !valid_id(from) || !valid_id(to)) return 0;
    return net_player_send_message(session(), static_cast<uint16_t>(from), static_cast<uint16_t>(to),
                                   text_of(text).c_str());
}

RtString net_player_read_message_cmd(int32_t id) {
    // A missing session and a bad id read like an empty mailbox, so the caller cannot tell them
    // apart by the text.
    if (!session() || !valid_id(id)) return string_from_cstr("");
    return to_rt(net_player_read_message(session(), static_cast<uint16_t>(id)));
}

// Needs no session, unlike the other commands, so there is no null test here.
int32_t net_last_message_sender_cmd() { return net_last_message_sender(); }

int32_t net_player_count_cmd() { return session() ? net_player_count(session()) : 0; }

// The index is handed on unchecked; 0 can stand for failure because player ids start at 1.
int32_t net_player_id_at_cmd(int32_t index) { return session() ? net_player_id_at(session(), index) : 0; }

RtString net_player_name_cmd(int32_t id) {
    if (!session() || !valid_id(id)) return string_from_cstr("NO_DATA");
    return to_rt(net_player_name(session(), static_cast<uint16_t>(id)));
}

int32_t net_pop_left_player_cmd() { return session() ? net_pop_left_player(session()) : 0; }

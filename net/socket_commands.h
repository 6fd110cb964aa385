// The socket commands of the program's command set: the socket layer with
// text as RtString and addresses as IPv4 numbers in host byte order.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

int32_t socket_startup_cmd();
void socket_cleanup_cmd();
int32_t socket_tcp_listen_cmd(int32_t port);
// Resolves the name first; -1 without connecting when it does not resolve.
int32_t socket_tcp_connect_cmd(const RtString* host, int32_t port, int32_t timeout_ms);
// On success *out_ip receives the peer's address; on -1 it is left alone.
int32_t socket_tcp_accept_cmd(int32_t listen_slot, int32_t* out_ip);
int32_t socket_send_string_cmd(int32_t slot, const RtString* text);
int32_t socket_udp_open_cmd(int32_t port);
int32_t socket_udp_send_cmd(int32_t slot, const RtString* text, int32_t ip, int32_t port);
// At most `maximum` bytes without waiting: the count (the string holds
// exactly those bytes), 0, -1 or -2 (the string is then empty). A maximum
// below 1 gives "", -1 and last error 10022.
int32_t socket_recv_string_cmd(int32_t slot, RtString* out, int32_t maximum);
// The address of the name; -1 when it does not resolve.
int32_t socket_resolve_cmd(const RtString* host);
RtString socket_address_text_cmd(int32_t ip);
int32_t socket_slot_ip_cmd(int32_t slot);
int32_t socket_slot_port_cmd(int32_t slot);
int32_t socket_close_cmd(int32_t slot);
int32_t socket_set_blocking_cmd(int32_t slot, int32_t flag);
RtString socket_error_text_cmd();
// The local addresses separated by "|", loopback last; "" when none.
RtString net_local_addresses_cmd();

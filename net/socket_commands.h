// The socket commands of the program's command set: the socket layer with
// text as RtString and addresses as IPv4 numbers in host byte order.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

// Slots are numbered 0..1023. Calls that fail give -1 and set the last error, a Winsock-style
// number (10022 bad argument, 10036 connect timed out, 10038 not a socket, 10060 no progress;
// socket_error_text_cmd gives its text); ports outside 0..65535 are refused with 10022.

// Counts one start-up of the socket layer; 1 when it is ready. Pair each with a clean-up.
int32_t socket_startup_cmd();
// One start-up less; the last one closes every open slot.
void socket_cleanup_cmd();
// Listens for TCP connections on port (0: any free port, read back with socket_slot_port_cmd);
// the new slot, or -1.
int32_t socket_tcp_listen_cmd(int32_t port);
// Connects to host:port, waiting up to timeout_ms (1..30000; other values 30000); the new slot,
// or -1. Resolves the name first; -1 without connecting when it does not resolve.
int32_t socket_tcp_connect_cmd(const RtString* host, int32_t port, int32_t timeout_ms);
// Takes one waiting connection: its new slot, or -1 (last error 10035 when none waits yet).
// On success *out_ip receives the peer's address; on -1 it is left alone.
int32_t socket_tcp_accept_cmd(int32_t listen_slot, int32_t* out_ip);
// Sends the whole text on a TCP slot: its length, or -1 (10060 when the peer took nothing for 5 s).
int32_t socket_send_string_cmd(int32_t slot, const RtString* text);
// Opens a UDP slot bound to port; port 0 binds nothing, so the system picks a port at the first
// send. The new slot, or -1.
int32_t socket_udp_open_cmd(int32_t port);
// Sends the text as one datagram to ip:port from a UDP slot; its length, or -1.
int32_t socket_udp_send_cmd(int32_t slot, const RtString* text, int32_t ip, int32_t port);
// At most `maximum` bytes without waiting: the count (the string holds
// exactly those bytes), 0 (the peer closed), -1 (error) or -2 (nothing yet; the string is then
// empty). A maximum below 1 gives "", -1 and last error 10022.
int32_t socket_recv_string_cmd(int32_t slot, RtString* out, int32_t maximum);
// The address of the name; -1 when it does not resolve.
int32_t socket_resolve_cmd(const RtString* host);
// An address as "a.b.c.d", most significant octet first.
RtString socket_address_text_cmd(int32_t ip);
// The address and port a slot is bound or connected to (0 for a free slot).
int32_t socket_slot_ip_cmd(int32_t slot);
int32_t socket_slot_port_cmd(int32_t slot);
// Closes a slot; 1 when it was open, 0 (last error 10038) when not.
int32_t socket_close_cmd(int32_t slot);
// Makes a slot's calls wait (flag non-zero) or return at once (0); 0 when done, else the error number.
int32_t socket_set_blocking_cmd(int32_t slot, int32_t flag);
// The text of the last error of this thread.
RtString socket_error_text_cmd();
// The local addresses separated by "|", loopback last; "" when none.
RtString net_local_addresses_cmd();

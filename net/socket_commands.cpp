// Socket commands: argument checks and RtString results around net/sockets.
#include "net/socket_commands.h"

#include <cstring>

#include "net/sockets.h"

namespace {

// `ip` holds the first octet in its top byte, so 0x7F000001 becomes 127.0.0.1. The port is cut to
// 16 bits here, so a caller's port must pass port_ok first.
SocketAddress host_order_address(int32_t ip, int32_t port) {
    const auto u = static_cast<uint32_t>(ip);
    return socket_make_address(static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
                               static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u), static_cast<uint16_t>(port));
}

// Tested before any cast to 16 bits, where 65616 would silently become port 80. A refusal sets the
// last error, so the caller's -1 has a reason to read.
bool port_ok(int32_t port) {
    if (port >= 0 && port <= 65535) return true;
    socket_set_last_error(SOCKET_ERR_INVALID);
    return false;
}

}  // namespace

int32_t socket_startup_cmd() { return socket_startup() ? 1 : 0; }

void socket_cleanup_cmd() { socket_cleanup(); }

int32_t socket_tcp_listen_cmd(int32_t port) { return socket_tcp_listen(port); }

int32_t socket_tcp_connect_cmd(const RtString* host, int32_t port, int32_t timeout_ms) {
    if (!port_ok(port)) return -1;
    SocketAddress a = socket_resolve(host->data, static_cast<uint16_t>(port));
    // Only address and port both zero count as a failed lookup.
    if (a.ip == 0 && a.port == 0) return -1;
    return socket_tcp_connect(&a, timeout_ms);
}

int32_t socket_tcp_accept_cmd(int32_t listen_slot, int32_t* out_ip) {
    SocketAddress peer;
    int32_t slot = socket_tcp_accept(listen_slot, &peer);
    // `*out_ip` keeps its old value when no connection was taken.
    if (slot != -1 && out_ip) *out_ip = static_cast<int32_t>(socket_ntohl(&peer));
    return slot;
}

int32_t socket_send_string_cmd(int32_t slot, const RtString* text) {
    // The length is passed, not found by a NUL, so text with zero bytes in it goes out whole.
    return socket_send(slot, text->data, static_cast<int32_t>(text->length), nullptr);
}

int32_t socket_udp_open_cmd(int32_t port) { return socket_udp_open(port); }

int32_t socket_udp_send_cmd(int32_t slot, const RtString* text, int32_t ip, int32_t port) {
    if (!port_ok(port)) return -1;
    SocketAddress to = host_order_address(ip, port);
    return socket_send(slot, text->data, static_cast<int32_t>(text->length), &to);
}

int32_t socket_recv_string_cmd(int32_t slot, RtString* out, int32_t maximum) {
    if (maximum < 1) {
        out->length = 0;
        if (out->capacity) out->data[0] = 0;  // the shared empty buffer is never written
        socket_set_last_error(SOCKET_ERR_INVALID);
        return -1;
    }
    // A full read of 512 bytes puts the NUL at data[512], so the buffer needs one byte beyond
    // `maximum`.
    string_reserve(out, static_cast<uint32_t>(maximum), false);
    const int32_t got = socket_recv(slot, out->data, maximum, false);
    // An error or an empty read leaves an empty string; the caller tells them apart by `got`,
    // returned unchanged.
    out->length = got > 0 ? static_cast<uint32_t>(got) : 0;
    out->data[out->length] = 0;
    return got;
}

int32_t socket_resolve_cmd(const RtString* host) {
    SocketAddress a = socket_resolve(host->data, 0);
    uint32_t ip = socket_ntohl(&a);
    return ip == 0 ? -1 : static_cast<int32_t>(ip);
}

RtString socket_address_text_cmd(int32_t ip) {
    SocketAddress a = host_order_address(ip, 0);
    return RtString(socket_address_text(&a));
}

int32_t socket_slot_ip_cmd(int32_t slot) {
    SocketAddress a = socket_slot_address(slot);
    return static_cast<int32_t>(socket_ntohl(&a));
}

int32_t socket_slot_port_cmd(int32_t slot) {
    SocketAddress a = socket_slot_address(slot);
    return socket_ntohs(&a);
}

// Turns the socket layer's 0 for success into the command's 1.
int32_t socket_close_cmd(int32_t slot) { return socket_close(slot) == 0 ? 1 : 0; }

int32_t socket_set_blocking_cmd(int32_t slot, int32_t flag) { return socket_set_blocking(slot, flag != 0); }

RtString socket_error_text_cmd() { return RtString(socket_error_text()); }

RtString net_local_addresses_cmd() {
    // Holds a start-up of its own for the lookup, paired with the cleanup below.
    socket_startup();
    int32_t count = 0;
    char text[4096] = {};
    if (const char* list = socket_local_addresses(&count, "|")) std::strncpy(text, list, sizeof text - 1);
    // The start-up is released before the result is built, on every path.
    const int32_t reason = socket_last_error();
    socket_cleanup();
    // Put back because the cleanup may change the last error.
    socket_set_last_error(reason);
    if (count < 1) return RtString();
    if (char* bar = std::strrchr(text, '|')) *bar = 0;
    return RtString(text);
}

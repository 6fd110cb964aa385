// Plain BSD sockets on 127.0.0.1 for tests and benchmarks that need a peer,
// a listener or a free port outside the runtime's own socket layer, and a
// count of the process's open descriptors to show that nothing leaks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

inline int open_fd_count() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// 127.0.0.1:port, port in host order.
inline sockaddr_in loopback_address(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

// The port (host order) a socket is bound to.
inline uint16_t bound_port(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

// A listening TCP socket on 127.0.0.1 and a port of the system's choosing,
// with a chosen backlog; the port in host order.
inline int loopback_listen(int backlog, uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = loopback_address(0);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(fd, backlog);
    *port = bound_port(fd);
    return fd;
}

// A blocking client connection to 127.0.0.1:port; -1 when it is refused. A
// receive_buffer above 0 shrinks the receive window before connecting, so a
// peer that never reads fills the other side sooner.
inline int loopback_connect(uint16_t port, int receive_buffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in sa = loopback_address(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A UDP port on 127.0.0.1 that was free a moment ago.
inline uint16_t free_udp_port() {
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback_address(0);
    bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    uint16_t port = bound_port(probe);
    close(probe);
    return port;
}

// A TCP port on 127.0.0.1 where nothing listens right now: a connection to it
// is refused, and a server may take it.
inline uint16_t free_tcp_port() {
    uint16_t port = 0;
    close(loopback_listen(1, &port));
    return port;
}

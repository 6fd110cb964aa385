// What a joiner's worker has taken from its connection to the host, read
// from the socket itself: tests pace their honest senders by it, so a
// machine too slow for their pace slows them instead of leaving the host a
// joiner behind to close.
#pragma once

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdint>

#include "net/net_session.h"
#include "net/sockets.h"

// The descriptor of a joined session's connection to the host.
inline int joiner_connection_fd(NetSession* joiner) { return socket_slots[joiner->connection_slot].socket.load(); }

// The bytes taken from the connection on `fd`: what the socket received
// less what still waits in it; -1 once the connection is no longer up. Asked
// of the socket alone, so the senders that ask never contend for the
// worker's mutex.
inline long joiner_taken(int fd) {
    constexpr std::uint8_t kEstablished = 1;  // the kernel's TCP_ESTABLISHED, not in its exported headers
    tcp_info info{};
    socklen_t size = sizeof info;
    int waiting = 0;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state != kEstablished ||
        ioctl(fd, FIONREAD, &waiting) != 0)
        return -1;
    return static_cast<long>(info.tcpi_bytes_received) - waiting;
}

// What a joined session has taken since this was made: what its senders are
// paced by; -1 once its connection is no longer up, or was not when made.
struct JoinerTakenSince {
    explicit JoinerTakenSince(NetSession* joiner) : fd(joiner_connection_fd(joiner)), before(joiner_taken(fd)) {}
    long operator()() const {
        const long taken = joiner_taken(fd);
        return taken < 0 || before < 0 ? -1 : taken - before;
    }
    int fd;
    long before;
};

// BSD-socket calls behind platform/sockets.h: each one system call (or a
// short fixed sequence), its errno handed back negated.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace {

// Turns the usual -1 return into the negated errno and passes other values through, so a failure
// with EBADF (9) becomes -9. The system call has to be the argument itself, with nothing in
// between that could change errno.
int result(int r) { return r < 0 ? -errno : r; }

// Port and address are copied without swapping because both sides hold them in network byte order.
sockaddr_in to_sockaddr(PlatformInetAddress a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = a.port_be;
    sa.sin_addr.s_addr = a.ip_be;
    return sa;
}

PlatformInetAddress from_sockaddr(const sockaddr_in& sa) {
    return PlatformInetAddress{sa.sin_addr.s_addr, sa.sin_port};
}

// Serves options whose value is a plain int; the kernel reads it during the call, so the address
// of the parameter is enough.
int set_int_option(int fd, int level, int name, int value) {
    return result(setsockopt(fd, level, name, &value, sizeof value));
}

}  // namespace

int platform_socket_tcp() { return result(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)); }

int platform_socket_udp() { return result(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)); }

int platform_socket_close(int fd) {
    if (fd < 0) return -EBADF;
    // The shutdown wakes a thread blocked on the socket, which close alone need not do. It fails
    // on an unconnected socket, which does not matter here, so only the result of close is
    // returned.
    shutdown(fd, SHUT_RDWR);
    return result(close(fd));
}

void platform_socket_shutdown(int fd) {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

int platform_socket_set_nonblocking(int fd, bool nonblocking) {
    // The current flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -errno;
    flags = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return result(fcntl(fd, F_SETFL, flags));
}

int platform_socket_set_linger_off(int fd) {
    // The zeroed struct has l_onoff at 0, which is what turns lingering off.
    linger l{};
    return result(setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

int platform_socket_set_unsent_limit(int fd, int bytes) {
    return set_int_option(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, bytes);
}

int platform_socket_unsent(int fd) {
    int bytes = 0;
    // SIOCOUTQNSD counts only bytes not yet sent; those sent and awaiting acknowledgement are left
    // out.
    return ioctl(fd, SIOCOUTQNSD, &bytes) < 0 ? -errno : bytes;
}

int platform_socket_set_reuseaddr(int fd) { return set_int_option(fd, SOL_SOCKET, SO_REUSEADDR, 1); }

int platform_socket_set_broadcast(int fd) { return set_int_option(fd, SOL_SOCKET, SO_BROADCAST, 1); }

int platform_socket_bind(int fd, PlatformInetAddress at) {
    sockaddr_in sa = to_sockaddr(at);
    return result(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

int platform_socket_listen(int fd, int backlog) { return result(listen(fd, backlog)); }

int platform_socket_name(int fd, PlatformInetAddress* out) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0) return -errno;
    *out = from_sockaddr(sa);
    return 0;
}

int platform_socket_accept(int fd, PlatformInetAddress* peer) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so both flags are
    // asked for here, in the same step that creates the descriptor.
    int r = accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (r < 0) return -errno;
    if (peer) *peer = from_sockaddr(sa);
    return r;
}

int platform_socket_connect(int fd, PlatformInetAddress to) {
    sockaddr_in sa = to_sockaddr(to);
    // On a non-blocking socket the usual answer is -EINPROGRESS. The outcome comes later: wait
    // until the socket is writable, then read platform_socket_pending_error.
    return result(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

int platform_socket_pending_error(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR also clears it, so a second call normally gives 0. A failure of getsockopt
    // itself comes back as a positive errno too, unlike in the neighbouring functions.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return errno;
    return err;
}

// A stream socket may take fewer than `n` bytes, so the caller has to send the rest. MSG_NOSIGNAL
// turns a broken connection into -EPIPE instead of a SIGPIPE that could end the process.
int64_t platform_socket_send(int fd, const void* data, size_t n, const PlatformInetAddress* to) {
    ssize_t r;
    if (to) {
        sockaddr_in sa = to_sockaddr(*to);
        r = sendto(fd, data, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        r = send(fd, data, n, MSG_NOSIGNAL);
    }
    return r < 0 ? -errno : r;
}

int64_t platform_socket_recv(int fd, void* buffer, size_t n, PlatformInetAddress* from) {
    if (!from) {
        // MSG_TRUNC is not used on this path: on a TCP socket it would throw the received bytes
        // away.
        ssize_t r = recv(fd, buffer, n, 0);
        return r < 0 ? -errno : r;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC reports a datagram's real length, so a cut one is told apart.
    ssize_t r = recvfrom(fd, buffer, n, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
    if (r < 0) return -errno;
    // A connected stream reports no sender address, and `*from` then keeps its old value.
    if (len >= sizeof sa) *from = from_sockaddr(sa);
    // A 10-byte datagram read with `n` = 4 gives r = 10 and so -EMSGSIZE; `*from` is already
    // filled by then.
    if (static_cast<size_t>(r) > n) return -EMSGSIZE;
    return r;
}

int platform_socket_wait(int fd, int events, int timeout_ms) {
    pollfd p{};
    p.fd = fd;
    if (events & PLATFORM_POLL_IN) p.events |= POLLIN;
    if (events & PLATFORM_POLL_OUT) p.events |= POLLOUT;
    int r;
    // An interrupted poll is neither a time-out nor a failure, so it is started again.
    do {
        r = poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -errno;
    if (r == 0) return 0;
    // poll reports a closed descriptor as an event and not as a failed call, so it is turned into
    // an error number here.
    if (p.revents & POLLNVAL) return -EBADF;
    int ready = 0;
    // A hang-up counts as readable so that the caller goes on to read and meets the end of the
    // stream.
    if (p.revents & (POLLIN | POLLHUP)) ready |= PLATFORM_POLL_IN;
    if (p.revents & POLLOUT) ready |= PLATFORM_POLL_OUT;
    if (p.revents & (POLLERR | POLLHUP)) ready |= PLATFORM_POLL_ERROR;
    return ready;
}

int platform_poll_many(PlatformPollItem* items, int count, int timeout_ms) {
    // Up to 16 items use the stack and need no allocation. `large` stays in scope for the whole
    // function because `p` may point into it.
    pollfd small[16];
    std::vector<pollfd> large;
    pollfd* p = small;
    if (count > 16) {
        large.resize(static_cast<size_t>(count));
        p = large.data();
    }
    for (int i = 0; i < count; ++i) {
        p[i] = pollfd{};
        p[i].fd = items[i].fd;
        if (items[i].events & PLATFORM_POLL_IN) p[i].events |= POLLIN;
        if (items[i].events & PLATFORM_POLL_OUT) p[i].events |= POLLOUT;
    }
    int r;
    do {
        r = poll(p, static_cast<nfds_t>(count), timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -errno;
    // Every item's `ready` is overwritten, with 0 on a time-out. After a failed poll the items are
    // left as they were.
    for (int i = 0; i < count; ++i) {
        int ready = 0;
        if (p[i].revents & (POLLIN | POLLHUP)) ready |= PLATFORM_POLL_IN;
        if (p[i].revents & POLLOUT) ready |= PLATFORM_POLL_OUT;
        // A closed descriptor marks only its own item as an error, where platform_socket_wait
        // returns -EBADF, so the other items still get their results.
        if (p[i].revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= PLATFORM_POLL_ERROR;
        items[i].ready = ready;
    }
    return r;
}

int platform_socket_set_nodelay(int fd) {
    int one = 1;
    return result(setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one));
}

// The probe settings are applied one by one, and a failure leaves the earlier ones in force. With
// idle 60, interval 10 and count 5, a silent peer is given up after about 60 + 5 * 10 = 110
// seconds.
int platform_socket_set_keepalive(int fd, int idle_s, int interval_s, int count) {
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0) return -errno;
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s) != 0) return -errno;
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s) != 0) return -errno;
    return result(setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count));
}

PlatformResolveError platform_resolve_ipv4(const char* name, uint32_t* ip_be, int* sys_errno) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int r = getaddrinfo(name, nullptr, &hints, &list);
    if (r != 0) {
        switch (r) {
            case EAI_NONAME: return PlatformResolveError::no_name;
            case EAI_AGAIN: return PlatformResolveError::again;
            case EAI_FAIL: return PlatformResolveError::fail;
#ifdef EAI_NODATA
            case EAI_NODATA: return PlatformResolveError::no_data;
#endif
#ifdef EAI_ADDRFAMILY
            case EAI_ADDRFAMILY: return PlatformResolveError::no_data;
#endif
            case EAI_SYSTEM:
                // errno carries the cause only for EAI_SYSTEM, so `*sys_errno` is left untouched
                // for the other results.
                if (sys_errno) *sys_errno = errno;
                return PlatformResolveError::system;
            default: return PlatformResolveError::fail;
        }
    }
    // Stands if the list holds no IPv4 entry; `*ip_be` is then not written.
    PlatformResolveError out = PlatformResolveError::no_data;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *ip_be = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            out = PlatformResolveError::none;
            break;
        }
    }
    freeaddrinfo(list);
    return out;
}

bool platform_local_ipv4(std::vector<uint32_t>* ips_be, int* error) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) < 0) {
        if (error) *error = -errno;
        return false;
    }
    // Cleared only once the listing has worked, so a failure leaves the caller's vector as it was.
    ips_be->clear();
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come first. The
        // loopback address is kept if its interface is up.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        ips_be->push_back(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return true;
}

void platform_raise_fd_limit() {
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit lim{};
        // A soft limit of 1024 under a hard limit of 4096 becomes 4096. An unprivileged process
        // may raise the soft limit this far but not beyond, and a refusal leaves the old limit in
        // force.
        if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
            lim.rlim_cur = lim.rlim_max;
            setrlimit(RLIMIT_NOFILE, &lim);
        }
    });
}

// IPv4 sockets of the machine: thin BSD-socket calls for the socket layer.
// Every call returns a descriptor or a count (>= 0) or the negated system
// error number, so the layer above can map the number without reading errno.
// Descriptors are close-on-exec; sends never raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Addresses and ports are in network byte order throughout.
struct PlatformInetAddress {
    uint32_t ip_be = 0;
    uint16_t port_be = 0;
};

int platform_socket_tcp();
int platform_socket_udp();
// shutdown both ways, then close; 0 or -errno (-EBADF for a bad descriptor).
int platform_socket_close(int fd);
// shutdown both ways and keep the descriptor: a call blocked on it in another
// thread wakes and fails, and its number cannot yet go to a new socket.
void platform_socket_shutdown(int fd);
int platform_socket_set_nonblocking(int fd, bool nonblocking);
// Linger off: a close hands unsent data to the system instead of resetting.
int platform_socket_set_linger_off(int fd);
int platform_socket_set_reuseaddr(int fd);
// SO_BROADCAST as a 4-byte integer.
int platform_socket_set_broadcast(int fd);
int platform_socket_bind(int fd, PlatformInetAddress at);
int platform_socket_listen(int fd, int backlog);
int platform_socket_name(int fd, PlatformInetAddress* out);
// accept4 with the new descriptor non-blocking and close-on-exec.
int platform_socket_accept(int fd, PlatformInetAddress* peer);
int platform_socket_connect(int fd, PlatformInetAddress to);
// The pending error of the socket (SO_ERROR) as a positive errno, 0 for none.
int platform_socket_pending_error(int fd);

// One send or sendto (to non-null) of up to n bytes; bytes sent or -errno.
int64_t platform_socket_send(int fd, const void* data, size_t n, const PlatformInetAddress* to);
// One recv or recvfrom (from non-null). A datagram longer than n gives
// -EMSGSIZE (its first n bytes are in the buffer).
int64_t platform_socket_recv(int fd, void* buffer, size_t n, PlatformInetAddress* from);

enum PlatformPollEvents : int { PLATFORM_POLL_IN = 1, PLATFORM_POLL_OUT = 2, PLATFORM_POLL_ERROR = 4 };
// Waits up to timeout_ms (0: just looks) for the events on one descriptor.
// The events that are ready (a hang-up counts as readable and as an error),
// 0 on time-out, -errno on failure. Works for any descriptor number.
int platform_socket_wait(int fd, int events, int timeout_ms);

// Several descriptors at once: each item's `ready` receives the events that
// are ready (as platform_socket_wait). The number of ready items, 0 on
// time-out, -errno on failure. A negative fd is skipped.
struct PlatformPollItem {
    int fd = -1;
    int events = 0;
    int ready = 0;
};
int platform_poll_many(PlatformPollItem* items, int count, int timeout_ms);

// Game connections: no send coalescing (small request-answer packets), and
// keepalive probes after idle_s seconds, every interval_s, giving up after
// count, so a peer that vanished without a word ends as a reset.
int platform_socket_set_nodelay(int fd);
int platform_socket_set_keepalive(int fd, int idle_s, int interval_s, int count);
// Asks the system to take more for the socket only while under `bytes` of
// what it took is unsent; what is sent and not yet acknowledged stays its
// own (its send buffer grows with the link).
int platform_socket_set_unsent_limit(int fd, int bytes);
// Bytes the system took for the socket and has not sent yet, or -errno.
int platform_socket_unsent(int fd);

// Resolution errors of getaddrinfo, kept apart from errno numbers.
enum class PlatformResolveError { none, no_name, again, fail, no_data, system };
// The first IPv4 address of a host name or dotted text; *sys_errno is set
// when the result is `system`.
PlatformResolveError platform_resolve_ipv4(const char* name, uint32_t* ip_be, int* sys_errno);
// IPv4 addresses of the interfaces that are up, in the system's order.
// False with -errno in *error when they cannot be listed.
bool platform_local_ipv4(std::vector<uint32_t>* ips_be, int* error);

// Raises the soft limit of open descriptors to the hard one (once per
// process; later calls do nothing), so a full socket table fits.
void platform_raise_fd_limit();

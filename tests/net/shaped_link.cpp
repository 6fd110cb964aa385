// The far namespace is made by a thread of its own and kept by its
// descriptor; a thread visits it (setns) to make the far tun device and
// sockets, and to run tc there, and returns. The delay line reads both tun
// devices without blocking and writes each packet to the other side once
// due: toward the far end after the delay, back at once (one delay line, as
// a delay on one side's output gives the round trip its time).
#include "tests/net/shaped_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "tests/net/net_test_support.h"

extern char** environ;

namespace {

constexpr const char* kDevice = "shaped0";
// Past this the line drops, as a full queue of a real link would.
constexpr std::size_t kMostHeld = 64u << 20;
// Packets of a tun device the delay line has not read yet.
constexpr int kLineRoom = 20000;
// The link's own queue ahead of its rate, in packets (120 ms at 100 Mbit).
constexpr const char* kLinkQueue = "1000";

std::string link_errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The calling thread in the namespace of `ns` until the guard goes, then back
// in that of `back`.
class InLinkNamespace {
public:
    InLinkNamespace(int ns, int back) : back_(back) { ok = setns(ns, CLONE_NEWNET) == 0; }
    ~InLinkNamespace() {
        if (ok) setns(back_, CLONE_NEWNET);
    }
    bool ok = false;

private:
    int back_;
};

// A tun device of the calling thread's namespace, addressed `self` with
// `peer` at the other end of the link, up; its descriptor non-blocking, or
// -1 with *why set.
int make_link_tun(const char* self, const char* peer, std::string* why) {
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = link_errno_text("/dev/net/tun");
        return -1;
    }
    ifreq req{};
    std::strncpy(req.ifr_name, kDevice, IFNAMSIZ - 1);
    req.ifr_flags = IFF_TUN | IFF_NO_PI;
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    auto set_address = [&](unsigned long request, const char* text) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, text, &a.sin_addr);
        std::memcpy(&req.ifr_addr, &a, sizeof a);
        return ioctl(s, request, &req) == 0;
    };
    bool ok = ioctl(fd, TUNSETIFF, &req) == 0 && s >= 0 && set_address(SIOCSIFADDR, self) &&
              set_address(SIOCSIFDSTADDR, peer);
    // Packets the link sent wait in the device until the delay line reads
    // them: room for seconds of them, so a delay line the machine starves
    // delays them rather than losing them.
    req.ifr_qlen = kLineRoom;
    ok = ok && ioctl(s, SIOCSIFTXQLEN, &req) == 0;
    if (ok) {
        ok = ioctl(s, SIOCGIFFLAGS, &req) == 0;
        req.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ok && ioctl(s, SIOCSIFFLAGS, &req) == 0;
    }
    if (!ok) *why = link_errno_text("the tun device");
    if (s >= 0) close(s);
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

// Runs tc with `args` in the calling thread's namespace, bounded in time;
// empty when it succeeded, else what it said.
std::string run_link_tc(const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return link_errno_text("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> argv;
    std::vector<std::string> all = {"tc"};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "tc", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    if (spawned != 0) {
        close(out[0]);
        return "tc could not be run (iproute2 missing?): " + std::string(std::strerror(spawned));
    }
    const double give_up = platform_clock_ms() + 10000;
    char buf[512];
    for (pollfd p{out[0], POLLIN, 0}; platform_clock_ms() < give_up && poll(&p, 1, 100) >= 0;) {
        if (!p.revents) continue;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && platform_clock_ms() < give_up) platform_sleep_ms(1);
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return "tc did not end";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    return "tc " + args.front() + " failed: " + said;
}

// htb holding the calling thread's namespace's side of the link to `mbit`.
std::string shape_link(double mbit) {
    const std::string rate = std::to_string(static_cast<long>(mbit * 1000)) + "kbit";
    std::string why = run_link_tc({"qdisc", "add", "dev", kDevice, "root", "handle", "1:", "htb", "default", "1"});
    if (why.empty())
        why = run_link_tc({"class", "add", "dev", kDevice, "parent", "1:", "classid", "1:1", "htb", "rate", rate, "ceil",
                      rate, "quantum", "60000"});
    if (why.empty())
        why = run_link_tc({"qdisc", "add", "dev", kDevice, "parent", "1:1", "handle", "10:", "pfifo", "limit", kLinkQueue});
    return why;
}

struct LinePacket {
    double due = 0;
    std::vector<std::uint8_t> bytes;
};

}  // namespace

ShapedLink::ShapedLink(double mbit, int delay_ms) : delay_ms_(delay_ms) {
    if (!make(mbit)) return;
    line_ = std::thread([this] { carry(); });
}

bool ShapedLink::make(double mbit) {
    if (!g_private_network) {
        unavailable_ = "no private network namespace, where a link may be made without touching the machine's";
        return false;
    }
    near_ns_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (near_ns_ < 0) {
        unavailable_ = link_errno_text("this thread's namespace");
        return false;
    }
    std::thread([this] {
        if (unshare(CLONE_NEWNET) != 0) {
            unavailable_ = link_errno_text("a namespace for the far end");
            return;
        }
        far_ns_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (far_ns_ < 0) unavailable_ = link_errno_text("the far end's namespace");
    }).join();
    if (far_ns_ < 0) return false;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        unavailable_ = link_errno_text("pipe");
        return false;
    }
    near_tun_ = make_link_tun(ShapedLink::kNearAddress, ShapedLink::kFarAddress, &unavailable_);
    if (near_tun_ < 0) return false;
    unavailable_ = shape_link(mbit);
    if (!unavailable_.empty()) return false;
    InLinkNamespace far(far_ns_, near_ns_);
    if (!far.ok) {
        unavailable_ = link_errno_text("entering the far end's namespace");
        return false;
    }
    far_tun_ = make_link_tun(ShapedLink::kFarAddress, ShapedLink::kNearAddress, &unavailable_);
    if (far_tun_ < 0) return false;
    unavailable_ = shape_link(mbit);
    return unavailable_.empty();
}

ShapedLink::~ShapedLink() {
    if (line_.joinable()) {
        const char stop = 1;
        (void)!write(wake_[1], &stop, 1);
        line_.join();
    }
    // The namespaces go with their last descriptor, the devices with them.
    for (int fd : {near_tun_, far_tun_, near_ns_, far_ns_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
}

int ShapedLink::connect_far(std::uint16_t port) const {
    if (!unavailable_.empty()) return -1;
    InLinkNamespace far(far_ns_, near_ns_);
    if (!far.ok) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ShapedLink::kNearAddress, &a.sin_addr);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

void ShapedLink::carry() {
    std::deque<LinePacket> toward_far;
    std::size_t held = 0;
    std::vector<std::uint8_t> buf(65536);
    for (;;) {
        const double now = platform_clock_ms();
        while (!toward_far.empty() && toward_far.front().due <= now) {
            const LinePacket& h = toward_far.front();
            (void)!write(far_tun_, h.bytes.data(), h.bytes.size());
            held -= h.bytes.size();
            toward_far.pop_front();
        }
        int wait = -1;
        if (!toward_far.empty()) wait = std::max(0, static_cast<int>(toward_far.front().due - now) + 1);
        pollfd p[3] = {{near_tun_, POLLIN, 0}, {far_tun_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 3, wait) < 0 && errno != EINTR) return;
        if (p[2].revents || ((p[0].revents | p[1].revents) & (POLLERR | POLLHUP | POLLNVAL))) return;
        // Toward the far end: held for the delay.
        for (ssize_t n; p[0].revents && (n = read(near_tun_, buf.data(), buf.size())) > 0;) {
            if (held + static_cast<std::size_t>(n) > kMostHeld) continue;
            toward_far.push_back({platform_clock_ms() + delay_ms_, {buf.begin(), buf.begin() + n}});
            held += static_cast<std::size_t>(n);
            most_held_ = std::max(most_held_.load(), held);
        }
        // Back: at once.
        for (ssize_t n; p[1].revents && (n = read(far_tun_, buf.data(), buf.size())) > 0;)
            (void)!write(near_tun_, buf.data(), static_cast<std::size_t>(n));
    }
}

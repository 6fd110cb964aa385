// Entry of the network tests: before any test runs the process moves into a
// network namespace of its own with only the loopback interface up, so the
// tests' servers and ports never meet another process's, and no packet can
// leave the machine. Where no namespace can be made the tests bind
// 127.0.0.1 only and run as they are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/net/net_test_support.h"
#include "tests/support/test_child.h"

bool g_private_network = false;

namespace {

bool write_file(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

bool loopback_up() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    if (ok) {
        req.ifr_flags |= IFF_UP;
        ok = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    }
    close(fd);
    return ok;
}

bool enter_private_network() {
    if (unshare(CLONE_NEWNET) == 0) return loopback_up();
    // Without the right to make one directly, a user namespace of our own
    // grants it; the user ids map to ourselves.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    write_file("/proc/self/setgroups", "deny");
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")) return false;
    if (!write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) return false;
    return loopback_up();
}

}  // namespace

int main(int argc, char** argv) {
    // A child of a test (the scripted game peer) is already inside the test's namespace.
    if (const std::optional<int> status = run_test_child_if_asked()) return *status;
    g_private_network = enter_private_network();
    if (!g_private_network) std::fprintf(stderr, "net tests: no private network namespace; binding 127.0.0.1 only\n");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

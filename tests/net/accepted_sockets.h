// The sockets of this process connected from `port`: on a host in this
// process, its side of every peer it accepted there, for tests that ask the
// system about them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Their descriptors; with `peer` (dotted text) only those connected to it.
inline std::vector<int> accepted_sockets(std::uint16_t port, const char* peer = nullptr) {
    std::vector<int> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(e.path().filename().c_str());
        sockaddr_in self{}, other{};
        socklen_t self_size = sizeof self, other_size = sizeof other;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &self_size) != 0 || self.sin_family != AF_INET ||
            ntohs(self.sin_port) != port || getpeername(fd, reinterpret_cast<sockaddr*>(&other), &other_size) != 0)
            continue;
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &other.sin_addr, text, sizeof text);
        if (!peer || std::string(text) == peer) out.push_back(fd);
    }
    return out;
}

// Helpers of the network tests: counting open descriptors, a plain BSD
// socket server on 127.0.0.1 run by a script on a thread, and a Python
// HTTP server over a folder. All traffic stays on loopback.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "net/sockets.h"
#include "platform/clock.h"
#include "tests/support/eventually.h"
#include "tests/support/loopback_sockets.h"

// 127.0.0.1:port as the runtime's socket layer takes it, port in host order.
inline SocketAddress loopback(uint16_t port) { return socket_make_address(127, 0, 0, 1, port); }

// Whether main moved the process into its own network namespace.
extern bool g_private_network;

inline bool send_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

inline bool send_all(int fd, const std::string& s) { return send_all(fd, s.data(), s.size()); }

// How many times `part` stands in a log, as the lines that name a peer or a
// player count its closes and refusals.
inline int lines_with(const std::string& log, const std::string& part) {
    int n = 0;
    for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
}

// Closes with a reset instead of an orderly end.
inline void close_with_reset(int fd) {
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

// Reads until the end of a request header (or the peer's end); the bytes.
inline std::string read_request(int fd) {
    std::string got;
    char buf[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kHangMs) <= 0) break;
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

// Accepts connections on 127.0.0.1 and hands each to the script, one after
// another, on a thread of its own; stops after `connections` or when the
// object goes.
class ScriptedServer {
public:
    using Script = std::function<void(int fd)>;
    explicit ScriptedServer(Script script, int connections = 1) : script_(std::move(script)) {
        listen_fd_ = loopback_listen(8, &port_);
        thread_ = std::thread([this, connections] {
            for (int i = 0; i < connections && !stop_; ++i) {
                pollfd p{listen_fd_, POLLIN, 0};
                while (!stop_ && poll(&p, 1, 50) == 0) {
                }
                if (stop_) break;
                int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) break;
                ++accepted_;
                script_(fd);
                close(fd);
            }
        });
    }
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        close(listen_fd_);
    }
    uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }
    std::atomic<bool>& stopping() { return stop_; }

private:
    Script script_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// `python3 -m http.server` over a folder, on 127.0.0.1 and a port of its
// choosing; killed when the object goes. port() is 0 when it did not start.
class PythonHttpServer {
public:
    explicit PythonHttpServer(const std::string& folder) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 2);
            execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                   folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // It announces "Serving HTTP on 127.0.0.1 port N ..." once it listens, or ends (the
        // pipe's end) when it cannot; a loaded machine may take many seconds to start Python.
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        const double give_up = platform_clock_ms() + kHangMs;
        while (line.find('\n') == std::string::npos && platform_clock_ms() < give_up &&
               poll(&p, 1, kHangMs) > 0 && read(out[0], &c, 1) == 1)
            line += c;
        close(out[0]);
        size_t at = line.find(" port ");
        if (at != std::string::npos) port_ = static_cast<uint16_t>(std::stoi(line.substr(at + 6)));
    }
    ~PythonHttpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

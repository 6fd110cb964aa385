// The socket layer and the download client beside plain BSD sockets on
// loopback: 64 KiB writes through slots against send()/recv() on the same
// kind of connection, and a 64 MiB download into a tmpfs file against a
// plain recv-to-file loop from the same server.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/http_get.h"
#include "net/sockets.h"
#include "tests/support/loopback_sockets.h"

namespace {

// Each transfer is measured twice, once through the project's socket slots or http_get and once
// with bare system calls, so that the gap between the pair is the cost of the layer. The two 64
// KiB benchmarks write and read on a single thread, so the socket buffers must take a whole block
// before anything reads it. The two download benchmarks each run their own DownloadServer, whose
// thread serves one connection at a time, and both write to the path target_file() picks.
constexpr size_t kWrite = 64 * 1024;
constexpr size_t kDownload = 64u << 20;

void BM_SlotSendReceive64KiB(benchmark::State& state) {
    socket_startup();
    int32_t listener = socket_tcp_listen(0);
    SocketAddress to = socket_make_address(127, 0, 0, 1, 0);
    to.port = socket_slot_address(listener).port;  // already in network order
    int32_t client = socket_tcp_connect(&to, 2000);
    // The handshake is finished by the kernel, so connecting first and accepting afterwards works
    // on one thread; -1 is taken as "nothing accepted yet" and tried again.
    int32_t server = -1;
    while (server == -1) server = socket_tcp_accept(listener, nullptr);
    std::vector<char> out(kWrite, 'x'), in(kWrite);
    for (auto _ : state) {
        socket_send(client, out.data(), kWrite, nullptr);
        int32_t got = socket_recv(server, in.data(), kWrite, true);
        // -2 is handled as "no data yet": wait up to a second for the server end to become
        // readable, then try again.
        while (got == -2) {
            socket_wait_readable(server, 1000);
            got = socket_recv(server, in.data(), kWrite, true);
        }
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWrite));
    socket_cleanup();
}
BENCHMARK(BM_SlotSendReceive64KiB);

void BM_PlainSendReceive64KiB(benchmark::State& state) {
    uint16_t port = 0;
    int listener = loopback_listen(16, &port);
    int client = loopback_connect(port);
    int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<char> out(kWrite, 'x'), in(kWrite);
    for (auto _ : state) {
        size_t sent = 0;
        while (sent < kWrite) sent += static_cast<size_t>(send(client, out.data() + sent, kWrite - sent, MSG_NOSIGNAL));
        // MSG_WAITALL makes one call gather the whole block, so no bytes are left over to be read
        // by the next iteration.
        ssize_t got = recv(server, in.data(), kWrite, MSG_WAITALL);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWrite));
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(BM_PlainSendReceive64KiB);

// Answers every request with a header and kDownload bytes, then closes.
class DownloadServer {
public:
    DownloadServer() : body_(1 << 20, 'd') {
        fd_ = loopback_listen(16, &port_);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // The 50 ms timeout lets an idle thread look at stop_ about twenty times a second;
                // without it the destructor's join could wait forever for a client.
                if (poll(&p, 1, 50) != 1) continue;
                int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                char req[1024];
                // The request is read but not parsed, so whatever path is asked for gets the same
                // answer.
                recv(c, req, sizeof req, 0);
                const char* header = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
                send(c, header, std::strlen(header), MSG_NOSIGNAL);
                // body_ is 1 MiB, so 64 rounds make up the 64 MiB of kDownload.
                for (size_t sent = 0; sent < kDownload; sent += body_.size())
                    if (send(c, body_.data(), body_.size(), MSG_NOSIGNAL) <= 0) break;
                // The header gives no Content-Length, so closing the connection is what tells the
                // client that the body is complete.
                close(c);
            }
        });
    }
    ~DownloadServer() {
        // The order matters: the flag ends the loop, the join waits for the thread, and only then
        // is the descriptor it polls closed.
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    std::string body_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Prefers shared memory, so that disk speed stays out of the download times, and falls back to
// /tmp where /dev/shm cannot be written.
std::string target_file() {
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm/tarmino_bench_download" : "/tmp/tarmino_bench_download";
}

void BM_HttpGet64MiB(benchmark::State& state) {
    DownloadServer server;
    const std::string file = target_file();
    for (auto _ : state) {
        bool ok = http_get("127.0.0.1", "/big", server.port(), file.c_str(), nullptr, 0, 2000);
        if (!ok) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownload));
    unlink(file.c_str());
}
// Wall time is used because the calling thread spends part of each download waiting for the server
// thread, which its own CPU time would not show.
BENCHMARK(BM_HttpGet64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRecvToFile64MiB(benchmark::State& state) {
    DownloadServer server;
    const std::string file = target_file();
    std::vector<char> buf(64 * 1024);
    for (auto _ : state) {
        int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int c = loopback_connect(server.port());
        const char* request = "GET /big HTTP/1.0\r\nHost:127.0.0.1\r\n\r\n";
        send(c, request, std::strlen(request), MSG_NOSIGNAL);
        std::string head;
        bool in_body = false;
        for (;;) {
            ssize_t n = recv(c, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            const char* p = buf.data();
            size_t len = static_cast<size_t>(n);
            if (!in_body) {
                head.append(p, len);
                size_t end = head.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                in_body = true;
                // Counts the bytes of this read that still belong to the header. The header is 59
                // bytes long: if 20 came earlier and this read brings 80, head holds 100, so skip
                // is 59 - (100 - 80) = 39 and 41 body bytes remain. If the header ends exactly
                // with the read, len becomes 0 and the write below does nothing.
                size_t skip = end + 4 - (head.size() - len);
                p += skip;
                len -= skip;
            }
            if (write(out, p, len) != static_cast<ssize_t>(len)) break;
        }
        close(c);
        close(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownload));
    unlink(file.c_str());
}
BENCHMARK(BM_PlainRecvToFile64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// A scripted peer of the network game over a plain BSD socket, for tests
// that play the host or a hostile joiner byte by byte. Every wait is
// bounded (5 s), so a fault shows as a failed check, never as a hang.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/netgame_framing.h"
#include "net/netgame_packet.h"
#include "tests/net/net_test_support.h"
#include "tests/support/eventually.h"

class RawPeer {
public:
    explicit RawPeer(int fd) : fd_(fd) {}
    static RawPeer connect_to(uint16_t port) { return RawPeer(loopback_connect(port)); }
    RawPeer(RawPeer&& o) noexcept : fd_(o.fd_), framer_(o.framer_), pending_(std::move(o.pending_)), eof_(o.eof_) {
        o.fd_ = -1;
    }
    RawPeer& operator=(RawPeer&&) = delete;
    ~RawPeer() { close_now(); }

    int fd() const { return fd_; }
    void close_now() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool send_bytes(const std::string& bytes) { return send_all(fd_, bytes); }
    bool send(const NetPacket& p) { return send_bytes(bytes_of(p)); }
    static std::string bytes_of(const NetPacket& p) {
        std::string out(NET_PACKET_BUFFER_SIZE, '\0');
        out.resize(net_packet_encode(p, reinterpret_cast<std::uint8_t*>(out.data())));
        return out;
    }
    // Exactly n bytes within the wait; "" when they do not come.
    std::string read_bytes(std::size_t n, int wait_ms = kHangMs) {
        while (pending_.size() < n && fill(wait_ms)) {
        }
        if (pending_.size() < n) return "";
        std::string out(pending_.begin(), pending_.begin() + static_cast<long>(n));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
        return out;
    }
    // The next whole packet; false at the end of the stream or the wait.
    bool read(NetPacket* out, int wait_ms = kHangMs) {
        for (;;) {
            std::size_t used = 0;
            NetFrameResult r = NetFrameResult::need_more;
            if (!pending_.empty()) {
                r = net_framer_feed(framer_, reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size(), &used);
                pending_.erase(0, used);
            }
            if (r == NetFrameResult::packet) {
                *out = framer_.packet;
                return true;
            }
            if (r == NetFrameResult::too_long) return false;
            if (pending_.empty() && !fill(wait_ms)) return false;
        }
    }
    // True when the other side ends the connection within the wait (what
    // it still sent is read and dropped).
    bool ended_by_other_side(int wait_ms = kHangMs) {
        pending_.clear();
        while (fill(wait_ms)) pending_.clear();
        return eof_;
    }

private:
    bool fill(int wait_ms) {
        if (fd_ < 0 || eof_) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return false;
        char buf[65536];
        ssize_t r = recv(fd_, buf, sizeof buf, 0);
        if (r <= 0) {
            eof_ = true;
            return false;
        }
        pending_.append(buf, static_cast<std::size_t>(r));
        return true;
    }

    int fd_ = -1;
    NetFramer framer_;
    std::string pending_;
    bool eof_ = false;
};

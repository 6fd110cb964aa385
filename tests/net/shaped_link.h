// A network link of a given rate and delay for the tests, inside the test's
// own network namespace: a second namespace holds the far end, joined to the
// test's by a tun device on each side and a delay line between them (a thread
// that holds each packet toward the far end for the delay), and tc's htb holds
// each side's output to the rate. Sockets made with connect_far() live at the
// far end and reach the near end's address through the link; everything else
// of the test stays near. Where a namespace, a tun device or tc cannot be had
// (no private network, no right to make one, no iproute2) the link is not made
// and unavailable() says why, for the test to skip with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

class ShapedLink {
public:
    // A link of `mbit` megabits a second each way, the packets toward the
    // far end held `delay_ms` (the round trip's time beyond the machine's).
    ShapedLink(double mbit, int delay_ms);
    ~ShapedLink();
    ShapedLink(const ShapedLink&) = delete;
    ShapedLink& operator=(const ShapedLink&) = delete;

    // Why the link could not be made; empty when it is up.
    const std::string& unavailable() const { return unavailable_; }
    // A TCP socket at the far end connected to `port` of the near end, or -1.
    int connect_far(std::uint16_t port) const;
    // The most bytes (IP packets whole) the delay line held toward the far
    // end at once: bytes the near side had sent and the far side not yet
    // received, so never more than the near side's sockets had in flight.
    std::size_t most_held_toward_far() const { return most_held_.load(); }

    // The addresses of the link's ends, as dotted text.
    static constexpr const char* kNearAddress = "10.77.0.1";
    static constexpr const char* kFarAddress = "10.77.0.2";

private:
    bool make(double mbit);
    void carry();

    int near_ns_ = -1, far_ns_ = -1;
    int near_tun_ = -1, far_tun_ = -1;
    int wake_[2] = {-1, -1};
    int delay_ms_ = 0;
    std::string unavailable_;
    std::atomic<std::size_t> most_held_{0};
    std::thread line_;
};

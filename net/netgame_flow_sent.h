// What a sender sent lately, by recipient: its last NET_SENT_WINDOW to
// 2 x NET_SENT_WINDOW bytes, whenever they went, so a sender held (and so
// sending nothing) is still known by what it sent before: a flood at one
// player from a broadcast that one slow player cannot keep up with. A
// packet counts once per recipient however many of its players get it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The window, in bytes the sender sent its recipients.
inline constexpr std::uint64_t NET_SENT_WINDOW = 256u << 10;

struct NetFlowSent {
    // Running counts by recipient: a peer by its number modulo the size (two
    // live peers rarely share one, and then only look like one recipient),
    // the host's own program at 0; and those counts when the window began and
    // when the one before it did.
    static constexpr std::size_t kRecipients = 256;
    std::array<std::uint64_t, kRecipients> to{};
    std::array<std::uint64_t, kRecipients> newer{};
    std::array<std::uint64_t, kRecipients> older{};
    std::uint64_t total = 0;
    std::uint64_t total_newer = 0;
    std::uint64_t total_older = 0;
};

// The recipient's place: 0 for the host's program, else by peer number.
inline std::size_t net_flow_sent_slot(std::uint64_t serial) {
    return serial == 0 ? 0 : 1 + (serial - 1) % (NetFlowSent::kRecipients - 1);
}
// A packet of `bytes` went to the recipient numbered `serial` (0: the host's program).
void net_flow_sent_add(NetFlowSent& s, std::uint64_t serial, std::size_t bytes);
// What went to that recipient lately.
inline std::uint64_t net_flow_sent_to(const NetFlowSent& s, std::uint64_t serial) {
    const std::size_t at = net_flow_sent_slot(serial);
    return s.to[at] - s.older[at];
}
// What went to all lately.
inline std::uint64_t net_flow_sent_lately(const NetFlowSent& s) { return s.total - s.total_older; }
// How many recipients got any of it.
std::uint32_t net_flow_sent_recipients(const NetFlowSent& s);

// A packet waiting in a queue (a player's messages, the answers for the
// commands), allocated to the size of its payload. Apart from the session
// record, so the unread bound can price a node without knowing the session.
#pragma once

#include <cstdint>

#include "net/netgame_packet.h"

// A packet in a queue, allocated to the size of its payload: the node's
// fields, then the payload's bytes and a NUL, so a short message costs a
// few dozen bytes, not a whole packet buffer.
struct NetPacketNode {
    NetPacketNode* prev = nullptr;
    NetPacketNode* next = nullptr;
    // In a player's queue, the unread account it is charged to (netgame_unread.h).
    std::uint64_t source = 0;
    std::uint8_t type = 0;
    std::uint16_t length = 0;
    std::uint16_t to = 0;
    std::uint16_t from = 0;

    // A node holding `packet` with `to` in place of its own; null when out of memory.
    static NetPacketNode* make(const NetPacket& packet, std::uint16_t to) noexcept;
    // The payload, `length` bytes and a NUL after them.
    const std::uint8_t* payload() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
    // The whole packet again.
    NetPacket packet() const;
    // Nodes come only from make(), whose storage is one block.
    static void operator delete(void* p) { ::operator delete(p); }

private:
    NetPacketNode() = default;
};

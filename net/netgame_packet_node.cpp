// A queued packet's one block: the node, then the payload and a NUL.
#include "net/netgame_packet_node.h"

#include <cstring>
#include <new>

NetPacketNode* NetPacketNode::make(const NetPacket& packet, std::uint16_t to) noexcept {
    // One byte more for the NUL: a 5-byte payload takes the node plus 6. With nothrow a failed
    // allocation comes back as null, which the caller must check for.
    void* block = ::operator new(sizeof(NetPacketNode) + packet.length + 1u, std::nothrow);
    if (!block) return nullptr;
    auto* node = new (block) NetPacketNode;
    node->type = packet.type;
    node->length = packet.length;
    node->to = to;
    node->from = packet.from;
    auto* payload = reinterpret_cast<std::uint8_t*>(node + 1);
    std::memcpy(payload, packet.payload, packet.length);
    payload[packet.length] = 0;
    return node;
}

// Copies the payload out, so the result does not depend on the node's block.
NetPacket NetPacketNode::packet() const { return net_packet_make(type, to, from, payload(), length); }

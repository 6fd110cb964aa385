// The packet codec: byte shifts between the wire order (little-endian) and
// the decoded fields, identical on any machine.
#include "net/netgame_packet.h"

#include <cstring>

#include "core/byte_order.h"

// The offsets are fixed: type at 0, length at 1, to at 3, from at 5. The output code's make
// rewrites bytes 3 and 4 of each encoded copy directly, so moving `to` here would break its
// copies.
void net_packet_header_write(std::uint8_t out[NET_PACKET_HEADER_SIZE], std::uint8_t type, std::uint16_t length,
                             std::uint16_t to, std::uint16_t from) {
    out[0] = type;
    store_le16(out + 1, length);
    store_le16(out + 3, to);
    store_le16(out + 5, from);
}

NetPacketHeader net_packet_header_read(const std::uint8_t in[NET_PACKET_HEADER_SIZE]) {
    NetPacketHeader h;
    h.type = in[0];
    // Returned as it stands in the bytes, so it can be up to 65535; made_size_at steps from one
    // made copy to the next by it.
    h.length = load_le16(in + 1);
    h.to = load_le16(in + 3);
    h.from = load_le16(in + 5);
    return h;
}

NetPacket net_packet_make(std::uint8_t type, std::uint16_t to, std::uint16_t from, const void* payload,
                          std::size_t length) {
    NetPacket p;
    p.type = type;
    p.to = to;
    p.from = from;
    // Cut before the copy: 1500 becomes 1024, and the NUL below then lands in payload[1024], the
    // one spare byte.
    if (length > NET_PACKET_PAYLOAD_SIZE) length = NET_PACKET_PAYLOAD_SIZE;
    // With a null payload the length is still kept, and the bytes stay zero from NetPacket's
    // initialiser.
    if (payload && length > 0) std::memcpy(p.payload, payload, length);
    p.length = static_cast<std::uint16_t>(length);
    p.payload[length] = 0;
    return p;
}

NetPacket net_packet_make_u16(std::uint8_t type, std::uint16_t to, std::uint16_t from, std::uint16_t value) {
    std::uint8_t bytes[2];
    store_le16(bytes, value);
    return net_packet_make(type, to, from, bytes, 2);
}

std::size_t net_packet_encode(const NetPacket& packet, std::uint8_t* out) {
    // The header carries the cut length, so it agrees with the bytes copied; the NUL after the
    // payload is not encoded.
    const std::size_t length = packet.length > NET_PACKET_PAYLOAD_SIZE ? NET_PACKET_PAYLOAD_SIZE : packet.length;
    net_packet_header_write(out, packet.type, static_cast<std::uint16_t>(length), packet.to, packet.from);
    std::memcpy(out + NET_PACKET_HEADER_SIZE, packet.payload, length);
    return NET_PACKET_HEADER_SIZE + length;
}

NetPacket net_create_request(std::uint16_t id, bool hidden, const char* name) {
    std::uint8_t payload[NET_CREATE_PAYLOAD_SIZE] = {};
    payload[0] = payload[1] = payload[2] = payload[3] = 0xFF;  // slot -1
    store_le16(payload + 4, id);
    payload[6] = hidden ? 1 : 0;
    payload[7] = 0;
    if (name) {
        std::size_t n = std::strlen(name);
        if (n > NET_NAME_SIZE - 1) n = NET_NAME_SIZE - 1;
        std::memcpy(payload + 8, name, n);
    }
    return net_packet_make(NET_PACKET_CREATE_PLAYER, NET_HOST_ID, 0, payload, sizeof payload);
}

bool net_create_request_read(const NetPacket& packet, NetCreateFields* out) {
    // Also keeps packet.length - 8u below from wrapping; on false, `out` is left untouched.
    if (packet.length < NET_CREATE_PAYLOAD_MIN) return false;
    out->hidden = packet.payload[6] != 0;
    // The name ends at its NUL, at 127 characters or at the payload's end,
    // whichever comes first: a peer need not terminate it.
    std::size_t limit = packet.length - 8u;
    // A full 136-byte payload gives 128, cut to 127 so that name[127] can hold the NUL.
    if (limit > NET_NAME_SIZE - 1) limit = NET_NAME_SIZE - 1;
    std::size_t n = 0;
    while (n < limit && packet.payload[8 + n] != 0) ++n;
    std::memcpy(out->name, packet.payload + 8, n);
    out->name[n] = 0;
    return true;
}

std::uint16_t net_packet_u16(const NetPacket& packet) {
    if (packet.length < 2) return 0;
    return load_le16(packet.payload);
}

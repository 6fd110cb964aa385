// The network game's packet: the 7-byte little-endian header (type, length,
// to, from) and a payload of up to 1024 bytes, its types and ids, and the
// codec between the wire bytes and the decoded form, kept in separate
// buffers so no field is ever converted in place.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t NET_PACKET_CREATE_PLAYER = 1;
inline constexpr std::uint8_t NET_PACKET_PLAYER_CREATED = 2;
inline constexpr std::uint8_t NET_PACKET_MESSAGE = 3;
inline constexpr std::uint8_t NET_PACKET_REMOVE_PLAYER = 4;
inline constexpr std::uint8_t NET_PACKET_PLAYER_COUNT = 0x65;
inline constexpr std::uint8_t NET_PACKET_PLAYER_ID = 0x66;
inline constexpr std::uint8_t NET_PACKET_PLAYER_NAME = 0x67;
inline constexpr std::uint8_t NET_PACKET_HELLO = 0x68;
// Types from here up that come from the host's serving side are answers.
inline constexpr std::uint8_t NET_PACKET_FIRST_ANSWER = 100;

inline constexpr int NET_PACKET_HEADER_SIZE = 7;
inline constexpr int NET_PACKET_PAYLOAD_SIZE = 1024;
// Header, the largest payload and the NUL stored after it.
inline constexpr int NET_PACKET_BUFFER_SIZE = NET_PACKET_HEADER_SIZE + NET_PACKET_PAYLOAD_SIZE + 1;
inline constexpr int NET_CREATE_PAYLOAD_SIZE = 136;
// A create request shorter than this lacks even its hidden flag.
inline constexpr int NET_CREATE_PAYLOAD_MIN = 8;
inline constexpr int NET_NAME_SIZE = 128;
inline constexpr int NET_DEFAULT_PORT = 27910;

inline constexpr std::uint16_t NET_HOST_ID = 0;
inline constexpr std::uint16_t NET_FIRST_PLAYER_ID = 101;
inline constexpr std::uint16_t NET_LAST_PLAYER_ID = 0xFEFF;
inline constexpr std::uint16_t NET_ID_NEW = 0xFF00;
inline constexpr std::uint16_t NET_ID_REQUEST_SENT = 0xFFFC;
inline constexpr std::uint16_t NET_ID_REQUEST_QUEUED = 0xFFFE;
inline constexpr std::uint16_t NET_ID_EVERYONE = 0xFFFF;

inline bool net_id_assigned(std::uint32_t id) { return id >= 1 && id <= NET_LAST_PLAYER_ID; }

// A decoded packet; payload[length] is always 0 so a text payload reads as
// a C string.
struct NetPacket {
    std::uint8_t type = 0;
    std::uint16_t length = 0;
    std::uint16_t to = 0;
    std::uint16_t from = 0;
    std::uint8_t payload[NET_PACKET_PAYLOAD_SIZE + 1] = {};
};

struct NetPacketHeader {
    std::uint8_t type = 0;
    std::uint16_t length = 0;
    std::uint16_t to = 0;
    std::uint16_t from = 0;
};

void net_packet_header_write(std::uint8_t out[NET_PACKET_HEADER_SIZE], std::uint8_t type, std::uint16_t length,
                             std::uint16_t to, std::uint16_t from);
NetPacketHeader net_packet_header_read(const std::uint8_t in[NET_PACKET_HEADER_SIZE]);

// A packet with the payload copied in (at most 1024 bytes are taken).
NetPacket net_packet_make(std::uint8_t type, std::uint16_t to, std::uint16_t from, const void* payload = nullptr,
                          std::size_t length = 0);
// A packet whose payload is one u16.
NetPacket net_packet_make_u16(std::uint8_t type, std::uint16_t to, std::uint16_t from, std::uint16_t value);
// Header and payload into out (NET_PACKET_BUFFER_SIZE bytes); the byte count.
std::size_t net_packet_encode(const NetPacket& packet, std::uint8_t* out);

// A create request: slot -1, the given id and hidden flag, flag 0 and the
// name cut to 127 characters.
NetPacket net_create_request(std::uint16_t id, bool hidden, const char* name);
// What the host reads of a create request; false when it is too short.
struct NetCreateFields {
    bool hidden = false;
    char name[NET_NAME_SIZE] = {};
};
bool net_create_request_read(const NetPacket& packet, NetCreateFields* out);

// The payload's first u16; 0 when the payload is shorter than 2 bytes.
std::uint16_t net_packet_u16(const NetPacket& packet);

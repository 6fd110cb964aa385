// Cutting a connection's byte stream into packets: a receive state per
// connection that takes whatever bytes have arrived, however they were split,
// and completes a packet over as many reads as it takes, so a header or a
// payload in pieces never throws the stream out of step and nothing waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/netgame_packet.h"

struct NetFramer {
    std::uint8_t header[NET_PACKET_HEADER_SIZE] = {};
    int header_have = 0;
    int payload_have = 0;
    // The packet being filled; whole once feed reports `packet`.
    NetPacket packet;
};

enum class NetFrameResult {
    need_more,  // every byte given was taken; no packet is complete
    packet,     // framer.packet is whole; *used bytes were taken
    too_long,   // a header announced more than 1024 bytes: the stream is unusable
};

// Takes bytes up to the end of at most one packet. After `packet` the next
// call starts a new one; after `too_long` the framer stays so until reset.
NetFrameResult net_framer_feed(NetFramer& framer, const std::uint8_t* data, std::size_t n, std::size_t* used);
// Whether part of a packet has been taken (it is dropped when the stream ends).
bool net_framer_partial(const NetFramer& framer);
void net_framer_reset(NetFramer& framer);

// The receive state machine: header bytes first, then the payload the
// header announced; the payload lands straight in the decoded packet.
#include "net/netgame_framing.h"

#include <cstring>

// Progress lives in header_have and payload_have, so a call resumes wherever the last one stopped;
// bytes past the packet's end stay with the caller, who passes them again from *used on.
NetFrameResult net_framer_feed(NetFramer& f, const std::uint8_t* data, std::size_t n, std::size_t* used) {
    std::size_t taken = 0;
    // A refused header stays counted as full, so each later call ends here and takes nothing until
    // a reset.
    if (f.header_have == NET_PACKET_HEADER_SIZE && f.packet.length > NET_PACKET_PAYLOAD_SIZE) {
        *used = 0;
        return NetFrameResult::too_long;
    }
    if (f.header_have < NET_PACKET_HEADER_SIZE) {
        std::size_t want = static_cast<std::size_t>(NET_PACKET_HEADER_SIZE - f.header_have);
        std::size_t take = n < want ? n : want;
        std::memcpy(f.header + f.header_have, data, take);
        f.header_have += static_cast<int>(take);
        taken += take;
        if (f.header_have < NET_PACKET_HEADER_SIZE) {
            *used = taken;
            return NetFrameResult::need_more;
        }
        const NetPacketHeader h = net_packet_header_read(f.header);
        f.packet.type = h.type;
        f.packet.length = h.length;
        f.packet.to = h.to;
        f.packet.from = h.from;
        f.payload_have = 0;
        if (h.length > NET_PACKET_PAYLOAD_SIZE) {
            *used = taken;
            return NetFrameResult::too_long;
        }
    }
    // A zero length wants nothing more, so such a packet completes in the call that ends its
    // header.
    std::size_t want = static_cast<std::size_t>(f.packet.length - f.payload_have);
    std::size_t left = n - taken;
    std::size_t take = left < want ? left : want;
    std::memcpy(f.packet.payload + f.payload_have, data + taken, take);
    f.payload_have += static_cast<int>(take);
    taken += take;
    *used = taken;
    if (f.payload_have < f.packet.length) return NetFrameResult::need_more;
    // The terminator lands past the payload, so a full-length one needs a spare byte in the
    // buffer.
    f.packet.payload[f.packet.length] = 0;
    // Only the counts are cleared: the packet stays readable until a later call completes another
    // header.
    f.header_have = 0;
    f.payload_have = 0;
    return NetFrameResult::packet;
}

// header_have stays full while the payload fills, so it covers both stages.
bool net_framer_partial(const NetFramer& f) { return f.header_have > 0; }

void net_framer_reset(NetFramer& f) {
    f.header_have = 0;
    f.payload_have = 0;
}

// The packet codec and the framer: wire bytes of the header and the create
// request, and one stream of packets cut at every position, dripped a byte
// at a time, with oversized lengths and with a payload cut short.
#include "net/netgame_framing.h"
#include "net/netgame_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns packets into wire bytes and back, checking both the exact layout and that cuts in the
// stream do not matter. encode() yields a packet's bytes, frame() feeds a stream to one NetFramer
// and collects the outcome in a Framed, and text() makes payloads comparable. The framer holds a
// half-received packet between feeds, so frame() must offer it the pieces in stream order. The
// codec tests call the packet functions directly, with no framer between.
std::vector<std::uint8_t> encode(const NetPacket& p) {
    std::vector<std::uint8_t> out(NET_PACKET_BUFFER_SIZE);
    out.resize(net_packet_encode(p, out.data()));
    return out;
}

std::string text(const NetPacket& p) { return std::string(reinterpret_cast<const char*>(p.payload), p.length); }

// The outcome of one stream: packets completed in order, whether a length was refused, and whether
// the framer was left inside an unfinished packet. A refused length also counts as partial.
struct Framed {
    std::vector<NetPacket> packets;
    bool too_long = false;
    bool partial = false;
};

// Feeds the stream in the given chunk sizes (the last chunk takes the rest).
Framed frame(const std::vector<std::uint8_t>& stream, const std::vector<std::size_t>& cuts) {
    // Cuts are offsets into the stream and must be ascending and no larger than its size: a larger
    // one would feed bytes past its end. Equal or zero cuts merely make an empty piece, which the
    // inner loop skips.
    Framed f;
    NetFramer framer;
    std::size_t at = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(stream.size());
    for (std::size_t end : ends) {
        while (at < end && !f.too_long) {
            std::size_t used = 0;
            // One feed gives at most one packet, and `used` tells where the next begins. The
            // packet is copied out because the framer's single packet is filled again later.
            NetFrameResult r = net_framer_feed(framer, stream.data() + at, end - at, &used);
            at += used;
            if (r == NetFrameResult::packet) f.packets.push_back(framer.packet);
            if (r == NetFrameResult::too_long) f.too_long = true;
        }
    }
    f.partial = net_framer_partial(framer);
    return f;
}

}  // namespace

TEST(NetgameCodec, HeaderAndCreateRequestBytes) {
    NetPacket hello = net_packet_make_u16(NET_PACKET_HELLO, 101, 0, 1);
    // Type, then length, receiver and sender as little-endian pairs, then the payload: 2, 101, 0
    // and the value 1.
    const std::vector<std::uint8_t> want = {0x68, 2, 0, 101, 0, 0, 0, 1, 0};
    EXPECT_EQ(encode(hello), want);

    std::vector<std::uint8_t> create = encode(net_create_request(NET_ID_REQUEST_QUEUED, true, "query"));
    // 7 header bytes and a payload of 136: 8 bytes of flags, then a name field of 128. The name
    // therefore starts at byte 15 of the packet.
    ASSERT_EQ(create.size(), 7u + 136u);
    const std::vector<std::uint8_t> head = {1, 136, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 1, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(create.begin(), create.begin() + 15), head);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&create[15]), 5), "query");
    // The rest of the name field must be zero, so a short name leaves no stray bytes on the wire.
    for (std::size_t i = 20; i < create.size(); ++i) EXPECT_EQ(create[i], 0) << i;

    const NetPacketHeader h = net_packet_header_read(std::vector<std::uint8_t>{3, 0x34, 0x12, 0xFF, 0xFF, 0x65, 0}.data());
    EXPECT_EQ(h.type, 3);
    EXPECT_EQ(h.length, 0x1234);
    EXPECT_EQ(h.to, 0xFFFF);
    EXPECT_EQ(h.from, 101);
}

TEST(NetgameCodec, CreateRequestNamesAndShortPayloads) {
    const std::string long_name(200, 'x');
    struct Case {
        const char* what;
        std::vector<std::uint8_t> payload;
        bool ok;
        bool hidden;
        std::string name;
    };
    std::vector<std::uint8_t> full(136, 0);
    // The hidden flag is payload byte 6 and the name begins at byte 8. The zeros of the vector end
    // the copied name.
    full[6] = 1;
    std::memcpy(&full[8], "ann", 3);
    // Adds no terminator, so `bob` makes 11 bytes and the reader has to end the name where the
    // payload ends.
    auto flags_then = [](const std::string& name) {
        std::string bytes(8, '\0');
        bytes += name;
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    const std::vector<std::uint8_t> unterminated = flags_then("bob");
    const std::vector<std::uint8_t> overlong = flags_then(long_name);
    const Case cases[] = {
        {"whole request", full, true, true, "ann"},
        {"name ends with the payload", unterminated, true, false, "bob"},
        {"name cut to 127", overlong, true, false, std::string(127, 'x')},
        {"bare flags", std::vector<std::uint8_t>(8, 0), true, false, ""},
        {"7 bytes", std::vector<std::uint8_t>(7, 1), false, false, ""},
        {"empty", {}, false, false, ""},
    };
    for (const Case& c : cases) {
        NetPacket p = net_packet_make(NET_PACKET_CREATE_PLAYER, 0, 0, c.payload.data(), c.payload.size());
        NetCreateFields f;
        ASSERT_EQ(net_create_request_read(p, &f), c.ok) << c.what;
        // The fields of a refused request are not looked at.
        if (!c.ok) continue;
        EXPECT_EQ(f.hidden, c.hidden) << c.what;
        EXPECT_EQ(std::string(f.name), c.name) << c.what;
    }
    // A payload of one byte reads as 0, not 5: a value needs both its bytes.
    EXPECT_EQ(net_packet_u16(net_packet_make(NET_PACKET_PLAYER_ID, 0, 0, "\x05", 1)), 0);
    EXPECT_EQ(net_packet_u16(net_packet_make_u16(NET_PACKET_PLAYER_ID, 0, 0, 0xBEEF)), 0xBEEF);
    // A payload longer than the buffer is cut at 1024 and still terminated.
    std::string big(2000, 'a');
    NetPacket p = net_packet_make(NET_PACKET_MESSAGE, 1, 2, big.data(), big.size());
    EXPECT_EQ(p.length, 1024);
    // The terminator lies behind the largest payload, so the array must hold at least 1025 bytes.
    EXPECT_EQ(p.payload[1024], 0);
}

TEST(NetgameFraming, AStreamCutAnywhereGivesTheSamePackets) {
    // Payloads of 0, 2, 136, 1024 and 2 bytes, with 7 of header for each packet, make a stream of
    // 1199 bytes.
    std::vector<NetPacket> sent = {
        net_packet_make(NET_PACKET_PLAYER_COUNT, 0, 101),
        net_packet_make_u16(NET_PACKET_PLAYER_ID, 0, 101, 3),
        net_create_request(NET_ID_REQUEST_QUEUED, false, "ann"),
        net_packet_make(NET_PACKET_MESSAGE, 0xFFFF, 101, std::string(1024, 'm').data(), 1024),
        net_packet_make(NET_PACKET_MESSAGE, 102, 101, "hi", 2),
    };
    std::vector<std::uint8_t> stream;
    for (const NetPacket& p : sent) {
        auto bytes = encode(p);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    auto check = [&](const Framed& f, const std::string& how) {
        // Stops this check alone, before the indexing below; the other cuts still run.
        ASSERT_EQ(f.packets.size(), sent.size()) << how;
        EXPECT_FALSE(f.too_long) << how;
        EXPECT_FALSE(f.partial) << how;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(f.packets[i].type, sent[i].type) << how;
            EXPECT_EQ(f.packets[i].to, sent[i].to) << how;
            EXPECT_EQ(f.packets[i].from, sent[i].from) << how;
            EXPECT_EQ(text(f.packets[i]), text(sent[i])) << how;
            // `hi` follows 1024 letters m, so a missing terminator could show here as a leftover
            // m.
            EXPECT_EQ(f.packets[i].payload[f.packets[i].length], 0) << how;
        }
    };
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) check(frame(stream, {cut}), "cut at " + std::to_string(cut));
    // Two cuts spread a header over three pieces. With a = 8, the second header (bytes 7 to 13)
    // arrives as 1, 3 and 3 bytes.
    for (std::size_t a = 0; a < 40; ++a) check(frame(stream, {a, a + 3}), "cuts at " + std::to_string(a));
    std::vector<std::size_t> drip;
    for (std::size_t i = 1; i < stream.size(); ++i) drip.push_back(i);
    check(frame(stream, drip), "one byte at a time");
}

TEST(NetgameFraming, OversizedLengthsAndCutPayloads) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stream;
        std::size_t packets;
        bool too_long;
        bool partial;
    };
    // Written by hand because net_packet_make cuts a payload at 1024 and could not claim more.
    auto header = [](std::uint16_t length) {
        std::vector<std::uint8_t> h(7);
        net_packet_header_write(h.data(), NET_PACKET_MESSAGE, length, 102, 101);
        return h;
    };
    // The claimed length and the bytes that follow are independent: (10, 4) gives 11 bytes of a
    // packet that needs 17.
    auto with_payload = [&](std::uint16_t length, std::size_t have) {
        auto h = header(length);
        h.resize(7 + have, 'p');
        return h;
    };
    // An empty payload must complete with the last header byte, since no later feed comes to
    // deliver it.
    const Case cases[] = {
        {"1024 whole", with_payload(1024, 1024), 1, false, false},
        {"1025", with_payload(1025, 1025), 0, true, true},
        {"0xFFFF", header(0xFFFF), 0, true, true},
        {"payload cut short", with_payload(10, 4), 0, false, true},
        {"header cut short", std::vector<std::uint8_t>{3, 2, 0}, 0, false, true},
        {"empty payload", header(0), 1, false, false},
    };
    for (const Case& c : cases) {
        for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{7}, c.stream.size()}) {
            // Keeps the cut inside short streams: the 3-byte header would otherwise be read past
            // its end at cut 7.
            Framed f = frame(c.stream, {cut < c.stream.size() ? cut : c.stream.size()});
            EXPECT_EQ(f.packets.size(), c.packets) << c.what << " cut " << cut;
            EXPECT_EQ(f.too_long, c.too_long) << c.what << " cut " << cut;
            EXPECT_EQ(f.partial, c.partial) << c.what << " cut " << cut;
        }
    }
    // A refused length stays refused: the rest of that stream is never read.
    NetFramer framer;
    auto bad = header(1025);
    std::size_t used = 0;
    EXPECT_EQ(net_framer_feed(framer, bad.data(), bad.size(), &used), NetFrameResult::too_long);
    EXPECT_EQ(net_framer_feed(framer, bad.data(), bad.size(), &used), NetFrameResult::too_long);
    // The second call took nothing, not even the start of a fresh header.
    EXPECT_EQ(used, 0u);
}

// A peer's output against the plain rule it stands for: the bytes a peer
// reads are every queued copy, in order, each the packet with its own `to`,
// however the reads and budgets fall and even when the writer uses its
// buffer again once no copy waits on it; while the memory kept for it stays
// far below what a broadcast to its players comes to on the wire.
#include "net/netgame_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "net/netgame_worker.h"
#include "tests/support/sanitizer_build.h"

namespace {

std::shared_ptr<const NetEncodedPacket> message(std::size_t length, char fill, std::uint16_t from) {
    const std::string text(length, fill);
    return net_encoded_packet(net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, from, text.data(), text.size()));
}

// Encodes each packet into one buffer, used again once nothing else holds
// it, as the worker does: the output must hold a packet for as long as
// copies of it wait, or a waiting copy would take the next packet's bytes.
class ReusingWriter {
public:
    std::shared_ptr<const NetEncodedPacket> encode(const NetPacket& packet) {
        if (!buffer_ || buffer_.use_count() > 1) buffer_ = std::make_shared<NetEncodedPacket>();
        buffer_->size = net_packet_encode(packet, buffer_->bytes);
        return buffer_;
    }

private:
    std::shared_ptr<NetEncodedPacket> buffer_;
};

void add_one(NetOutput& out, const std::shared_ptr<const NetEncodedPacket>& packet, std::uint16_t to) {
    net_output_add(out, packet, std::span<const std::uint16_t>(&to, 1));
}

// The copy a peer should read: the packet's bytes with `to` in place.
std::string copy_of(const NetEncodedPacket& p, std::uint16_t to) {
    std::string out(reinterpret_cast<const char*>(p.bytes), p.size);
    out[3] = static_cast<char>(to & 0xFF);
    out[4] = static_cast<char>(to >> 8);
    return out;
}

// Reads everything, each write taking at most `take` bytes and each call
// given `budget`, into `got` when given; the byte count, and the most one
// call made.
std::size_t drain(NetOutput& out, std::size_t take, std::size_t budget, std::string* got,
                  std::size_t* most_made = nullptr) {
    std::size_t read = 0;
    for (int calls = 0; !net_output_empty(out) && calls < 10000000; ++calls) {
        std::size_t left = budget;
        const std::size_t owed_before = net_output_owed(out);
        const std::size_t ahead_before = out.ahead.size() - out.sent;
        const std::span<const std::uint8_t> bytes = net_output_next(out, &left);
        if (most_made && bytes.size() > ahead_before) *most_made = std::max(*most_made, bytes.size() - ahead_before);
        EXPECT_EQ(net_output_owed(out), owed_before);
        if (bytes.empty()) continue;
        const std::size_t n = std::min(take, bytes.size());
        if (got) got->append(reinterpret_cast<const char*>(bytes.data()), n);
        read += n;
        net_output_taken(out, n);
    }
    return read;
}

}  // namespace

TEST(NetgameOutput, EveryCopyArrivesInOrderWithItsOwnRecipient) {
    struct Case {
        const char* name;
        std::size_t take;    // bytes the peer takes per write
        std::size_t budget;  // bytes of copies made per flush
        int most_copies;     // per broadcast
        bool reused;         // broadcasts written into one buffer while free
    };
    const Case cases[] = {
        {"whole windows", 1 << 20, NET_PEER_COPIES_PER_FLUSH, 1500, false},
        {"one byte at a time", 1, NET_PEER_COPIES_PER_FLUSH, 150, false},
        {"odd windows", 4099, 5000, 1500, false},
        {"a budget below one copy", 777, 1, 1500, false},
        {"a writer's buffer used again", 4099, NET_PEER_COPIES_PER_FLUSH, 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        ReusingWriter writer;
        NetOutput out;
        std::string expected;
        // Broadcasts to many recipients between single answers, as a host's
        // dispatch queues them, some while earlier ones are still waiting.
        std::string got;
        for (int round = 0; round < 40; ++round) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(0, NET_PACKET_PAYLOAD_SIZE)(rng);
            const std::string text(length, static_cast<char>('a' + round % 26));
            const NetPacket made = net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, 101, text.data(), text.size());
            const auto packet = c.reused ? writer.encode(made) : net_encoded_packet(made);
            const int copies = std::uniform_int_distribution<int>(1, c.most_copies)(rng);
            std::vector<std::uint16_t> ids;
            for (int i = 0; i < copies; ++i) {
                ids.push_back(static_cast<std::uint16_t>(102 + (i * 7 + round) % 4000));
                expected += copy_of(*packet, ids.back());
            }
            // In pieces, as a peer's players come between another's.
            for (std::size_t at = 0; at < ids.size();) {
                const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, ids.size() - at)(rng);
                net_output_add(out, packet, std::span<const std::uint16_t>(ids).subspan(at, piece));
                at += piece;
            }
            const auto answer = net_encoded_packet(net_packet_make_u16(NET_PACKET_PLAYER_COUNT, 102, 0, 5));
            add_one(out, answer, 102);
            expected += copy_of(*answer, 102);
            if (round % 3 == 0) drain(out, c.take, c.budget, &got);
        }
        drain(out, c.take, c.budget, &got);
        EXPECT_TRUE(got == expected) << got.size() << " bytes read, " << expected.size() << " queued";
        EXPECT_EQ(net_output_owed(out), 0u);
        EXPECT_EQ(net_output_held(out), 0u);
    }
}

TEST(NetgameOutput, ABroadcastToThousandsOfPlayersKeepsTwoBytesEachUntilTheirCopiesAreMade) {
    struct Case {
        int players;
        std::size_t length;
    };
    for (const Case c : {Case{40000, 512}, Case{17000, 1000}, Case{0xFEFF - 101, 1024}}) {
        SCOPED_TRACE(c.players);
        NetOutput out;
        const auto packet = message(c.length, 'b', 101);
        std::vector<std::uint16_t> ids;
        for (int i = 0; i < c.players; ++i) ids.push_back(static_cast<std::uint16_t>(102 + i));
        net_output_add(out, packet, ids);
        const std::size_t wire = static_cast<std::size_t>(c.players) * packet->size;
        EXPECT_EQ(net_output_owed(out), wire);
        EXPECT_GT(wire, NET_PEER_OUTPUT_CAP);
        // The copies made ahead, then the packet and an id per player (a
        // vector may hold twice what it uses).
        const std::size_t bound = NET_OUTPUT_AHEAD + NET_OUTPUT_RUN_OVERHEAD + sizeof(NetEncodedPacket) +
                                  2 * sizeof(std::uint16_t) * static_cast<std::size_t>(c.players);
        EXPECT_LE(net_output_held(out), bound);
        EXPECT_LT(net_output_held(out), NET_PEER_OUTPUT_CAP);
        std::size_t most_made = 0;
        EXPECT_EQ(drain(out, 1 << 16, NET_PEER_COPIES_PER_FLUSH, nullptr, &most_made), wire);
        // Never more copies made at once than fit ahead.
        EXPECT_LE(most_made, NET_OUTPUT_AHEAD);
        EXPECT_EQ(net_output_held(out), 0u);
    }
}

// A flood of single messages to a slow peer, behind a broadcast whose
// copies still wait: while the peer is owed no more than the worker lets it
// be before it stops reading, the output holds less than half the cap, so a
// peer that reads is never dropped for it; and every copy arrives in order.
TEST(NetgameOutput, SingleMessagesToASlowPeerHoldLittleMoreThanTheyOwe) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{100}, std::size_t{NET_PACKET_PAYLOAD_SIZE}}) {
        SCOPED_TRACE(length);
        NetOutput out;
        std::string expected, got;
        const auto broadcast = message(256, 'b', 101);
        std::vector<std::uint16_t> ids;
        for (int i = 0; i < 900; ++i) {
            ids.push_back(static_cast<std::uint16_t>(102 + i));
            expected += copy_of(*broadcast, ids.back());
        }
        net_output_add(out, broadcast, ids);
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; net_output_owed(out) <= NET_PEER_OUTPUT_HIGH; ++i) {
                const auto single = message(length, static_cast<char>('a' + i % 26), 103);
                add_one(out, single, 104);
                expected += copy_of(*single, 104);
                ASSERT_LT(net_output_held(out), NET_PEER_OUTPUT_CAP / 2) << i << " messages";
            }
            // The peer reads a third of it; more comes while the rest waits.
            std::size_t budget = NET_PEER_COPIES_PER_FLUSH;
            for (std::size_t read = 0, third = net_output_owed(out) / 3; read < third;) {
                const std::span<const std::uint8_t> bytes = net_output_next(out, &budget);
                if (bytes.empty()) break;
                const std::size_t n = std::min(bytes.size(), third - read + 1);
                got.append(reinterpret_cast<const char*>(bytes.data()), n);
                net_output_taken(out, n);
                read += n;
            }
        }
        drain(out, 1 << 16, NET_PEER_COPIES_PER_FLUSH, &got);
        EXPECT_TRUE(got == expected) << got.size() << " bytes read, " << expected.size() << " queued";
        EXPECT_EQ(net_output_held(out), 0u);
    }
}

TEST(NetgameOutput, AnOutputNobodyReadsGrowsWithEveryCopyUntilItPassesTheCap) {
    // What a peer that never reads costs the host is counted whole, so the
    // worker's cap still drops it however its copies wait.
    NetOutput out;
    std::size_t held = 0;
    int broadcasts = 0;
    const std::size_t copy = message(16, 'n', 101)->size;
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < 4000; ++i) ids.push_back(static_cast<std::uint16_t>(102 + i));
    while (net_output_held(out) <= NET_PEER_OUTPUT_CAP && broadcasts < 10000) {
        const auto packet = message(16, 'n', 101);
        net_output_add(out, packet, ids);
        ++broadcasts;
        EXPECT_GT(net_output_held(out), held);
        held = net_output_held(out);
        // Each waiting copy counts at least its id.
        const std::size_t waiting = (net_output_owed(out) - (out.ahead.size() - out.sent)) / copy;
        EXPECT_GE(held, waiting * sizeof(std::uint16_t));
    }
    EXPECT_GT(net_output_held(out), NET_PEER_OUTPUT_CAP);
    EXPECT_LT(broadcasts, 10000);
}

TEST(NetgameOutput, WhatEachAddTakesAddsUpToWhatAnUnreadOutputHoldsWithinItsBuffersSpareRoom) {
    // The charge of a sender's copies rests on it: an output nobody reads
    // holds at least what its adds said they take and at most twice that,
    // so a lone sender that fills the cap is charged over half of it, and a
    // broadcast kept as ids is charged its ids, not its wire bytes.
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        NetOutput out;
        ReusingWriter writer;
        std::size_t taken = 0, wire = 0;
        while (net_output_held(out) < 4 * NET_OUTPUT_AHEAD) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(1, NET_PACKET_PAYLOAD_SIZE)(rng);
            const std::size_t count = rng() % 4 == 0 ? std::uniform_int_distribution<std::size_t>(2, 300)(rng) : 1;
            const std::vector<std::uint16_t> to(count, 102);
            const std::string text(length, 'm');
            const auto packet =
                writer.encode(net_packet_make(NET_PACKET_MESSAGE, NET_ID_EVERYONE, 101, text.data(), text.size()));
            const std::size_t memory = net_output_add(out, packet, to);
            EXPECT_LE(memory, count * packet->size + sizeof(NetEncodedPacket) + NET_OUTPUT_RUN_OVERHEAD);
            taken += memory;
            wire += count * packet->size;
            ASSERT_LE(taken, net_output_held(out));
            ASSERT_LE(net_output_held(out), 2 * taken);
        }
        EXPECT_EQ(net_output_owed(out), wire);
    }
    // Behind copies that wait, 4,000 copies kept as ids take two bytes each
    // and their packet.
    NetOutput out;
    const auto filler = message(NET_PACKET_PAYLOAD_SIZE, 'a', 101);
    while (out.queues.empty()) add_one(out, filler, 102);
    const std::vector<std::uint16_t> crowd(4000, 103);
    const auto packet = message(16, 'b', 101);
    EXPECT_EQ(net_output_add(out, packet, crowd),
              NET_OUTPUT_RUN_OVERHEAD + sizeof(NetEncodedPacket) + crowd.size() * sizeof(std::uint16_t));
}

TEST(NetgameOutput, ABudgetSpentLeavesTheRestWaitingAndOneCopyAlwaysGoes) {
    NetOutput out;
    const auto packet = message(100, 'q', 101);
    // Fill what goes ahead, then 1,000 copies that wait.
    std::size_t ahead = 0;
    while (ahead + packet->size <= NET_OUTPUT_AHEAD) {
        add_one(out, packet, 102);
        ahead += packet->size;
    }
    const std::vector<std::uint16_t> waiting(1000, 103);
    net_output_add(out, packet, waiting);
    std::size_t budget = 1;
    std::span<const std::uint8_t> bytes = net_output_next(out, &budget);
    EXPECT_EQ(bytes.size(), ahead);
    net_output_taken(out, bytes.size());
    // A budget smaller than a copy still makes one.
    bytes = net_output_next(out, &budget);
    EXPECT_EQ(bytes.size(), packet->size);
    EXPECT_EQ(budget, 0u);
    net_output_taken(out, bytes.size());
    bytes = net_output_next(out, &budget);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(net_output_empty(out));
    EXPECT_EQ(net_output_owed(out), 999 * packet->size);
    budget = 10 * packet->size;
    bytes = net_output_next(out, &budget);
    EXPECT_EQ(bytes.size(), 10 * packet->size);
    EXPECT_EQ(budget, 0u);
}

namespace {

// A message from sender `serial` whose payload is its number among all the
// test's messages, padded to `length`.
std::shared_ptr<const NetEncodedPacket> numbered_from(std::uint64_t serial, int number, std::size_t length) {
    std::string text = std::to_string(number) + " ";
    text.resize(std::max(length, text.size()), '.');
    return net_encoded_packet(
        net_packet_make(NET_PACKET_MESSAGE, 102, static_cast<std::uint16_t>(200 + serial), text.data(), text.size()));
}

// Cuts the bytes read into packets, calling `on` with each packet's sender
// and number; false when the stream is not whole packets.
template <class F>
bool each_packet(const std::string& got, F on) {
    std::size_t at = 0;
    while (at + NET_PACKET_HEADER_SIZE <= got.size()) {
        const NetPacketHeader h = net_packet_header_read(reinterpret_cast<const std::uint8_t*>(got.data() + at));
        if (at + NET_PACKET_HEADER_SIZE + h.length > got.size()) return false;
        on(static_cast<std::uint64_t>(h.from - 200), std::atoi(got.data() + at + NET_PACKET_HEADER_SIZE));
        at += NET_PACKET_HEADER_SIZE + h.length;
    }
    return at == got.size();
}

}  // namespace

// Copies queued by several senders, drained in random windows: whole
// packets, each sender's in its order, nothing lost or repeated, and each
// sender's oldest copy's time kept within a mark of the truth, never later.
TEST(NetgameOutput, SendersQueuesKeepEachOrderAndTheOldestBytesTime) {
    for (unsigned seed = 1; seed <= static_cast<unsigned>(cases_for_this_build(60)); ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        NetOutput out;
        std::map<int, double> queued_at;                  // by number, not yet read whole
        std::map<std::uint64_t, std::vector<int>> order;  // each sender's numbers as queued
        std::map<std::uint64_t, std::vector<int>> read;
        std::string got;
        std::size_t parsed = 0;
        double now = 0;
        int number = 0;
        const int senders = std::uniform_int_distribution<int>(1, 5)(rng);
        for (int step = 0; step < 3000; ++step) {
            now += std::uniform_int_distribution<int>(0, 30)(rng);
            if (rng() % 3 != 0) {
                const std::uint64_t serial = 1 + rng() % static_cast<unsigned>(senders);
                const int copies = rng() % 8 == 0 ? std::uniform_int_distribution<int>(2, 40)(rng) : 1;
                const auto packet =
                    numbered_from(serial, number, std::uniform_int_distribution<std::size_t>(2, 1024)(rng));
                const std::vector<std::uint16_t> to(static_cast<std::size_t>(copies), 102);
                net_output_add(out, packet, to, serial, now);
                for (int c = 0; c < copies; ++c) order[serial].push_back(number);
                queued_at[number] = now;
                ++number;
            } else {
                std::size_t budget = std::uniform_int_distribution<std::size_t>(1, 40000)(rng);
                const std::span<const std::uint8_t> bytes = net_output_next(out, &budget);
                const std::size_t n = std::min(bytes.size(), std::uniform_int_distribution<std::size_t>(1, 9000)(rng));
                got.append(reinterpret_cast<const char*>(bytes.data()), n);
                net_output_taken(out, n);
            }
            // The packets read whole since, then the oldest byte's time.
            std::size_t whole = parsed;
            while (whole + NET_PACKET_HEADER_SIZE <= got.size()) {
                const std::size_t size =
                    NET_PACKET_HEADER_SIZE +
                    net_packet_header_read(reinterpret_cast<const std::uint8_t*>(got.data() + whole)).length;
                if (whole + size > got.size()) break;
                const NetPacketHeader h =
                    net_packet_header_read(reinterpret_cast<const std::uint8_t*>(got.data() + whole));
                const int k = std::atoi(got.data() + whole + NET_PACKET_HEADER_SIZE);
                read[h.from - 200u].push_back(k);
                whole += size;
            }
            parsed = whole;
            double oldest = now;
            for (auto& [serial, numbers] : order)
                for (std::size_t i = read[serial].size(); i < numbers.size(); ++i)
                    oldest = std::min(oldest, queued_at[numbers[i]]);
            const double kept = net_output_oldest_at(out, now);
            ASSERT_LE(kept, oldest);
            ASSERT_GE(kept, oldest - NET_OUTPUT_MARK_MS);
        }
        drain(out, 1 << 16, NET_PEER_COPIES_PER_FLUSH, &got);
        read.clear();
        ASSERT_TRUE(each_packet(got, [&](std::uint64_t serial, int k) { read[serial].push_back(k); }));
        EXPECT_EQ(read, order);
        EXPECT_EQ(net_output_held(out), 0u);
    }
}

// A light sender's copy is read after at most what was made ahead and a turn
// of each flooder's, however much the flooders have waiting.
TEST(NetgameOutput, ALightSendersCopyNeverWaitsBehindAFlood) {
    for (const int flooders : {1, 3}) {
        SCOPED_TRACE(flooders);
        std::mt19937 rng(static_cast<unsigned>(flooders));
        NetOutput out;
        int number = 0;
        for (int i = 0; i < 12000; ++i)
            net_output_add(out, numbered_from(1 + static_cast<std::uint64_t>(i % flooders), number++, 1000),
                           std::vector<std::uint16_t>{102}, 1 + static_cast<std::uint64_t>(i % flooders), 0);
        const std::size_t bound = NET_OUTPUT_AHEAD +
                                  static_cast<std::size_t>(flooders) * (NET_OUTPUT_TURN + NET_PACKET_BUFFER_SIZE) +
                                  NET_PACKET_BUFFER_SIZE;
        std::string stream;
        std::size_t parsed = 0;
        for (int light = 0; light < 200; ++light) {
            net_output_add(out, numbered_from(9, number++, 40), std::vector<std::uint16_t>{102}, 9, 0);
            const std::size_t before = stream.size();
            for (bool came = false; !came;) {
                std::size_t budget = NET_PEER_COPIES_PER_FLUSH;
                const std::span<const std::uint8_t> bytes = net_output_next(out, &budget);
                ASSERT_FALSE(bytes.empty());
                const std::size_t n = std::min(bytes.size(), std::uniform_int_distribution<std::size_t>(1, 3000)(rng));
                stream.append(reinterpret_cast<const char*>(bytes.data()), n);
                net_output_taken(out, n);
                while (parsed + NET_PACKET_HEADER_SIZE <= stream.size()) {
                    const NetPacketHeader h =
                        net_packet_header_read(reinterpret_cast<const std::uint8_t*>(stream.data() + parsed));
                    if (parsed + NET_PACKET_HEADER_SIZE + h.length > stream.size()) break;
                    came |= h.from == 209;
                    parsed += NET_PACKET_HEADER_SIZE + h.length;
                }
            }
            ASSERT_LE(stream.size() - before, bound) << light;
        }
        EXPECT_GT(net_output_owed(out), 0u) << "the flood ran out before the light sender's last copy";
    }
}

// Dropping a sender's queue leaves the stream whole and the others' copies
// all there; its own are a part of what it queued before, then all it
// queued after.
TEST(NetgameOutput, ASendersDroppedQueueLeavesTheOthersWhole) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        NetOutput out;
        std::map<std::uint64_t, std::vector<int>> order, read;
        std::string got;
        int number = 0;
        std::size_t dropped_after = 0;
        for (int step = 0; step < 2000; ++step) {
            const std::uint64_t serial = 1 + rng() % 3;
            net_output_add(out, numbered_from(serial, number, 1 + rng() % 1024), std::vector<std::uint16_t>{102},
                           serial, step);
            order[serial].push_back(number++);
            if (step == 1000) {
                net_output_drop(out, 2, step);
                dropped_after = order[2].size();
            }
            if (rng() % 4 == 0) {
                std::size_t budget = NET_PEER_COPIES_PER_FLUSH;
                const std::span<const std::uint8_t> bytes = net_output_next(out, &budget);
                const std::size_t n = std::min<std::size_t>(bytes.size(), 1 + rng() % 1000);
                got.append(reinterpret_cast<const char*>(bytes.data()), n);
                net_output_taken(out, n);
            }
        }
        drain(out, 1 << 16, NET_PEER_COPIES_PER_FLUSH, &got);
        ASSERT_TRUE(each_packet(got, [&](std::uint64_t serial, int k) { read[serial].push_back(k); }));
        EXPECT_EQ(read[1], order[1]);
        EXPECT_EQ(read[3], order[3]);
        const std::vector<int> after(order[2].begin() + static_cast<std::ptrdiff_t>(dropped_after), order[2].end());
        ASSERT_GE(read[2].size(), after.size());
        const std::size_t kept = read[2].size() - after.size();
        ASSERT_LT(kept, dropped_after);
        EXPECT_TRUE(std::equal(read[2].begin(), read[2].begin() + static_cast<std::ptrdiff_t>(kept), order[2].begin()));
        EXPECT_TRUE(std::equal(after.begin(), after.end(), read[2].begin() + static_cast<std::ptrdiff_t>(kept)));
        EXPECT_EQ(net_output_held(out), 0u);
    }
}

// The per-stream packet queues over a scripted container: packets reach their
// own stream in order, and at the bound the pictures never wait while the
// sound waits, the pictures wait for a sound that is taken and read through
// one that is stalled, memory staying bounded.
#include "audio/media_packet_queues.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr int kVideo = 0, kSound = 1, kData = 2;

// A container whose packets are (stream, number) in the listed order, each
// 100 bytes; counts the reads.
struct Script {
    std::vector<std::pair<int, int>> packets;
    size_t at = 0;
    MediaPacketQueues::Source source() {
        return [this](AVPacket* p) {
            if (at >= packets.size() || av_new_packet(p, 100) < 0) return false;
            p->stream_index = packets[at].first;
            p->pts = packets[at].second;
            ++at;
            return true;
        };
    }
};

// The stream's next packet number; -1 for later, -2 at the end.
int next(MediaPacketQueues& q, int stream, bool follower_stalled = false) {
    AVPacket* p = av_packet_alloc();
    MediaPacketQueues::Take t = q.take(stream, p, follower_stalled);
    int n = t == MediaPacketQueues::Take::packet ? static_cast<int>(p->pts)
                                                 : (t == MediaPacketQueues::Take::later ? -1 : -2);
    av_packet_free(&p);
    return n;
}

TEST(MediaPacketQueues, EachStreamGetsItsOwnPacketsInOrderAndOthersAreDropped) {
    Script s{{{kVideo, 0}, {kData, 0}, {kVideo, 1}, {kSound, 0}, {kVideo, 2}, {kSound, 1}}};
    MediaPacketQueues q;
    q.open(s.source(), kVideo, kSound);
    EXPECT_EQ(next(q, kSound), 0);  // read past two pictures, which wait
    EXPECT_EQ(q.queued_packets(kVideo), 2u);
    EXPECT_EQ(q.queued_bytes(kVideo), 200u);
    EXPECT_EQ(next(q, kVideo), 0);
    EXPECT_EQ(next(q, kVideo), 1);
    EXPECT_EQ(next(q, kVideo), 2);
    EXPECT_EQ(next(q, kVideo), -2);
    EXPECT_EQ(next(q, kSound), 1);  // read before the end, still there
    EXPECT_EQ(next(q, kSound), -2);
    EXPECT_EQ(next(q, kData), -2);
    EXPECT_EQ(q.dropped(), 0);

    // After a seek: nothing queued, reading goes on.
    s.at = 0;
    q.clear();
    EXPECT_EQ(q.queued_packets(kVideo), 0u);
    EXPECT_EQ(next(q, kVideo), 0);
}

// 500 packets of one stream stored before the first of the other, bound 10.
TEST(MediaPacketQueues, AtTheBoundPicturesNeverWaitAndMemoryStaysBounded) {
    Script sound_first, pictures_first;
    for (int i = 0; i < 500; ++i) {
        sound_first.packets.push_back({kSound, i});
        pictures_first.packets.push_back({kVideo, i});
    }
    for (int i = 0; i < 5; ++i) {
        sound_first.packets.push_back({kVideo, i});
        pictures_first.packets.push_back({kSound, i});
    }

    // No picture within the bound: the pictures wait while the sound is
    // taken, which loses nothing, and come once it is read past.
    MediaPacketQueues q;
    q.open(sound_first.source(), kVideo, kSound, 100 * 1000, 10);
    int taken = 0, picture = -1;
    for (int i = 0; i < 1000 && picture < 0; ++i) {
        picture = next(q, kVideo);
        EXPECT_LE(q.queued_packets(kSound), 10u);
        if (picture < 0) {
            EXPECT_EQ(next(q, kSound), taken++);
        }
    }
    EXPECT_EQ(picture, 0);
    EXPECT_EQ(taken + static_cast<int>(q.queued_packets(kSound)), 500);  // all read, in order
    EXPECT_EQ(q.dropped(), 0);

    // The pictures read through a stalled sound, which keeps its newest packets.
    sound_first.at = 0;
    q.open(sound_first.source(), kVideo, kSound, 100 * 1000, 10);
    EXPECT_EQ(next(q, kVideo, true), 0);
    EXPECT_LE(q.queued_packets(kSound), 10u);
    EXPECT_EQ(q.dropped(), 490);
    EXPECT_EQ(next(q, kSound), 490);

    // The sound waits while the pictures' queue is full, and goes on as the
    // pictures take their packets.
    q.open(pictures_first.source(), kVideo, kSound, 100 * 1000, 10);
    EXPECT_EQ(next(q, kSound), -1);
    EXPECT_LE(q.queued_packets(kVideo), 11u);
    int pictures = 0, sound = -1;
    for (int i = 0; i < 1000 && sound < 0; ++i) {
        EXPECT_EQ(next(q, kVideo), pictures++);
        sound = next(q, kSound);
        EXPECT_LE(q.queued_packets(kVideo), 11u);
    }
    EXPECT_EQ(sound, 0);
    EXPECT_EQ(pictures + static_cast<int>(q.queued_packets(kVideo)), 500);  // all read, in order
    EXPECT_EQ(q.dropped(), 0);

    // A byte bound holds as well.
    sound_first.at = 0;
    q.open(sound_first.source(), kVideo, kSound, 1000, 10000);
    EXPECT_EQ(next(q, kVideo), -1);
    EXPECT_LE(q.queued_bytes(kSound), 1000u);
    EXPECT_EQ(next(q, kVideo, true), 0);
    EXPECT_LE(q.queued_bytes(kSound), 1000u);
}

// Peeking, what judges a stamp: the stream's packets ahead in order, left
// for the take; reading for them keeps every bound, and a queue at its own
// bound tells no more (the end), while one waiting on the other's is later.
TEST(MediaPacketQueues, PeekingReadsAheadWithinTheBound) {
    Script s;
    for (int i = 0; i < 30; ++i) s.packets.push_back({i % 3 == 2 ? kSound : kVideo, i});
    MediaPacketQueues q;
    q.open(s.source(), kVideo, kSound, 100 * 1000, 10);
    auto peek = [&q](int stream, size_t index) {
        const AVPacket* p = nullptr;
        const MediaPacketQueues::Take t = q.peek(stream, index, &p);
        return t == MediaPacketQueues::Take::packet ? static_cast<int>(p->pts)
                                                    : (t == MediaPacketQueues::Take::later ? -1 : -2);
    };
    EXPECT_EQ(peek(kVideo, 3), 4);
    EXPECT_EQ(peek(kVideo, 0), 0);
    EXPECT_EQ(next(q, kVideo), 0);  // still there for the take
    EXPECT_EQ(peek(kVideo, 0), 1);
    EXPECT_EQ(peek(kVideo, 9), 15);
    EXPECT_EQ(peek(kVideo, 10), -2);  // its own queue at the bound: no more to see
    EXPECT_LE(q.queued_packets(kVideo), 10u);
    EXPECT_EQ(peek(kSound, 5), -1);  // the pictures' queue is full: later
    EXPECT_EQ(peek(kSound, 4), 14);
    // The stamp judge's view of it: stamps in ms, the end at the bound.
    const StampReadAhead ahead = media_stamp_read_ahead(&q, kVideo, [](int64_t t) { return 40.0 * t; }, false);
    double ms = 0;
    EXPECT_EQ(ahead(1, &ms), StampAhead::stamp);
    EXPECT_EQ(ms, 40.0 * 3);
    EXPECT_EQ(ahead(10, &ms), StampAhead::end);
}

}  // namespace

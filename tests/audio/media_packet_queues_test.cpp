// The per-stream packet queues over a scripted container: packets reach their
// own stream in order, and at the bound the pictures never wait while the
// sound waits, the pictures wait for a sound that is taken and read through
// one that is stalled, memory staying bounded.
#include "audio/media_packet_queues.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kVideo = 0, kSound = 1, kData = 2;
constexpr int kNoStamp = -1000;  // a packet without a presentation stamp

// A container whose packets are (stream, number) in the listed order, each
// 100 bytes; counts the reads.
struct Script {
    std::vector<std::pair<int, int>> packets;
    std::vector<int64_t> positions = {};  // each packet's place in the file, when set (else unknown)
    int size = 100;                       // each packet's bytes
    size_t at = 0;
    MediaPacketQueues::Source source() {
        return [this](AVPacket* p) {
            if (at >= packets.size() || av_new_packet(p, size) < 0) return false;
            p->stream_index = packets[at].first;
            p->pts = packets[at].second == kNoStamp ? AV_NOPTS_VALUE : packets[at].second;
            if (at < positions.size()) p->pos = positions[at];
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

// The stamp judge's read-ahead gives the frames in presentation order over
// the decoder's reordering depth: pictures stored in decode order (each
// B-frame after the picture shown after it) read as a stream going on, with
// no step back; a frame without a stamp keeps its place after the one before.
TEST(MediaPacketQueues, TheReadAheadPutsFramesInPresentationOrder) {
    Script s{{{kVideo, 0}, {kVideo, 3}, {kVideo, 1}, {kVideo, 2}, {kVideo, 6}, {kVideo, 4}, {kVideo, 5},
              {kVideo, kNoStamp}, {kVideo, 9}, {kVideo, 7}, {kVideo, 8}}};
    MediaPacketQueues q;
    q.open(s.source(), kVideo, kSound);
    auto stamps = [&q](size_t reorder) {
        const StampReadAhead ahead = media_stamp_read_ahead(&q, kVideo, [](int64_t t) { return double(t); }, false,
                                                            reorder);
        std::string got;
        double ms = 0;
        for (size_t i = 0; ahead(i, &ms) != StampAhead::end; ++i)
            got += std::isnan(ms) ? std::string(" -") : " " + std::to_string(std::lround(ms));
        return got;
    };
    EXPECT_EQ(stamps(0), " 0 3 1 2 6 4 5 - 9 7 8");  // as stored
    EXPECT_EQ(stamps(2), " 0 1 2 3 4 5 - 6 7 8 9");
    EXPECT_EQ(next(q, kVideo), 0);  // left for the take
}

// A long run of small packets (a Vorbis track's, minutes after the pictures
// stored before them end) is read through to the picture after it: the bound
// is one of bytes, each packet counting what holding it costs.
TEST(MediaPacketQueues, ALongRunOfSmallPacketsIsReadThroughWithinTheByteBound) {
    Script s;
    for (int i = 0; i < 20000; ++i) s.packets.push_back({kSound, i});
    s.packets.push_back({kVideo, 0});
    MediaPacketQueues q;
    q.open(s.source(), kVideo, kSound);
    EXPECT_EQ(next(q, kVideo), 0);
    EXPECT_EQ(q.queued_packets(kSound), 20000u);
    EXPECT_EQ(q.dropped(), 0);
    // The same run past the bound in bytes: the pictures wait for the sound.
    s.at = 0;
    q.open(s.source(), kVideo, kSound, 10000 * (100 + MEDIA_QUEUE_PACKET_COST));
    EXPECT_EQ(next(q, kVideo), -1);
    EXPECT_LE(q.queued_packets(kSound), 10000u);
    // Packets with no data at all (damaged ones) count what holding them costs.
    s.at = 0;
    s.size = 0;
    q.open(s.source(), kVideo, kSound, 10000 * MEDIA_QUEUE_PACKET_COST);
    EXPECT_EQ(next(q, kVideo), -1);
    EXPECT_LE(q.queued_packets(kSound), 10000u);
}

// A stream's units are its own: Ogg pages of sound with a page of pictures
// between them are next to each other. Units told by the caller (Matroska
// clusters) are taken as told.
TEST(MediaPacketQueues, EachStreamCountsItsOwnUnits) {
    Script s{{{kSound, 0}, {kSound, 1}, {kVideo, 0}, {kSound, 2}, {kSound, 3}, {kSound, 4}},
             {100, 100, 200, 300, 300, 400}};
    auto kinds = [&s](MediaPacketQueues::UnitStart unit_start) {
        s.at = 0;
        MediaPacketQueues q;
        q.open(s.source(), kVideo, kSound, MEDIA_QUEUE_MAX_BYTES, std::move(unit_start));
        next(q, kSound);
        const StampReadAhead ahead = media_stamp_read_ahead(&q, kSound, [](int64_t t) { return double(t); }, false);
        std::string got;
        double ms = 0;
        for (size_t i = 0; i < 4; ++i) {
            const StampAhead a = ahead(i, &ms);
            got += a == StampAhead::unit_stamp ? 'u' : a == StampAhead::next_unit_stamp ? 'n' : 's';
        }
        return got;
    };
    EXPECT_EQ(kinds(nullptr), "unns");  // 1 on the page of 0; 2 and 3 on the next; 4 past it
    EXPECT_EQ(kinds([](const AVPacket* p) { return p->pts == 4; }), "uuun");
}

// The read-ahead tells which packets came from the unit (an Ogg page: one
// place in the file) of the packet its stream took last, or from the
// stream's next; a packet of unknown place is a unit of its own.
TEST(MediaPacketQueues, TheReadAheadTellsThePacketsOfTheUnitTakenFrom) {
    Script s{{{kSound, 0}, {kSound, 1}, {kVideo, 0}, {kSound, 2}, {kSound, 3}, {kSound, 4}, {kSound, 5}},
             {500, 500, 500, 500, 900, -1, -1}};
    MediaPacketQueues q;
    q.open(s.source(), kVideo, kSound);
    auto kinds = [&q] {
        const StampReadAhead ahead = media_stamp_read_ahead(&q, kSound, [](int64_t t) { return double(t); }, false);
        std::string got;
        double ms = 0;
        for (size_t i = 0;; ++i) {
            const StampAhead a = ahead(i, &ms);
            if (a == StampAhead::end || a == StampAhead::later) return got;
            got += a == StampAhead::unit_stamp ? 'u' : a == StampAhead::next_unit_stamp ? 'n' : 's';
        }
    };
    EXPECT_EQ(kinds(), "ssssss");  // nothing taken yet
    EXPECT_EQ(next(q, kSound), 0);
    EXPECT_EQ(kinds(), "uunss");   // 1 and 2 lie on the page of 0 (the picture between lies there too), 3 next
    EXPECT_EQ(next(q, kSound), 1);
    s.at = 0;
    q.clear();  // a seek: the packet taken before it tells nothing of those read after
    EXPECT_EQ(kinds(), "ssssss");
    for (int n = 0; n <= 3; ++n) EXPECT_EQ(next(q, kSound), n);
    EXPECT_EQ(kinds(), "ns");  // unknown places: each a unit
    EXPECT_EQ(next(q, kSound), 4);
    EXPECT_EQ(kinds(), "n");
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
    q.open(sound_first.source(), kVideo, kSound, 10 * (100 + MEDIA_QUEUE_PACKET_COST));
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
    q.open(sound_first.source(), kVideo, kSound, 10 * (100 + MEDIA_QUEUE_PACKET_COST));
    EXPECT_EQ(next(q, kVideo, true), 0);
    EXPECT_LE(q.queued_packets(kSound), 10u);
    EXPECT_EQ(q.dropped(), 490);
    EXPECT_EQ(next(q, kSound), 490);

    // The sound waits while the pictures' queue is full, and goes on as the
    // pictures take their packets.
    q.open(pictures_first.source(), kVideo, kSound, 10 * (100 + MEDIA_QUEUE_PACKET_COST));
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
    q.open(sound_first.source(), kVideo, kSound, 1000);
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
    q.open(s.source(), kVideo, kSound, 10 * (100 + MEDIA_QUEUE_PACKET_COST));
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
    // To the stamp judge that is the end of what the sound's read-ahead tells: no evidence.
    const StampReadAhead sound = media_stamp_read_ahead(&q, kSound, [](int64_t t) { return 40.0 * t; }, false);
    double at = 0;
    for (size_t i = 0; i < 5; ++i) EXPECT_NE(sound(i, &at), StampAhead::end) << i;
    EXPECT_EQ(sound(5, &at), StampAhead::end);
    // The stamp judge's view of it: stamps in ms, the end at the bound.
    const StampReadAhead ahead = media_stamp_read_ahead(&q, kVideo, [](int64_t t) { return 40.0 * t; }, false);
    double ms = 0;
    EXPECT_EQ(ahead(0, &ms), StampAhead::next_unit_stamp);  // each packet a unit: the next one
    EXPECT_EQ(ahead(1, &ms), StampAhead::stamp);
    EXPECT_EQ(ms, 40.0 * 3);
    for (size_t i = 2; i < 10; ++i) EXPECT_EQ(ahead(i, &ms), StampAhead::stamp);
    EXPECT_EQ(ahead(10, &ms), StampAhead::end);
}

// A two-hour clip whose pictures end after 20 s (a film's credits over its
// last song, a still over an album): 25 pictures a second of 2,000 bytes,
// then 2 hours of 128 kbit/s sound in packets of 1,024 samples, stored in
// time order and taken as a player takes them, in 20 ms steps. The read
// ahead stays within the queue's bound the whole way, and loses nothing.
TEST(MediaPacketQueues, ATwoHourClipIsReadAheadWithinTheBound) {
    constexpr double kSoundPacketMs = 1024 * 1000.0 / 44100;
    int64_t pictures = 0, sounds = 0;
    auto picture_ms = [](int64_t i) { return 40.0 * static_cast<double>(i); };
    auto sound_ms = [&](int64_t i) { return kSoundPacketMs * static_cast<double>(i); };
    const int64_t kPictures = 500, kSounds = static_cast<int64_t>(2 * 3600 * 1000 / kSoundPacketMs);
    MediaPacketQueues q;
    q.open(
        [&](AVPacket* p) {
            const bool picture = pictures < kPictures && picture_ms(pictures) <= sound_ms(sounds);
            if (!picture && sounds >= kSounds) return false;
            if (av_new_packet(p, picture ? 2000 : 372) < 0) return false;
            p->stream_index = picture ? kVideo : kSound;
            p->pts = picture ? pictures++ : sounds++;
            return true;
        },
        kVideo, kSound);
    size_t most = 0;
    int64_t pictures_taken = 0, sounds_taken = 0;
    AVPacket* p = av_packet_alloc();
    bool pictures_ended = false;
    for (double now = 0; now <= 2 * 3600 * 1000.0 + 1000; now += 20) {
        // The pictures' decoder asks for its next packet until one is due later or none comes within the bound.
        while (!pictures_ended && picture_ms(pictures_taken) <= now + 40) {
            const MediaPacketQueues::Take t = q.take(kVideo, p);
            if (t == MediaPacketQueues::Take::packet) ++pictures_taken;
            pictures_ended = t == MediaPacketQueues::Take::end;
            av_packet_unref(p);
            if (t != MediaPacketQueues::Take::packet) break;
        }
        while (sound_ms(sounds_taken) <= now + 1000 && q.take(kSound, p) == MediaPacketQueues::Take::packet) {
            ++sounds_taken;
            av_packet_unref(p);
        }
        most = std::max(most, q.queued_bytes(kVideo) + q.queued_bytes(kSound));
        EXPECT_LE(q.queued_bytes(kSound) + q.queued_packets(kSound) * MEDIA_QUEUE_PACKET_COST,
                  MEDIA_QUEUE_MAX_BYTES + 372 + MEDIA_QUEUE_PACKET_COST)
            << now;
    }
    av_packet_free(&p);
    EXPECT_EQ(pictures_taken, kPictures);
    EXPECT_EQ(sounds_taken, kSounds);
    EXPECT_EQ(q.dropped(), 0);
    EXPECT_LE(most, MEDIA_QUEUE_MAX_BYTES);
    std::printf("read ahead over two hours: at most %zu bytes of packets\n", most);
}

}  // namespace

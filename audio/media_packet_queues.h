// A media file's packets read in the order its container stores them and
// held per stream until that stream's decoder takes them, so each decoder can
// run ahead of its clock however the container interleaves (Ogg stores about
// a second of sound behind the pictures it goes with; program streams vary).
// Each queue is bounded, so a file whose streams lie far apart cannot grow
// memory without bound; the rule at the bound is in the .cpp's banner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "audio/media_stamp_judge.h"

struct AVPacket;

// Bounds of one stream's queue: far more than any sane interleaving needs
// (seconds of high-rate video, minutes of sound).
constexpr size_t MEDIA_QUEUE_MAX_BYTES = 32u << 20;
constexpr size_t MEDIA_QUEUE_MAX_PACKETS = 8192;

class MediaPacketQueues {
public:
    // Reads the container's next packet (any stream) into `packet`; false at
    // the end of the data or on a read error.
    using Source = std::function<bool(AVPacket* packet)>;
    enum class Take {
        packet,  // `out` holds the stream's next packet
        later,   // none now: the other stream's queue is full
        end,     // the stream has no more packets
    };

    MediaPacketQueues() = default;
    ~MediaPacketQueues();
    MediaPacketQueues(const MediaPacketQueues&) = delete;
    MediaPacketQueues& operator=(const MediaPacketQueues&) = delete;

    // Queues for the `lead` stream (the one whose decoder sets the pace: the
    // pictures) and the `follower` (the sound; -1 for none). Packets of other
    // streams are dropped as they are read.
    void open(Source source, int lead, int follower, size_t max_bytes = MEDIA_QUEUE_MAX_BYTES,
              size_t max_packets = MEDIA_QUEUE_MAX_PACKETS);
    // The next packet of `stream` into `out` (unreferenced by the caller),
    // reading the container as far as needed. With `follower_stalled`, a
    // read for the lead drops the follower's oldest packets at its bound
    // instead of waiting for it.
    Take take(int stream, AVPacket* out, bool follower_stalled = false);
    // The `index`th packet queued for `stream` (0: the one take gives next)
    // into *out, left in the queue, reading on as take does: what judges a
    // stamp sees of its stream's future without decoding it. `end` also when
    // the stream's own queue is at its bound: no more can be seen.
    Take peek(int stream, size_t index, const AVPacket** out, bool follower_stalled = false);
    // Forgets every queued packet and the end of the data (after a seek).
    void clear();
    void close();

    // Follower packets dropped at the bound since the queues opened.
    int64_t dropped() const { return dropped_; }
    // The latest presentation stamp of `stream` read so far (taken or still
    // queued; AV_NOPTS_VALUE: none), and whether the container is read to its
    // end: how far one stream's stamps reach, to judge the other's.
    int64_t newest_stamp(int stream) const;
    bool read_to_end() const { return ended_; }
    // Whether the `index`th packet queued for `stream` came from the same
    // unit of the container (an Ogg page: its packets share the page's file
    // position) as the packet taken last: one damaged stamp moves them all.
    bool in_taken_unit(int stream, size_t index) const;
    size_t queued_packets(int stream) const;
    size_t queued_bytes(int stream) const;

private:
    struct Queue {
        int stream = -1;
        std::deque<AVPacket*> packets;
        size_t bytes = 0;
        int64_t newest = INT64_MIN;  // the latest stamp pushed; the least (AV_NOPTS_VALUE): none
        int64_t taken_pos = -1;      // where in the file the packet taken last lay (-1: unknown)
    };
    Queue* queue_of(int stream);
    bool full(const Queue& q) const;
    void push(Queue& q, AVPacket* packet);
    void drop_oldest(Queue& q);
    Take read_until(Queue* q, size_t count, bool follower_stalled);

    Source source_;
    Queue lead_, follower_;
    AVPacket* read_ = nullptr;
    size_t max_bytes_ = MEDIA_QUEUE_MAX_BYTES;
    size_t max_packets_ = MEDIA_QUEUE_MAX_PACKETS;
    bool ended_ = false;
    int64_t dropped_ = 0;
};

// The read-ahead of `stream` as the stamp judge reads it: each queued
// packet's presentation stamp through `to_ms` (NaN for none), told apart
// while it comes from the unit of the container the packet taken last did.
StampReadAhead media_stamp_read_ahead(MediaPacketQueues* queues, int stream, std::function<double(int64_t)> to_ms,
                                      bool follower_stalled);

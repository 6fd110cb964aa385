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

// The bound of one stream's queue, in bytes: far more than any sane
// interleaving needs (seconds of high-rate video, hours of sound). Each
// packet counts its data and what holding it costs beside, so a long run of
// small sound packets is read through while memory stays bounded.
constexpr size_t MEDIA_QUEUE_MAX_BYTES = 32u << 20;
constexpr size_t MEDIA_QUEUE_PACKET_COST = 256;

class MediaPacketQueues {
public:
    // Reads the container's next packet (any stream) into `packet`; false at
    // the end of the data or on a read error.
    using Source = std::function<bool(AVPacket* packet)>;
    // Whether a packet just read (any stream) starts a new unit of the
    // container: the run one damaged stamp moves together. Unset: a packet
    // starts one where its place in the file differs from the packet's
    // before it (an Ogg page's packets share the page's).
    using UnitStart = std::function<bool(const AVPacket* packet)>;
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
              UnitStart unit_start = nullptr);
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
    // How many of the stream's units of the container after that of the
    // packet taken last the `index`th packet queued for `stream` came from:
    // 0 (or less) the same unit, which one damaged stamp may have moved with
    // the frames decoded now; 1 the next, where the stream shows whether it
    // came back. Large when unknown (nothing taken since the queues opened
    // or were cleared).
    int64_t units_after_taken(int stream, size_t index) const;
    size_t queued_packets(int stream) const;
    size_t queued_bytes(int stream) const;

private:
    struct Held {
        AVPacket* packet;
        int64_t unit;  // which of its stream's units of the container, counted as read
    };
    struct Queue {
        int stream = -1;
        std::deque<Held> packets;
        size_t bytes = 0;
        int64_t units = -1;       // the stream's units read so far, less one
        int64_t read_unit = -1;   // the container's unit its packet read last lay in
        int64_t taken_unit = -1;  // the unit of the packet taken last (-1: none)
    };
    Queue* queue_of(int stream);
    bool full(const Queue& q) const;
    void push(Queue& q, AVPacket* packet);
    bool starts_unit(const AVPacket* packet);
    void drop_oldest(Queue& q);
    Take read_until(Queue* q, size_t count, bool follower_stalled);

    Source source_;
    Queue lead_, follower_;
    AVPacket* read_ = nullptr;
    size_t max_bytes_ = MEDIA_QUEUE_MAX_BYTES;
    UnitStart unit_start_;
    int64_t unit_ = -1;       // the unit of the packet read last (any stream)
    int64_t read_pos_ = -1;   // its place in the file (-1: unknown)
    bool ended_ = false;
    int64_t dropped_ = 0;
};

// The read-ahead of `stream` as the stamp judge reads it: the queued
// packets' presentation stamps through `to_ms` (NaN for none), put in
// presentation order over `reorder` packets (a decoder's reordering depth:
// a B-frame stored after the picture shown after it is no step back), told
// apart while they come from the unit of the container the packet taken
// last did, or from the next. A queue at its bound, or waiting on the other's, is the
// end of what it tells.
StampReadAhead media_stamp_read_ahead(MediaPacketQueues* queues, int stream, std::function<double(int64_t)> to_ms,
                                      bool follower_stalled, size_t reorder = 0);

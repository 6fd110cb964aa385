// At the bound the two streams are not alike. A read for the follower (the
// sound) pauses while the lead's queue (the pictures) is full: the sound
// waits, and comes as soon as the pictures due have taken their packets,
// since dropping pictures would break decoding until the next key frame. A
// read for the lead pauses while the follower's queue is full: no picture
// comes within the bound, so the pictures are held for now and the file is
// read at the sound's pace, losing none of it. Only when the caller says the
// follower is stalled (its decoder or the mixer no longer takes packets)
// does the lead read on, dropping the follower's oldest packets. Either way
// each queue stays within its bound plus the one packet just read.
#include "audio/media_packet_queues.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cmath>
#include <utility>

MediaPacketQueues::~MediaPacketQueues() { close(); }

void MediaPacketQueues::open(Source source, int lead, int follower, size_t max_bytes, size_t max_packets) {
    close();
    source_ = std::move(source);
    lead_.stream = lead;
    follower_.stream = follower;
    max_bytes_ = max_bytes;
    max_packets_ = max_packets;
    read_ = av_packet_alloc();
}

void MediaPacketQueues::clear() {
    for (Queue* q : {&lead_, &follower_}) {
        while (!q->packets.empty()) drop_oldest(*q);
        q->newest = AV_NOPTS_VALUE;
        q->taken_pos = -1;
    }
    ended_ = false;
}

void MediaPacketQueues::close() {
    clear();
    av_packet_free(&read_);
    source_ = nullptr;
    lead_.stream = follower_.stream = -1;
    dropped_ = 0;
}

MediaPacketQueues::Queue* MediaPacketQueues::queue_of(int stream) {
    if (stream < 0) return nullptr;
    if (stream == lead_.stream) return &lead_;
    if (stream == follower_.stream) return &follower_;
    return nullptr;
}

bool MediaPacketQueues::full(const Queue& q) const {
    return q.bytes >= max_bytes_ || q.packets.size() >= max_packets_;
}

void MediaPacketQueues::push(Queue& q, AVPacket* packet) {
    AVPacket* held = av_packet_alloc();
    if (!held) {  // out of memory: the packet is lost, as a damaged one would be
        av_packet_unref(packet);
        return;
    }
    av_packet_move_ref(held, packet);
    if (held->pts != AV_NOPTS_VALUE) q.newest = std::max(q.newest, held->pts);
    q.bytes += static_cast<size_t>(held->size);
    q.packets.push_back(held);
}

void MediaPacketQueues::drop_oldest(Queue& q) {
    AVPacket* p = q.packets.front();
    q.packets.pop_front();
    q.bytes -= static_cast<size_t>(p->size);
    av_packet_free(&p);
}

// Reads the container until `q` holds more than `count` packets.
MediaPacketQueues::Take MediaPacketQueues::read_until(Queue* q, size_t count, bool follower_stalled) {
    for (;;) {
        if (q->packets.size() > count) return Take::packet;
        if (ended_) return Take::end;
        // Only a peek gets here (a take finds its queue empty): no more can be seen.
        if (full(*q)) return Take::end;
        if (q == &follower_ && full(lead_)) return Take::later;
        if (q == &lead_ && full(follower_) && !follower_stalled) return Take::later;
        if (!source_ || !source_(read_)) {
            ended_ = true;
            continue;
        }
        Queue* dest = queue_of(read_->stream_index);
        if (!dest) {
            av_packet_unref(read_);
            continue;
        }
        if (dest == &follower_ && q == &lead_ && full(follower_)) {
            drop_oldest(follower_);
            ++dropped_;
        }
        push(*dest, read_);
    }
}

MediaPacketQueues::Take MediaPacketQueues::take(int stream, AVPacket* out, bool follower_stalled) {
    Queue* q = queue_of(stream);
    if (!q || !out || !read_) return Take::end;
    const Take t = read_until(q, 0, follower_stalled);
    if (t != Take::packet) return t;
    AVPacket* p = q->packets.front();
    q->packets.pop_front();
    q->bytes -= static_cast<size_t>(p->size);
    q->taken_pos = p->pos;
    av_packet_move_ref(out, p);
    av_packet_free(&p);
    return Take::packet;
}

MediaPacketQueues::Take MediaPacketQueues::peek(int stream, size_t index, const AVPacket** out,
                                                bool follower_stalled) {
    Queue* q = queue_of(stream);
    if (!q || !out || !read_) return Take::end;
    const Take t = read_until(q, index, follower_stalled);
    if (t == Take::packet) *out = q->packets[index];
    return t;
}

bool MediaPacketQueues::in_taken_unit(int stream, size_t index) const {
    const Queue& q = stream == lead_.stream ? lead_ : follower_;
    if (stream < 0 || stream != q.stream || index >= q.packets.size()) return false;
    return q.taken_pos >= 0 && q.packets[index]->pos == q.taken_pos;
}

size_t MediaPacketQueues::queued_packets(int stream) const {
    if (stream < 0) return 0;
    if (stream == lead_.stream) return lead_.packets.size();
    return stream == follower_.stream ? follower_.packets.size() : 0;
}

int64_t MediaPacketQueues::newest_stamp(int stream) const {
    if (stream < 0) return AV_NOPTS_VALUE;
    if (stream == lead_.stream) return lead_.newest;
    return stream == follower_.stream ? follower_.newest : AV_NOPTS_VALUE;
}

size_t MediaPacketQueues::queued_bytes(int stream) const {
    if (stream < 0) return 0;
    if (stream == lead_.stream) return lead_.bytes;
    return stream == follower_.stream ? follower_.bytes : 0;
}

StampReadAhead media_stamp_read_ahead(MediaPacketQueues* queues, int stream, std::function<double(int64_t)> to_ms,
                                      bool follower_stalled) {
    return [=](size_t i, double* ms) {
        const AVPacket* p = nullptr;
        const MediaPacketQueues::Take t = queues->peek(stream, i, &p, follower_stalled);
        if (t == MediaPacketQueues::Take::end) return StampAhead::end;
        if (t == MediaPacketQueues::Take::later) return StampAhead::later;
        *ms = p->pts == AV_NOPTS_VALUE ? std::nan("") : to_ms(p->pts);
        return queues->in_taken_unit(stream, i) ? StampAhead::unit_stamp : StampAhead::stamp;
    };
}

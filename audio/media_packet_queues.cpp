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
#include <functional>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

MediaPacketQueues::~MediaPacketQueues() { close(); }

void MediaPacketQueues::open(Source source, int lead, int follower, size_t max_bytes, UnitStart unit_start) {
    close();
    source_ = std::move(source);
    unit_start_ = std::move(unit_start);
    lead_.stream = lead;
    follower_.stream = follower;
    max_bytes_ = max_bytes;
    read_ = av_packet_alloc();
}

void MediaPacketQueues::clear() {
    for (Queue* q : {&lead_, &follower_}) {
        while (!q->packets.empty()) drop_oldest(*q);
        q->taken_unit = q->read_unit = -1;
    }
    read_pos_ = -1;
    ended_ = false;
}

void MediaPacketQueues::close() {
    clear();
    av_packet_free(&read_);
    source_ = nullptr;
    unit_start_ = nullptr;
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
    return q.bytes + q.packets.size() * MEDIA_QUEUE_PACKET_COST >= max_bytes_;
}

bool MediaPacketQueues::starts_unit(const AVPacket* packet) {
    if (unit_start_) return unit_start_(packet);
    const bool starts = packet->pos < 0 || packet->pos != read_pos_;
    read_pos_ = packet->pos;
    return starts;
}

void MediaPacketQueues::push(Queue& q, AVPacket* packet) {
    AVPacket* held = av_packet_alloc();
    if (!held) {  // out of memory: the packet is lost, as a damaged one would be
        av_packet_unref(packet);
        return;
    }
    av_packet_move_ref(held, packet);
    q.bytes += static_cast<size_t>(held->size);
    // A stream's units are its own: an Ogg page of the other stream between
    // two of its packets puts no unit of its own between them.
    if (q.read_unit != unit_) ++q.units;
    q.read_unit = unit_;
    q.packets.push_back({held, q.units});
}

void MediaPacketQueues::drop_oldest(Queue& q) {
    AVPacket* p = q.packets.front().packet;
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
        // The first packet read starts a unit, whatever the teller says.
        if (starts_unit(read_) || unit_ < 0) ++unit_;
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
    AVPacket* p = q->packets.front().packet;
    q->taken_unit = q->packets.front().unit;
    q->packets.pop_front();
    q->bytes -= static_cast<size_t>(p->size);
    av_packet_move_ref(out, p);
    av_packet_free(&p);
    return Take::packet;
}

MediaPacketQueues::Take MediaPacketQueues::peek(int stream, size_t index, const AVPacket** out,
                                                bool follower_stalled) {
    Queue* q = queue_of(stream);
    if (!q || !out || !read_) return Take::end;
    const Take t = read_until(q, index, follower_stalled);
    if (t == Take::packet) *out = q->packets[index].packet;
    return t;
}

int64_t MediaPacketQueues::units_after_taken(int stream, size_t index) const {
    const Queue& q = stream == lead_.stream ? lead_ : follower_;
    if (stream < 0 || stream != q.stream || index >= q.packets.size() || q.taken_unit < 0) return INT64_MAX;
    return q.packets[index].unit - q.taken_unit;
}

size_t MediaPacketQueues::queued_packets(int stream) const {
    if (stream < 0) return 0;
    if (stream == lead_.stream) return lead_.packets.size();
    return stream == follower_.stream ? follower_.packets.size() : 0;
}

size_t MediaPacketQueues::queued_bytes(int stream) const {
    if (stream < 0) return 0;
    if (stream == lead_.stream) return lead_.bytes;
    return stream == follower_.stream ? follower_.bytes : 0;
}

namespace {

// A frame read ahead, waiting for its place in presentation order.
struct Ahead {
    double ms;  // its stamp, or where it sorts when it has none
    bool stamped;
    int64_t units_on;  // units of its stream after that of the packet taken last
    size_t read;  // its place in the queue, to keep equal stamps in order
    bool operator>(const Ahead& o) const { return ms != o.ms ? ms > o.ms : read > o.read; }
};

}  // namespace

StampReadAhead media_stamp_read_ahead(MediaPacketQueues* queues, int stream, std::function<double(int64_t)> to_ms,
                                      bool follower_stalled, size_t reorder) {
    // Frames are given in order of `i` from 0, each once: the state carries
    // the reordering from one to the next.
    struct State {
        std::priority_queue<Ahead, std::vector<Ahead>, std::greater<Ahead>> waiting;
        size_t read = 0;
        bool ended = false;
        double last_ms = -INFINITY;
    };
    auto state = std::make_shared<State>();
    return [=](size_t, double* ms) {
        State& s = *state;
        while (!s.ended && s.waiting.size() <= reorder) {
            const AVPacket* p = nullptr;
            // At its bound, or waiting on the other's, the queue tells no more.
            if (queues->peek(stream, s.read, &p, follower_stalled) != MediaPacketQueues::Take::packet) {
                s.ended = true;
                break;
            }
            const bool stamped = p->pts != AV_NOPTS_VALUE;
            if (stamped) s.last_ms = to_ms(p->pts);
            s.waiting.push({s.last_ms, stamped, queues->units_after_taken(stream, s.read), s.read});
            ++s.read;
        }
        if (s.waiting.empty()) return StampAhead::end;
        const Ahead a = s.waiting.top();
        s.waiting.pop();
        *ms = a.stamped ? a.ms : std::nan("");
        return a.units_on <= 0 ? StampAhead::unit_stamp : a.units_on == 1 ? StampAhead::next_unit_stamp : StampAhead::stamp;
    };
}

// Each sound frame is placed by its time stamp on the mixer stream's clock,
// which counts from the first picture and keeps counting through a run dry:
// after a gap longer than kSlackMs silence stands before it (and the
// filter's tail goes out before that); over sound already queued, its start
// is trimmed (as is sound from before the first picture). Both are measured
// just before the frame goes out, so sound after a run dry (a main thread
// held up longer than the sound queued ahead) is trimmed to its time too.
#include "audio/video_sound_timeline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "audio/media_damage_unit.h"
#include "audio/media_decoder.h"
#include "audio/media_packet_queues.h"
#include "audio/media_stamp_judge.h"
#include "audio/sound_manager.h"
#include "audio/sound_mixer.h"

namespace {

// Room of the mixer's stream, and how much decoded sound is kept queued in
// it: a second ahead rides out a main thread held up for that long.
constexpr uint32_t kAheadFrames = SOUND_DEVICE_RATE * 4;
constexpr uint32_t kLeadFrames = SOUND_DEVICE_RATE;
// Sound frames the codec may fail to finish in a row before the sound counts
// as ended.
constexpr int32_t kMaxDamaged = 4096;
// A gap or an overlap in the sound's time stamps smaller than this (half a
// picture at 25 a second) is the rounding of a container's clock, not a gap.
constexpr double kSlackMs = 20.0;
// With the pictures done, a mixer that took nothing from the video's stream
// for this long is not running, and the sound counts as over.
constexpr double kMixerStillMs = 2000.0;

}  // namespace

int VideoSoundTimeline::open(AVFormatContext* fmt, int vstream, SoundMixer* mixer, MediaPacketQueues* queues,
                             const MediaDamageUnits& units) {
    close();
    if (!fmt || !mixer || !queues) return -1;
    const AVCodec* codec = nullptr;
    const int as = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, vstream, &codec, 0);
    if (as < 0 || !codec) return -1;
    dec_ = media_open_decoder(codec, fmt->streams[as]);
    if (!dec_ || !convert_.open(dec_, mixer->rate(), 2)) {
        close();
        return -1;
    }
    unit_ms_ = units.span_ms(fmt->streams[as]);
    stream_ = mixer->open_stream(kAheadFrames);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    mixer_ = mixer;
    if (!stream_ || !frame_ || !packet_) {
        close();
        return -1;
    }
    // Its clock counts from the first picture: it starts with the play.
    mixer_->stream_set_active(stream_, false);
    fmt_ = fmt;
    queues_ = queues;
    // Time 0 as the pictures fix it when they open: reading on may set a
    // start the probe did not find.
    const AVStream* vs = fmt->streams[vstream];
    start_s_ = open_start_s_ =
        vs->start_time != AV_NOPTS_VALUE ? static_cast<double>(vs->start_time) * av_q2d(vs->time_base) : 0.0;
    astream_ = as;
    return as;
}

void VideoSoundTimeline::close() {
    if (mixer_ && stream_) mixer_->close_stream(stream_);
    stream_ = nullptr;
    mixer_ = nullptr;
    convert_.close();
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&dec_);
    fmt_ = nullptr;
    queues_ = nullptr;
    astream_ = -1;
    running_ = false;
}

void VideoSoundTimeline::move_start(double ms, bool reset) {
    if (reset) start_s_ = open_start_s_;
    start_s_ += ms / 1000.0;
    // Where the believed stamps stood moves with them.
    stamp_end_ms_ -= ms;
}

void VideoSoundTimeline::set_running(bool running) {
    running_ = running;
    if (stream_) mixer_->stream_set_active(stream_, running);
}

void VideoSoundTimeline::rewind() {
    if (!stream_) return;
    avcodec_flush_buffers(dec_);
    convert_.reset();
    mixer_->stream_clear(stream_);
    set_running(false);  // its clock starts again with the play
    pcm_.clear();
    pcm_at_ = 0;
    silence_frames_ = 0;
    av_frame_unref(frame_);
    frame_waiting_ = false;
    judging_ = false;
    stamp_end_ms_ = 0.0;
    started_ = false;
    flushed_ = false;
    done_ = false;
    failures_ = 0;
    end_ms_ = -1.0;
    played_ = 0;
    moved_ms_ = 0.0;
}

void VideoSoundTimeline::fill() {
    if (!stream_ || !running_) return;
    static const int16_t kSilence[2 * 4096] = {};
    while (mixer_->stream_queued(stream_) < kLeadFrames) {
        if (pcm_at_ < pcm_.size()) {
            const uint32_t frames = static_cast<uint32_t>((pcm_.size() - pcm_at_) / 2);
            const uint32_t taken = mixer_->stream_push(stream_, pcm_.data() + pcm_at_, frames);
            pcm_at_ += static_cast<size_t>(taken) * 2;
            if (taken < frames) break;  // the stream is full
            continue;
        }
        if (silence_frames_ > 0) {
            const auto frames = static_cast<uint32_t>(std::min<uint64_t>(silence_frames_, 4096));
            const uint32_t taken = mixer_->stream_push(stream_, kSilence, frames);
            silence_frames_ -= taken;
            if (taken < frames) break;
            continue;
        }
        pcm_.clear();
        pcm_at_ = 0;
        if (!decode()) break;
    }
    if (done_ && end_ms_ < 0.0 && pcm_at_ >= pcm_.size() && silence_frames_ == 0)
        end_ms_ = 1000.0 * static_cast<double>(mixer_->stream_next_frame(stream_)) / mixer_->rate();
}

// The codec's next frame into `out`, fed packets as it asks. A frame the
// codec could not finish costs that frame; one that keeps failing with no
// good frame between is stuck, and the sound ends as at its end.
VideoSoundTimeline::Got VideoSoundTimeline::receive(AVFrame* out) {
    for (;;) {
        const int r = avcodec_receive_frame(dec_, out);
        if (r == 0) {
            failures_ = 0;
            return Got::frame;
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF && ++failures_ < kMaxDamaged) continue;
        if (r != AVERROR(EAGAIN) || flushed_) return Got::end;
        switch (queues_->take(astream_, packet_)) {
            case MediaPacketQueues::Take::packet:
                avcodec_send_packet(dec_, packet_);  // a damaged packet is skipped
                av_packet_unref(packet_);
                break;
            case MediaPacketQueues::Take::later:
                return Got::later;
            case MediaPacketQueues::Take::end:
                avcodec_send_packet(dec_, nullptr);
                flushed_ = true;
                break;
        }
    }
}

// The next decoded stretch of sound into pcm_, or a stretch of silence
// before it into silence_frames_; false when there is none for now or no
// more.
bool VideoSoundTimeline::decode() {
    while (!done_) {
        if (frame_waiting_) {
            if (silence_before_waiting_frame()) return true;
            frame_waiting_ = false;
            convert_waiting_frame();
            if (!pcm_.empty()) return true;
            continue;
        }
        Got got = Got::frame;
        if (!judging_) {
            got = receive(frame_);
            judging_ = got == Got::frame;
        }
        if (judging_) {
            if (judge_frame() != StampVerdict::undecided) {
                judging_ = false;
                frame_waiting_ = true;  // converted on a later pass, after what goes before it
                place_frame();
                if (!pcm_.empty()) return true;
                continue;
            }
            got = Got::later;  // the packets that judge it are not read yet
        }
        if (got == Got::end && !judging_) done_ = true;  // the end, or a codec stuck
        // The sound's next packet lies far on, if there is one (or this is
        // the end): the filter's tail goes out now, in its place, not then.
        convert_.drain(&pcm_);
        return !pcm_.empty();
    }
    return false;
}

// The verdict on frame_'s stamp by the sound packets read ahead, and its
// time in frame_at_ms_: a damaged stamp plays in place, after the sound
// before it, as does a frame without one.
StampVerdict VideoSoundTimeline::judge_frame() {
    const double at = stamp_ms(frame_);
    const double length = frame_->sample_rate > 0 ? 1000.0 * frame_->nb_samples / frame_->sample_rate : 0.0;
    StampFacts facts;
    facts.expected_ms = stamp_end_ms_;
    facts.stamp_ms = at;
    facts.length_ms = length;
    facts.slack_ms = kSlackMs;
    facts.bound_ms = bound_ms_;
    facts.unit_ms = unit_ms_;
    facts.first = !started_;
    const StampVerdict v =
        std::isnan(at) ? StampVerdict::outlier
                       : judge_stamp(facts, media_stamp_read_ahead(
                                                queues_, astream_, [this](int64_t t) { return ticks_ms(t); }, false));
    if (v == StampVerdict::undecided) return v;
    started_ = true;
    frame_at_ms_ = v == StampVerdict::outlier ? stamp_end_ms_ : at;
    stamp_end_ms_ = frame_at_ms_ + length;
    return v;
}

// A stamp of the sound stream in ms from the first picture.
double VideoSoundTimeline::ticks_ms(int64_t ticks) const {
    return 1000.0 * (static_cast<double>(ticks) * av_q2d(fmt_->streams[astream_]->time_base) - start_s_);
}

// A sound frame's time from the first picture, in ms; NaN when it has none.
double VideoSoundTimeline::stamp_ms(const AVFrame* f) const {
    return f->best_effort_timestamp == AV_NOPTS_VALUE ? std::nan("") : ticks_ms(f->best_effort_timestamp);
}

// Where the mixer will sound the next frame pushed, on its stream's clock,
// in frames at the mixer's rate.
double VideoSoundTimeline::next_frame() const {
    return static_cast<double>(mixer_->stream_next_frame(stream_)) + static_cast<double>((pcm_.size() - pcm_at_) / 2) +
           static_cast<double>(silence_frames_);
}

void VideoSoundTimeline::place_frame() {
    const double per_ms = mixer_->rate() / 1000.0;
    waiting_at_ = frame_at_ms_ * per_ms;
    if (waiting_at_ > next_frame() + kSlackMs * per_ms) convert_.drain(&pcm_);
}

// Sets silence_frames_ to a stretch of the gap before the waiting frame,
// if there is one; a stretch at a time, so a run dry on the way counts.
bool VideoSoundTimeline::silence_before_waiting_frame() {
    const double next = next_frame();
    if (waiting_at_ <= next + kSlackMs * mixer_->rate() / 1000.0) return false;
    silence_frames_ = static_cast<uint64_t>(std::min(std::llround(waiting_at_ - next), 4096LL));
    return true;
}

void VideoSoundTimeline::convert_waiting_frame() {
    const double next = next_frame();
    size_t skip = 0;
    if (waiting_at_ < next - kSlackMs * mixer_->rate() / 1000.0)
        skip = static_cast<size_t>(std::llround(next - waiting_at_));
    const size_t base = pcm_.size();
    convert_.convert(frame_, &pcm_);
    av_frame_unref(frame_);
    const size_t drop = std::min(skip, (pcm_.size() - base) / 2);
    pcm_.erase(pcm_.begin() + static_cast<std::ptrdiff_t>(base),
               pcm_.begin() + static_cast<std::ptrdiff_t>(base + drop * 2));
}

// A mixer that does not run would hold the clip's end for ever.
bool VideoSoundTimeline::over(double now_ms, bool running) {
    if (!stream_ || (end_ms_ >= 0.0 && now_ms >= end_ms_)) return true;
    const uint64_t played = mixer_->stream_next_frame(stream_) - mixer_->stream_queued(stream_);
    if (played != played_ || !running) {
        played_ = played;
        moved_ms_ = now_ms;
    }
    return now_ms - moved_ms_ > kMixerStillMs;
}

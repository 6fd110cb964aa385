// The video player. Nothing runs on its own:
// each position query decodes the frames that are due by the player's clock,
// converts the newest to RGBA and hands it to the picture sink (the 2D
// layer's video drawing, installed by the frame) with the destination rectangle.
// Packets are read as the container stores them into a queue per stream, so
// sound stored behind the pictures still comes in time; the sound track is
// placed on the mixer's clock by its own unit (video_sound_timeline), and the
// clip ends with the later of its last picture, held, and its sound.
#include "audio/video_player.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "audio/media_damage_unit.h"
#include "audio/media_decoder.h"
#include "audio/media_log.h"
#include "audio/media_packet_queues.h"
#include "audio/media_stamp_judge.h"
#include "audio/sound_manager.h"
#include "audio/video_sound_timeline.h"
#include "core/saturating_cast.h"
#include "platform/clock.h"

namespace {

double (*g_clock)() = platform_clock_ms;

// The last picture is held a frame, at most this long (a stream's guessed
// frame rate may be one picture in minutes).
constexpr double kLongestHoldMs = 5000.0;
// How far a picture may stray from a frame after the one before and still
// be in line, however short the guessed frame: a rate is guessed from the
// first stamps, and from damaged ones it may be many times the stream's own.
constexpr double kLeastSlackMs = 40.0;
// The length of a clip whose header tells none: long enough to play to the
// end of the data, which ends it.
constexpr double kUnknownLengthMs = 1.0e9;

VideoPictureSink g_sink;

class VideoPlayer final : public MediaPlayer {
public:
    ~VideoPlayer() override { release(); }

    bool open(const char* path) {
        media_log_install();
        if (avformat_open_input(&fmt_, path, nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(fmt_, nullptr) < 0) return false;
        const AVCodec* vcodec = nullptr;
        vstream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
        if (vstream_ < 0 || !vcodec) return false;
        vdec_ = media_open_decoder(vcodec, fmt_->streams[vstream_]);
        if (!vdec_) return false;
        width_ = vdec_->width;
        height_ = vdec_->height;
        const AVStream* vs = fmt_->streams[vstream_];
        // Time 0, fixed now: reading on may set a start the probe did not
        // find (a stream whose first packets have no decode stamps), and
        // FFmpeg's own timeline does not move with it.
        start_ticks_ = open_start_ticks_ = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
        AVRational rate = av_guess_frame_rate(fmt_, const_cast<AVStream*>(vs), nullptr);
        frame_ms_ = rate.num > 0 && rate.den > 0 ? 1000.0 * rate.den / rate.num : 40.0;
        length_ms_ = stream_length_ms(vs);
        units_.open(fmt_);
        unit_ms_ = units_.span_ms(vs);
        attached_picture_ = (vs->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        SoundManager* manager = sound_manager_get();
        sound_stream_ = sound_.open(fmt_, vstream_, manager ? manager->device : nullptr, &queues_, units_);
        queues_.open([this](AVPacket* p) { return av_read_frame(fmt_, p) >= 0; }, vstream_, sound_stream_,
                     MEDIA_QUEUE_MAX_BYTES, [this](const AVPacket* p) { return units_.starts_unit(p); });
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        pending_ = av_frame_alloc();
        sound_.set_bound(length_ms_ != kUnknownLengthMs ? length_ms_ : INFINITY);
        return packet_ && frame_ && pending_;
    }

    // The picture shown last has its own size: a stream may change size.
    const std::vector<uint8_t>& picture() const { return rgba_; }
    int32_t picture_width() const { return pic_w_; }
    int32_t picture_height() const { return pic_h_; }
    int32_t frames_shown() const { return frames_shown_; }
    size_t queued_bytes() const { return queues_.queued_bytes(vstream_) + queues_.queued_bytes(sound_stream_); }
    size_t queued_packets() const { return queues_.queued_packets(vstream_) + queues_.queued_packets(sound_stream_); }

    int64_t start_ms() override { return 0; }
    int64_t length_ms() override { return fmt_ ? trunc_to_i32(length_ms_) : 0; }
    int64_t end_ms() override { return length_ms(); }
    MediaRect source() override { return fmt_ ? MediaRect{0, 0, width_, height_} : MediaRect{}; }
    void set_destination(const MediaRect& dest) override {
        if (fmt_) dest_ = dest;
    }
    bool play() override {
        if (fmt_ && !running_) {
            running_ = true;
            clock_origin_ = g_clock() - paused_at_;
            sound_.set_running(true);
            fill_sound();
        }
        return true;
    }
    // The sound already queued waits in the mixer with the picture.
    void stop() override {
        if (!fmt_) return;
        if (running_) paused_at_ = g_clock() - clock_origin_;
        running_ = false;
        sound_.set_running(false);
    }
    void pause() override { stop(); }
    void resume() override { play(); }
    void seek_to_start() override { rewind(); }
    int64_t position_ms() override { return fmt_ ? trunc_to_i32(advance()) : 0; }
    void close() override { release(); }

private:
    // The longest the container, the stream and the frame count claim: some
    // containers count to the last frame's start, not its end.
    double stream_length_ms(const AVStream* vs) const {
        double ms = 0.0;
        if (fmt_->duration > 0 && fmt_->duration != AV_NOPTS_VALUE) ms = fmt_->duration / 1000.0;
        if (vs->duration > 0 && vs->duration != AV_NOPTS_VALUE)
            ms = std::max(ms, 1000.0 * static_cast<double>(vs->duration) * av_q2d(vs->time_base));
        if (vs->nb_frames > 0) ms = std::max(ms, static_cast<double>(vs->nb_frames) * frame_ms_);
        // The sound's end, when the header tells it, counts as well.
        const int as = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, vstream_, nullptr, 0);
        if (as >= 0) {
            const AVStream* a = fmt_->streams[as];
            if (a->duration > 0 && a->duration != AV_NOPTS_VALUE) {
                double end = static_cast<double>(a->duration) * av_q2d(a->time_base);
                if (a->start_time != AV_NOPTS_VALUE) end += static_cast<double>(a->start_time) * av_q2d(a->time_base);
                if (vs->start_time != AV_NOPTS_VALUE)
                    end -= static_cast<double>(vs->start_time) * av_q2d(vs->time_base);
                ms = std::max(ms, 1000.0 * end);
            }
        }
        return ms > 0.0 ? ms : kUnknownLengthMs;
    }

    enum class Got { picture, later, end };

    // The next picture of the video into `out`: none for now (`later`, its
    // packet lies behind more sound than the queue holds), or the end. With
    // no picture packet within the queue's bound, the pictures the decoder
    // holds back come out now, each to show at its stamp, not at the end of
    // the file read at the sound's pace.
    Got decode_video(AVFrame* out) {
        for (;;) {
            int r = avcodec_receive_frame(vdec_, out);
            if (r == 0) return Got::picture;
            if (input_done_ || (r == AVERROR_EOF && !drained_)) return Got::end;
            const MediaPacketQueues::Take t = take_picture_packet();
            if (t == MediaPacketQueues::Take::later) {
                if (drained_) return Got::later;
                avcodec_send_packet(vdec_, nullptr);
                drained_ = true;
                continue;
            }
            if (t == MediaPacketQueues::Take::end) {
                if (!drained_) avcodec_send_packet(vdec_, nullptr);
                input_done_ = true;
                // Frames held back by the decoder come out after the flush.
                return avcodec_receive_frame(vdec_, out) == 0 ? Got::picture : Got::end;
            }
            if (drained_) avcodec_flush_buffers(vdec_);  // a drained decoder takes packets again only so
            drained_ = false;
            avcodec_send_packet(vdec_, packet_);
            av_packet_unref(packet_);
        }
    }

    // A cover picture is its stream's one packet: looking for a second
    // would read the whole file, and queue all its sound, for nothing.
    MediaPacketQueues::Take take_picture_packet() {
        if (attached_picture_ && pictures_taken_ > 0) return MediaPacketQueues::Take::end;
        // A sound whose decoder or mixer stopped taking packets does not hold the pictures.
        const MediaPacketQueues::Take t = queues_.take(vstream_, packet_, sound_.over(clock_ms(), running_));
        if (t == MediaPacketQueues::Take::packet) ++pictures_taken_;
        return t;
    }

    // A stamp of the picture stream in ms from the first picture.
    double ticks_ms(int64_t ticks) const {
        const AVStream* vs = fmt_->streams[vstream_];
        return 1000.0 * static_cast<double>(ticks - start_ticks_) * av_q2d(vs->time_base);
    }

    // A picture's stamp in ms from the first; NaN when it has none.
    double stamp_ms(const AVFrame* f) const {
        return f->best_effort_timestamp == AV_NOPTS_VALUE ? std::nan("") : ticks_ms(f->best_effort_timestamp);
    }

    // Sets pending_ms_, the pending picture's time, when its stamp can be
    // judged now: one that jumped by the picture packets read ahead, put in
    // the order the decoder shows them. A damaged one, or one without a
    // stamp, follows the picture before by a frame.
    bool judge_pending() {
        const double stamp = stamp_ms(pending_);
        StampFacts facts;
        facts.expected_ms = last_pts_ms_ + frame_ms_;
        facts.stamp_ms = stamp;
        facts.length_ms = frame_ms_;
        facts.slack_ms = std::max(frame_ms_, kLeastSlackMs);
        if (length_ms_ != kUnknownLengthMs) facts.bound_ms = length_ms_;
        facts.unit_ms = unit_ms_;
        facts.first = frames_judged_ == 0;
        const bool stalled = sound_.over(clock_ms(), running_);
        // A B-frame not seen yet may raise the decoder's depth by one.
        const auto reorder = static_cast<size_t>(std::max(vdec_->has_b_frames, 0)) + 1;
        const StampVerdict v =
            std::isnan(stamp) ? StampVerdict::outlier
                              : judge_stamp(facts, media_stamp_read_ahead(
                                                       &queues_, vstream_, [this](int64_t t) { return ticks_ms(t); },
                                                       stalled, reorder));
        if (v == StampVerdict::undecided) return false;
        if (v == StampVerdict::honest && stamp < -facts.slack_ms) {
            // Before the clip's time 0, and the stream goes on from there:
            // time 0 came from a damaged first stamp (an Ogg page's granule
            // position), and moves to where the stream stands.
            move_start(stamp - facts.expected_ms);
            return judge_pending();
        }
        const double t = v == StampVerdict::outlier ? in_place_ms(stamp, facts.expected_ms) : stamp;
        run_moved_ms_ = v != StampVerdict::outlier ? NAN : std::isnan(stamp) ? run_moved_ms_ : stamp - t;
        pending_ms_ = t;
        last_pts_ms_ = t;
        ++frames_judged_;
        return true;
    }

    // Time 0 moved by `ms`, for the pictures and the sound alike.
    void move_start(double ms) {
        const AVStream* vs = fmt_->streams[vstream_];
        start_ticks_ += static_cast<int64_t>(std::llround(ms / 1000.0 / av_q2d(vs->time_base)));
        sound_.move_start(ms);
    }

    // Where a damaged picture plays: moved back by its run's jump when that
    // puts it after the picture before and nearer where the stream stands
    // than its stamp, so a run keeps its own spacing (a frame length guessed
    // from damaged stamps may be far off); else a frame after the one before.
    double in_place_ms(double stamp, double expected) const {
        const double back = stamp - run_moved_ms_;
        if (std::isnan(back) || back < last_pts_ms_ || std::abs(back - expected) >= std::abs(stamp - expected) / 2)
            return expected;
        return back;
    }

    double clock_ms() const { return running_ ? g_clock() - clock_origin_ : paused_at_; }

    void fill_sound() { sound_.fill(); }

    double advance() {
        fill_sound();
        double now = clock_ms();
        bool fresh = false;
        for (;;) {
            if (!has_pending_) {
                if (ended_) break;
                const Got got = decode_video(pending_);
                if (got == Got::later) break;  // the picture shown is held
                if (got == Got::end) {
                    ended_ = true;
                    break;
                }
                has_pending_ = true;
                judged_ = false;
            }
            if (!judged_ && !(judged_ = judge_pending())) break;
            if (pending_ms_ > now) break;
            std::swap(frame_, pending_);  // the newest due picture wins
            has_pending_ = false;
            shown_end_ms_ = pending_ms_ + std::min(frame_ms_, kLongestHoldMs);
            fresh = true;
        }
        if (fresh) {
            convert(frame_);
            ++frames_shown_;
            draw();
        }
        // The clip ends with the later of its last picture (held) and its sound.
        if (ended_ && !has_pending_ && now >= shown_end_ms_ && sound_.over(now, running_))
            return std::max(now, length_ms_);
        // A caller polling for the end gives the real clock time to move; a
        // clock of the caller's own moves when the caller moves it.
        if (!fresh && running_ && g_clock == platform_clock_ms) platform_sleep_ms(1.0);
        return std::min(now, std::max(length_ms_ - 1.0, 0.0));
    }

    // A scaler for the picture's size and format, made again only when
    // they change. Full-range ("J") formats go in as their plain twins with
    // the range set: given a J format, the library's cached context never
    // matches and a new one (with a warning) would be made for every picture.
    bool scaler_for(const AVFrame* f) {
        const auto format = static_cast<AVPixelFormat>(f->format);
        AVPixelFormat plain = format;
        switch (format) {
        case AV_PIX_FMT_YUVJ420P: plain = AV_PIX_FMT_YUV420P; break;
        case AV_PIX_FMT_YUVJ422P: plain = AV_PIX_FMT_YUV422P; break;
        case AV_PIX_FMT_YUVJ444P: plain = AV_PIX_FMT_YUV444P; break;
        case AV_PIX_FMT_YUVJ440P: plain = AV_PIX_FMT_YUV440P; break;
        case AV_PIX_FMT_YUVJ411P: plain = AV_PIX_FMT_YUV411P; break;
        default: break;
        }
        const bool full = plain != format || f->color_range == AVCOL_RANGE_JPEG;
        if (sws_ && f->width == sws_w_ && f->height == sws_h_ && plain == sws_format_ && full == sws_full_)
            return true;
        sws_freeContext(sws_);
        sws_ = sws_getContext(f->width, f->height, plain, f->width, f->height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
        if (!sws_) return false;
        sws_w_ = f->width;
        sws_h_ = f->height;
        sws_format_ = plain;
        sws_full_ = full;
        int* inv_table = nullptr;
        int* table = nullptr;
        int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(sws_, &inv_table, &src_range, &table, &dst_range, &brightness, &contrast,
                                     &saturation) >= 0)
            sws_setColorspaceDetails(sws_, inv_table, full ? 1 : 0, table, dst_range, brightness, contrast,
                                     saturation);
        return true;
    }

    void convert(const AVFrame* f) {
        if (f->width <= 0 || f->height <= 0) return;
        if (!scaler_for(f)) return;
        pic_w_ = f->width;
        pic_h_ = f->height;
        rgba_.resize(static_cast<size_t>(pic_w_) * pic_h_ * 4);
        uint8_t* dst[4] = {rgba_.data(), nullptr, nullptr, nullptr};
        int stride[4] = {pic_w_ * 4, 0, 0, 0};
        sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, stride);
    }

    void draw() {
        if (g_sink.draw) g_sink.draw(rgba_.data(), pic_w_, pic_h_, dest_);
    }

    void rewind() {
        if (!fmt_) return;
        av_seek_frame(fmt_, -1, 0, AVSEEK_FLAG_BACKWARD);
        avformat_flush(fmt_);
        queues_.clear();
        units_.rewind();
        avcodec_flush_buffers(vdec_);
        sound_.rewind();
        pictures_taken_ = 0;
        input_done_ = false;
        ended_ = false;
        has_pending_ = false;
        drained_ = false;
        last_pts_ms_ = -frame_ms_;
        run_moved_ms_ = NAN;
        frames_judged_ = 0;
        start_ticks_ = open_start_ticks_;
        sound_.move_start(0.0, true);
        shown_end_ms_ = 0;
        running_ = false;
        paused_at_ = 0;
    }

    void release() {
        sound_.close();
        queues_.close();
        units_.close();
        if (g_sink.release) g_sink.release();
        sws_freeContext(sws_);
        sws_ = nullptr;
        av_frame_free(&frame_);
        av_frame_free(&pending_);
        av_packet_free(&packet_);
        avcodec_free_context(&vdec_);
        avformat_close_input(&fmt_);
    }

    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* vdec_ = nullptr;
    int vstream_ = -1;
    int64_t start_ticks_ = 0;       // the picture stream's time 0, in its ticks
    int64_t open_start_ticks_ = 0;  // and as the file opened
    int sound_stream_ = -1;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* pending_ = nullptr;
    MediaDamageUnits units_;
    MediaPacketQueues queues_;
    SwsContext* sws_ = nullptr;
    int32_t sws_w_ = 0, sws_h_ = 0;
    AVPixelFormat sws_format_ = AV_PIX_FMT_NONE;
    bool sws_full_ = false;
    VideoSoundTimeline sound_;

    int32_t width_ = 0, height_ = 0;
    double frame_ms_ = 40.0;
    double length_ms_ = 0.0;
    double unit_ms_ = STAMP_HONEST_SPAN_MS;  // the longest run one damaged stamp moves
    MediaRect dest_{};

    bool running_ = false;
    double clock_origin_ = 0.0;
    double paused_at_ = 0.0;
    bool input_done_ = false;
    bool ended_ = false;
    bool has_pending_ = false;
    bool judged_ = false;       // pending_ms_ holds the pending picture's judged time
    bool drained_ = false;      // the decoder gave up the pictures it held: no packet came within the bound
    double pending_ms_ = 0.0;
    double last_pts_ms_ = -40.0;
    double run_moved_ms_ = NAN;  // how far the damaged run played now jumped from its place
    double shown_end_ms_ = 0.0;
    bool attached_picture_ = false;  // the video is a cover picture
    int32_t pictures_taken_ = 0;
    int32_t frames_shown_ = 0;
    int64_t frames_judged_ = 0;  // pictures judged since the play began

    std::vector<uint8_t> rgba_;
    int32_t pic_w_ = 0, pic_h_ = 0;
};

}  // namespace

MediaPlayer* video_player_open(const char* path) {
    if (!path || !path[0]) return nullptr;
    auto* p = new VideoPlayer();
    if (!p->open(path)) {
        delete p;
        return nullptr;
    }
    return p;
}

bool video_player_pixel(MediaPlayer* player, int32_t x, int32_t y, uint32_t* rgba) {
    auto* p = dynamic_cast<VideoPlayer*>(player);
    if (!p || p->picture().empty() || x < 0 || y < 0 || x >= p->picture_width() || y >= p->picture_height())
        return false;
    const uint8_t* px = p->picture().data() + (static_cast<size_t>(y) * p->picture_width() + x) * 4;
    *rgba = static_cast<uint32_t>(px[0]) | (px[1] << 8) | (px[2] << 16) | (static_cast<uint32_t>(px[3]) << 24);
    return true;
}

int32_t video_player_frames_shown(MediaPlayer* player) {
    auto* p = dynamic_cast<VideoPlayer*>(player);
    return p ? p->frames_shown() : 0;
}

void video_player_queued(MediaPlayer* player, size_t* packets, size_t* bytes) {
    auto* p = dynamic_cast<VideoPlayer*>(player);
    *packets = p ? p->queued_packets() : 0;
    *bytes = p ? p->queued_bytes() : 0;
}

void video_player_set_picture_sink(const VideoPictureSink& sink) { g_sink = sink; }

void video_player_set_clock(double (*clock)()) { g_clock = clock ? clock : platform_clock_ms; }

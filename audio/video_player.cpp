// The video player. Nothing runs on its own:
// each position query decodes the frames that are due by the player's clock,
// converts the newest to RGBA and hands it to the picture sink (the 2D
// layer's video drawing, installed by the frame) with the destination rectangle.
// The sound track goes through the converter music uses and is streamed into
// the effects mixer, kept about a second ahead of what the mixer has played:
// packets are read as the container stores them into a queue per stream, so
// sound stored behind the pictures still comes in time. Each sound frame is
// placed by its time stamp on the mixer stream's clock (silence over a gap,
// its start trimmed over an overlap), and the clip ends with the later of
// its last picture, held, and its sound.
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

#include "audio/media_audio_convert.h"
#include "audio/media_log.h"
#include "audio/media_packet_queues.h"
#include "audio/sound_manager.h"
#include "audio/sound_mixer.h"
#include "core/saturating_cast.h"
#include "platform/clock.h"

namespace {

double (*g_clock)() = platform_clock_ms;

// Room of the mixer's stream, and how much decoded sound is kept queued in
// it: a second ahead rides out a main thread held up for that long.
constexpr uint32_t AUDIO_AHEAD_FRAMES = SOUND_DEVICE_RATE * 4;
constexpr uint32_t AUDIO_LEAD_FRAMES = SOUND_DEVICE_RATE;
// Sound frames the codec may fail to finish in a row before the sound counts
// as ended.
constexpr int32_t AUDIO_MAX_DAMAGED = 4096;
// A gap or an overlap in the sound's time stamps smaller than this (half a
// picture at 25 a second) is the rounding of a container's clock, not a gap.
constexpr double kSoundSlackMs = 20.0;
// A picture time-stamped farther than this past the one before is taken as
// damaged (honest streams hold a picture this long only as a cover); so is
// sound unless the clip's length holds its time stamp.
constexpr double kTimeJumpMs = 5000.0;
// With the pictures done, a mixer that took nothing from the video's stream
// for this long is not running, and the sound counts as over.
constexpr double kMixerStillMs = 2000.0;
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
        vdec_ = open_decoder(vcodec, fmt_->streams[vstream_]);
        if (!vdec_) return false;
        width_ = vdec_->width;
        height_ = vdec_->height;
        const AVStream* vs = fmt_->streams[vstream_];
        AVRational rate = av_guess_frame_rate(fmt_, const_cast<AVStream*>(vs), nullptr);
        frame_ms_ = rate.num > 0 && rate.den > 0 ? 1000.0 * rate.den / rate.num : 40.0;
        length_ms_ = stream_length_ms(vs);
        attached_picture_ = (vs->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        open_audio();
        queues_.open([this](AVPacket* p) { return av_read_frame(fmt_, p) >= 0; }, vstream_, adec_ ? astream_ : -1);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        pending_ = av_frame_alloc();
        return packet_ && frame_ && pending_;
    }

    // The picture shown last has its own size: a stream may change size.
    const std::vector<uint8_t>& picture() const { return rgba_; }
    int32_t picture_width() const { return pic_w_; }
    int32_t picture_height() const { return pic_h_; }
    int32_t frames_shown() const { return frames_shown_; }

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
            if (mixer_ && stream_) mixer_->stream_set_active(stream_, true);
            fill_audio();
        }
        return true;
    }
    // The sound already queued waits in the mixer with the picture.
    void stop() override {
        if (!fmt_) return;
        if (running_) paused_at_ = g_clock() - clock_origin_;
        running_ = false;
        if (mixer_ && stream_) mixer_->stream_set_active(stream_, false);
    }
    void pause() override { stop(); }
    void resume() override { play(); }
    void seek_to_start() override { rewind(); }
    int64_t position_ms() override { return fmt_ ? trunc_to_i32(advance()) : 0; }
    void close() override { release(); }

private:
    static AVCodecContext* open_decoder(const AVCodec* codec, const AVStream* stream) {
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c) return nullptr;
        if (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        return c;
    }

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

    void open_audio() {
        SoundManager* manager = sound_manager_get();
        if (!manager || !manager->device) return;
        const AVCodec* acodec = nullptr;
        astream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, vstream_, &acodec, 0);
        if (astream_ < 0 || !acodec) return;
        adec_ = open_decoder(acodec, fmt_->streams[astream_]);
        if (!adec_) return;
        if (!convert_.open(adec_, manager->device->rate(), 2)) {
            avcodec_free_context(&adec_);
            return;
        }
        mixer_ = manager->device;
        stream_ = mixer_->open_stream(AUDIO_AHEAD_FRAMES);
        // Its clock counts from the first picture: it starts with the play.
        mixer_->stream_set_active(stream_, false);
        audio_frame_ = av_frame_alloc();
        audio_packet_ = av_packet_alloc();
        if (!stream_ || !audio_frame_ || !audio_packet_) {
            if (stream_) mixer_->close_stream(stream_);
            stream_ = nullptr;
            mixer_ = nullptr;
            avcodec_free_context(&adec_);
        }
    }

    // Decodes sound until the mixer holds AUDIO_LEAD_FRAMES or the sound's
    // packets are not read yet (the pictures' queue is full) or ended.
    void fill_audio() {
        if (!stream_ || !running_) return;
        static const int16_t kSilence[2 * 4096] = {};
        while (mixer_->stream_queued(stream_) < AUDIO_LEAD_FRAMES) {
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
            if (!decode_audio()) break;
        }
        if (audio_done_ && audio_end_ms_ < 0.0 && pcm_at_ >= pcm_.size() && silence_frames_ == 0)
            audio_end_ms_ = 1000.0 * static_cast<double>(mixer_->stream_next_frame(stream_)) / mixer_->rate();
    }

    // The next decoded stretch of sound into pcm_, or a stretch of silence
    // before it into silence_frames_; false when there is none for now or no
    // more.
    bool decode_audio() {
        while (!audio_done_) {
            if (frame_waiting_) {
                if (silence_before_waiting_frame()) return true;
                frame_waiting_ = false;
                convert_waiting_frame();
                if (!pcm_.empty()) return true;
                continue;
            }
            int r = avcodec_receive_frame(adec_, audio_frame_);
            if (r == 0) {
                audio_failures_ = 0;
                frame_waiting_ = true;  // converted on a later pass, after what goes before it
                place_audio_frame();
                if (!pcm_.empty()) return true;
                continue;
            }
            // A frame the codec could not finish costs that frame; one that
            // keeps failing with no good frame between is stuck, and the
            // sound ends as at its end.
            if (r != AVERROR(EAGAIN) && r != AVERROR_EOF && ++audio_failures_ < AUDIO_MAX_DAMAGED) continue;
            if (r == AVERROR(EAGAIN) && !audio_flushed_) {
                switch (queues_.take(astream_, audio_packet_)) {
                case MediaPacketQueues::Take::packet:
                    avcodec_send_packet(adec_, audio_packet_);  // a damaged packet is skipped
                    av_packet_unref(audio_packet_);
                    break;
                case MediaPacketQueues::Take::later:
                    // The sound's next packet lies far on, if there is one:
                    // the filter's tail goes out now, in its place, not then.
                    convert_.drain(&pcm_);
                    return !pcm_.empty();
                case MediaPacketQueues::Take::end:
                    avcodec_send_packet(adec_, nullptr);
                    audio_flushed_ = true;
                    break;
                }
                continue;
            }
            // The end, a codec that wants input after the flush, or one stuck.
            audio_done_ = true;
            convert_.drain(&pcm_);  // the resampler's tail
            return !pcm_.empty();
        }
        return false;
    }

    // A sound frame's time from the first picture, in ms; NaN when it has none.
    double sound_time_ms(const AVFrame* f) const {
        const int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) return std::nan("");
        const AVStream* as = fmt_->streams[astream_];
        const AVStream* vs = fmt_->streams[vstream_];
        double at = static_cast<double>(ts) * av_q2d(as->time_base);
        if (vs->start_time != AV_NOPTS_VALUE) at -= static_cast<double>(vs->start_time) * av_q2d(vs->time_base);
        return 1000.0 * at;
    }

    // Where the mixer will sound the next frame pushed, on its stream's clock
    // (which counts from the first picture and keeps counting through a run
    // dry), in frames at the mixer's rate.
    double audio_next_frame() const {
        return static_cast<double>(mixer_->stream_next_frame(stream_)) +
               static_cast<double>((pcm_.size() - pcm_at_) / 2) + static_cast<double>(silence_frames_);
    }

    // A time stamp within the clip's length, or a few seconds from the sound
    // before it, is trusted; a damaged one plays on from the sound before.
    bool sound_time_trusted(double at_ms, double next_ms) const {
        const double horizon = std::max(length_ms_ < kUnknownLengthMs ? length_ms_ : 0.0, newest_picture_ms_);
        return std::abs(at_ms - next_ms) <= kTimeJumpMs || std::abs(at_ms) <= horizon;
    }

    // Each sound frame plays at its time stamp: after a gap longer than
    // kSoundSlackMs, silence stands before it (and the filter's tail goes
    // out before that); over sound already queued, its start is trimmed (as
    // is sound from before the first picture). Both are measured on the
    // stream's clock just before the frame goes out, so sound after a run
    // dry (a main thread held up longer than the sound queued ahead) is
    // trimmed to its time too, not played late.
    void place_audio_frame() {
        waiting_at_ = std::nan("");
        const double at_ms = sound_time_ms(audio_frame_);
        if (std::isnan(at_ms)) return;  // none: it follows the sound before
        const double per_ms = mixer_->rate() / 1000.0;
        const double next = audio_next_frame();
        if (!sound_time_trusted(at_ms, next / per_ms)) return;
        waiting_at_ = at_ms * per_ms;
        if (waiting_at_ > next + kSoundSlackMs * per_ms) convert_.drain(&pcm_);
    }

    // Sets silence_frames_ to a stretch of the gap before the waiting frame,
    // if there is one; a stretch at a time, so a run dry on the way counts.
    bool silence_before_waiting_frame() {
        if (std::isnan(waiting_at_)) return false;
        const double next = audio_next_frame();
        if (waiting_at_ <= next + kSoundSlackMs * mixer_->rate() / 1000.0) return false;
        silence_frames_ = static_cast<uint64_t>(std::min(std::llround(waiting_at_ - next), 4096LL));
        return true;
    }

    void convert_waiting_frame() {
        const double next = audio_next_frame();
        size_t skip = 0;
        if (!std::isnan(waiting_at_) && waiting_at_ < next - kSoundSlackMs * mixer_->rate() / 1000.0)
            skip = static_cast<size_t>(std::llround(next - waiting_at_));
        const size_t base = pcm_.size();
        convert_.convert(audio_frame_, &pcm_);
        av_frame_unref(audio_frame_);
        const size_t drop = std::min(skip, (pcm_.size() - base) / 2);
        pcm_.erase(pcm_.begin() + static_cast<std::ptrdiff_t>(base),
                   pcm_.begin() + static_cast<std::ptrdiff_t>(base + drop * 2));
    }

    // The sound is over once all of it was pushed and the clock passed its
    // end; or, with the pictures done, once the mixer has taken nothing from
    // its stream for kMixerStillMs (a mixer that does not run would hold the
    // clip's end for ever).
    bool sound_over(double now) {
        if (!stream_ || (audio_end_ms_ >= 0.0 && now >= audio_end_ms_)) return true;
        const uint64_t played = mixer_->stream_next_frame(stream_) - mixer_->stream_queued(stream_);
        if (played != mixer_played_ || !running_) {
            mixer_played_ = played;
            mixer_moved_ms_ = now;
        }
        return now - mixer_moved_ms_ > kMixerStillMs;
    }

    // The next picture of the video into `out`; false at the end of the data.
    bool decode_video(AVFrame* out) {
        for (;;) {
            int r = avcodec_receive_frame(vdec_, out);
            if (r == 0) return true;
            if (r == AVERROR_EOF || input_done_) return false;
            if (!take_picture_packet()) {
                avcodec_send_packet(vdec_, nullptr);
                input_done_ = true;
                // Frames held back by the decoder come out after the flush.
                r = avcodec_receive_frame(vdec_, out);
                return r == 0;
            }
            avcodec_send_packet(vdec_, packet_);
            av_packet_unref(packet_);
        }
    }

    // A cover picture is its stream's one packet: looking for a second
    // would read the whole file, and queue all its sound, for nothing.
    bool take_picture_packet() {
        if (attached_picture_ && pictures_taken_ > 0) return false;
        if (queues_.take(vstream_, packet_) != MediaPacketQueues::Take::packet) return false;
        ++pictures_taken_;
        return true;
    }

    // A picture's time from the first. One time-stamped more than
    // kTimeJumpMs past the one before is damaged (it would hold the picture
    // before, and the clip's end, for as long) and follows it by a frame.
    double frame_time_ms(const AVFrame* f) {
        const AVStream* vs = fmt_->streams[vstream_];
        int64_t ts = f->best_effort_timestamp;
        double t;
        if (ts == AV_NOPTS_VALUE) {
            t = last_pts_ms_ + frame_ms_;
        } else {
            int64_t start = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
            t = 1000.0 * static_cast<double>(ts - start) * av_q2d(vs->time_base);
            if (t > last_pts_ms_ + kTimeJumpMs) t = last_pts_ms_ + frame_ms_;
        }
        last_pts_ms_ = t;
        newest_picture_ms_ = std::max(newest_picture_ms_, t);
        return t;
    }

    double clock_ms() const { return running_ ? g_clock() - clock_origin_ : paused_at_; }

    double advance() {
        fill_audio();
        double now = clock_ms();
        bool fresh = false;
        for (;;) {
            if (!has_pending_) {
                if (ended_) break;
                if (!decode_video(pending_)) {
                    ended_ = true;
                    break;
                }
                has_pending_ = true;
                pending_ms_ = frame_time_ms(pending_);
            }
            if (pending_ms_ > now) break;
            std::swap(frame_, pending_);  // the newest due picture wins
            has_pending_ = false;
            shown_end_ms_ = pending_ms_ + std::min(frame_ms_, kTimeJumpMs);
            fresh = true;
        }
        if (fresh) {
            convert(frame_);
            ++frames_shown_;
            draw();
        }
        // The clip ends with the later of its last picture (held) and its sound.
        if (ended_ && !has_pending_ && now >= shown_end_ms_ && sound_over(now)) return std::max(now, length_ms_);
        if (!fresh && running_) platform_sleep_ms(1.0);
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
        avcodec_flush_buffers(vdec_);
        if (adec_) avcodec_flush_buffers(adec_);
        convert_.reset();
        if (mixer_ && stream_) {
            mixer_->stream_clear(stream_);
            mixer_->stream_set_active(stream_, false);  // its clock starts again with the play
        }
        pcm_.clear();
        pcm_at_ = 0;
        silence_frames_ = 0;
        if (frame_waiting_) av_frame_unref(audio_frame_);
        frame_waiting_ = false;
        audio_flushed_ = false;
        audio_done_ = false;
        audio_failures_ = 0;
        audio_end_ms_ = -1.0;
        mixer_played_ = 0;
        mixer_moved_ms_ = 0.0;
        newest_picture_ms_ = 0.0;
        pictures_taken_ = 0;
        input_done_ = false;
        ended_ = false;
        has_pending_ = false;
        last_pts_ms_ = -frame_ms_;
        shown_end_ms_ = 0;
        running_ = false;
        paused_at_ = 0;
    }

    void release() {
        if (mixer_ && stream_) mixer_->close_stream(stream_);
        stream_ = nullptr;
        mixer_ = nullptr;
        queues_.close();
        if (g_sink.release) g_sink.release();
        sws_freeContext(sws_);
        sws_ = nullptr;
        convert_.close();
        av_frame_free(&frame_);
        av_frame_free(&pending_);
        av_frame_free(&audio_frame_);
        av_packet_free(&packet_);
        av_packet_free(&audio_packet_);
        avcodec_free_context(&vdec_);
        avcodec_free_context(&adec_);
        avformat_close_input(&fmt_);
    }

    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* vdec_ = nullptr;
    AVCodecContext* adec_ = nullptr;
    int vstream_ = -1;
    int astream_ = -1;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* pending_ = nullptr;
    AVFrame* audio_frame_ = nullptr;
    AVPacket* audio_packet_ = nullptr;
    MediaPacketQueues queues_;
    SwsContext* sws_ = nullptr;
    int32_t sws_w_ = 0, sws_h_ = 0;
    AVPixelFormat sws_format_ = AV_PIX_FMT_NONE;
    bool sws_full_ = false;
    MediaAudioConverter convert_;
    SoundMixer* mixer_ = nullptr;
    SoundStream* stream_ = nullptr;
    std::vector<int16_t> pcm_;  // decoded sound the mixer's stream had no room for
    size_t pcm_at_ = 0;         // samples of pcm_ already pushed
    uint64_t silence_frames_ = 0;  // silence to push after pcm_, before the waiting frame
    bool frame_waiting_ = false;   // audio_frame_ holds a frame still to convert
    double waiting_at_ = 0.0;      // its place on the stream's clock in frames; NaN: after the sound before
    bool audio_flushed_ = false;   // the codec was told the packets ended
    bool audio_done_ = false;
    int32_t audio_failures_ = 0;   // failed frames since the last good one
    double audio_end_ms_ = -1.0;   // where the sound ends, once all of it is pushed
    uint64_t mixer_played_ = 0;    // the stream's frames sounded when last seen
    double mixer_moved_ms_ = 0.0;  // the clock then

    int32_t width_ = 0, height_ = 0;
    double frame_ms_ = 40.0;
    double length_ms_ = 0.0;
    MediaRect dest_{};

    bool running_ = false;
    double clock_origin_ = 0.0;
    double paused_at_ = 0.0;
    bool input_done_ = false;
    bool ended_ = false;
    bool has_pending_ = false;
    double pending_ms_ = 0.0;
    double last_pts_ms_ = -40.0;
    double shown_end_ms_ = 0.0;
    double newest_picture_ms_ = 0.0;
    bool attached_picture_ = false;  // the video is a cover picture
    int32_t pictures_taken_ = 0;
    int32_t frames_shown_ = 0;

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

void video_player_set_picture_sink(const VideoPictureSink& sink) { g_sink = sink; }

void video_player_set_clock(double (*clock)()) { g_clock = clock ? clock : platform_clock_ms; }

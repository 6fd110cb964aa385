// A video's sound track on the mixer's clock: decoded from its packet queue,
// converted, and pushed into a stream of the effects mixer a second ahead of
// what it has played, each frame at its time stamp (silence over a gap, its
// start trimmed over an overlap). The player keeps demuxing and pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/media_audio_convert.h"
#include "audio/media_stamp_judge.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
class MediaDamageUnits;
class MediaPacketQueues;
class SoundMixer;
struct SoundStream;

class VideoSoundTimeline {
public:
    VideoSoundTimeline() = default;
    ~VideoSoundTimeline() { close(); }
    VideoSoundTimeline(const VideoSoundTimeline&) = delete;
    VideoSoundTimeline& operator=(const VideoSoundTimeline&) = delete;

    // Opens the best sound stream of `fmt` that goes with the picture stream
    // `vstream` (whose first picture is time 0) into a stream of `mixer`,
    // inactive until play; its packets come from `queues`, read in `units`.
    // The sound stream's index, or -1 when there is none to play (no stream,
    // no codec, no mixer).
    int open(AVFormatContext* fmt, int vstream, SoundMixer* mixer, MediaPacketQueues* queues,
             const MediaDamageUnits& units);
    void close();
    bool playing() const { return stream_ != nullptr; }

    // The clip's stated length in ms (infinity: none): no sound jumps past it.
    void set_bound(double ms) { bound_ms_ = ms; }
    // Time 0 moved by `ms` (a damaged first picture's stamp set it), or,
    // with `reset`, back to where the file opened it.
    void move_start(double ms, bool reset = false);
    // Runs or holds the mixer's stream (its clock counts only while it runs).
    void set_running(bool running);
    // Decodes sound until the mixer holds a second ahead, or the sound's
    // packets are not read yet or ended.
    void fill();
    // True once all the sound was pushed and `now_ms` passed its end, or,
    // while held or with a mixer that took nothing for a while, when the
    // sound cannot hold the clip's end any longer.
    bool over(double now_ms, bool running);
    // Forgets what was decoded and queued (after a seek); held until play.
    void rewind();

private:
    enum class Got { frame, later, end };
    Got receive(AVFrame* out);
    StampVerdict judge_frame();
    double ticks_ms(int64_t ticks) const;
    bool decode();
    double stamp_ms(const AVFrame* f) const;
    double next_frame() const;
    void place_frame();
    bool silence_before_waiting_frame();
    void convert_waiting_frame();

    AVFormatContext* fmt_ = nullptr;
    MediaPacketQueues* queues_ = nullptr;
    double start_s_ = 0.0;       // the first picture's time, in s of the container's clock
    double open_start_s_ = 0.0;  // and as the file opened
    int astream_ = -1;
    AVCodecContext* dec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    MediaAudioConverter convert_;
    SoundMixer* mixer_ = nullptr;
    SoundStream* stream_ = nullptr;
    bool running_ = false;
    std::vector<int16_t> pcm_;     // decoded sound the mixer's stream had no room for
    size_t pcm_at_ = 0;            // samples of pcm_ already pushed
    uint64_t silence_frames_ = 0;  // silence to push after pcm_, before the waiting frame
    bool judging_ = false;         // frame_ holds a frame whose stamp is not judged yet
    double frame_at_ms_ = 0.0;     // frame_'s judged time: its stamp, or in place when it is damaged
    double bound_ms_ = INFINITY;
    double unit_ms_ = STAMP_HONEST_SPAN_MS;  // the longest run one damaged stamp moves
    double stamp_end_ms_ = 0.0;    // where the believed stamps put the next frame
    bool started_ = false;         // a frame was judged since the play began
    bool frame_waiting_ = false;   // frame_ holds a frame still to convert
    double waiting_at_ = 0.0;      // its place on the stream's clock in frames
    bool flushed_ = false;         // the codec was told the packets ended
    bool done_ = false;
    int32_t failures_ = 0;   // failed frames since the last good one
    double end_ms_ = -1.0;   // where the sound ends, once all of it is pushed
    uint64_t played_ = 0;    // the stream's frames sounded when last seen
    double moved_ms_ = 0.0;  // the clock then
};

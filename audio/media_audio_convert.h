// Decoded sound frames (any sample format, rate and channel layout a codec
// gives) converted by libswresample to signed 16-bit interleaved frames at the
// mixer's rate and channels. Music and the video's sound track both go
// through it, so they sound alike: a mono source plays at full level on both
// sides, as mono effects do. A stream may change format midway (joined
// broadcasts do): the filter is made anew for the new format.
#pragma once

#include <cstdint>
#include <vector>

struct AVChannelLayout;
struct AVCodecContext;
struct AVFrame;
struct SwrContext;

// The source rates a converter accepts.
constexpr int32_t MEDIA_RATE_MIN = 1000;
constexpr int32_t MEDIA_RATE_MAX = 768000;

class MediaAudioConverter {
public:
    MediaAudioConverter() = default;
    ~MediaAudioConverter();
    MediaAudioConverter(const MediaAudioConverter&) = delete;
    MediaAudioConverter& operator=(const MediaAudioConverter&) = delete;

    // For the frames of an opened decoder, out at `rate` Hz and `channels`
    // (1 or 2). False when no conversion exists or the source rate lies
    // outside MEDIA_RATE_MIN..MEDIA_RATE_MAX.
    bool open(const AVCodecContext* decoder, int32_t rate, int32_t channels);
    // Appends the converted frames of `frame` to `out`; a null frame drains
    // what the filter still holds. The number of frames appended. A frame in
    // another format, channel layout or rate than the one before first drains
    // the filter, which is then made anew for it; a frame that cannot be
    // converted (a rate out of range, planes missing that its format claims)
    // is dropped, 0.
    int32_t convert(const AVFrame* frame, std::vector<int16_t>* out);
    // Appends what the filter still holds, and readies it for input that does
    // not follow on (after a gap, or at the end); 0 when it holds nothing.
    int32_t drain(std::vector<int16_t>* out);
    // Forgets what the filter holds (after a seek).
    void reset();
    void close();

private:
    bool make(const AVChannelLayout& layout, int format, int rate);
    bool same_input(const AVFrame* frame) const;
    int32_t run(const AVFrame* frame, std::vector<int16_t>* out);

    SwrContext* swr_ = nullptr;
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    // What the filter was built for: it reads that many planes of that format.
    int in_format_ = -1;
    int in_channels_ = 0;
    int in_rate_ = 0;
    AVChannelLayout* in_layout_ = nullptr;  // compared with each frame's
    bool holds_ = false;                    // input went in since the last drain
};

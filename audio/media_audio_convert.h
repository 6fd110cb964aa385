// Decoded sound frames (any sample format, rate and channel layout a codec
// gives) converted by libswresample to signed 16-bit interleaved frames at the
// mixer's rate and channels. Music and the video's sound track both go
// through it, so they sound alike: a mono source plays at full level on both
// sides, as mono effects do.
#pragma once

#include <cstdint>
#include <vector>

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
    // what the filter still holds. The number of frames appended; a frame
    // whose format, channel count or rate differs from the decoder's at open
    // (a damaged stream) is dropped, 0.
    int32_t convert(const AVFrame* frame, std::vector<int16_t>* out);
    // Forgets what the filter holds (after a seek).
    void reset();
    void close();

private:
    SwrContext* swr_ = nullptr;
    int32_t channels_ = 0;
    // What the filter was built for: it reads that many planes of that format.
    int in_format_ = -1;
    int in_channels_ = 0;
    int in_rate_ = 0;
};

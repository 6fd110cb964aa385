// The sound of a media file (music, or a video's sound track) decoded by the
// FFmpeg libraries and converted by their resampler to the mixer's rate and
// channels as signed 16-bit frames. One path for every format the libraries
// read, so a piece either decodes or is refused: never a silent success.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/media_audio_convert.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVStream;
struct AVPacket;
struct AVFrame;

// A decoder for the stream, opened with the codec found for it; null, with
// nothing left allocated, when it cannot be set up or opened.
AVCodecContext* media_open_decoder(const AVCodec* codec, const AVStream* stream);

// The most frames a whole-file decode keeps: an hour at 48 kHz.
constexpr uint64_t MEDIA_DECODE_MAX_FRAMES = 48000ull * 3600;

class MediaAudioDecoder {
public:
    MediaAudioDecoder() = default;
    ~MediaAudioDecoder();
    MediaAudioDecoder(const MediaAudioDecoder&) = delete;
    MediaAudioDecoder& operator=(const MediaAudioDecoder&) = delete;

    // Opens the file's best sound stream for output at `rate` Hz with
    // `channels` (1 or 2) interleaved. False, with a reason in error(), when
    // the file is not media, has no sound or its codec cannot be opened.
    bool open(const char* path, int32_t rate, int32_t channels);
    // Up to `frames` frames into `out`; 0 at the end of the sound.
    int32_t read(int16_t* out, int32_t frames);
    // Back to the first frame; false when the file cannot seek.
    bool rewind();
    // Packets the codec refused so far (damaged data is skipped, not played).
    int32_t damaged_packets() const { return damaged_; }
    const std::string& error() const { return error_; }

private:
    bool fill();  // decodes more into pending_; false at the end
    bool convert(const AVFrame* frame);
    void count_damage();  // one refused packet or frame; ends a codec stuck on its data
    void close();

    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* dec_ = nullptr;
    MediaAudioConverter convert_;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int32_t stream_ = -1;
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    bool input_done_ = false;   // the container has no more packets
    bool decoder_done_ = false; // the codec gave its last frame
    bool flushed_ = false;      // the resampler gave its tail
    int32_t damaged_ = 0;
    int32_t damaged_in_a_row_ = 0;  // since the last frame decoded
    std::vector<int16_t> pending_;  // converted frames not yet read
    size_t pending_at_ = 0;         // samples of pending_ already read
    std::string error_;
};

// The whole sound of a file at `rate` Hz and `channels`. False, with a
// reason in `why` (may be null), when nothing could be decoded or the sound
// passes MEDIA_DECODE_MAX_FRAMES.
bool media_decode_all(const char* path, int32_t rate, int32_t channels, std::vector<int16_t>* out,
                      std::string* why = nullptr);

// Reading RIFF WAVE data: the chunk walk to "fmt " and "data", the checks a
// playable buffer must pass, and the conversion of the PCM bytes to the
// mixer's rate. Broken or hostile files fail here, before anything is
// allocated for them.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/sound_mixer.h"

struct FileStream;

// Bytes a buffer may hold at most, and at least; the samples converted to
// the mixer's rate are held to the same limit, so a tiny rate cannot blow a
// small file up into gigabytes.
constexpr uint32_t WAV_DATA_LIMIT = 0x0FFFFFFF;
constexpr uint32_t WAV_DATA_MIN = 4;

struct WavHeader {
    WaveFormat format;       // the buffer's format: PCM, 1 or 2 channels
    uint16_t file_channels;  // as the file gave it
    uint32_t data_bytes;     // size of the "data" chunk
};

// Walks from the stream's start to the first byte of the "data" chunk (the
// stream is left there). False for a bad magic, a missing chunk, a short
// read, or a data chunk larger than the bytes that follow it.
bool wav_read_header(FileStream* stream, WavHeader* out);

// Whether a buffer of this format and size can be made: 8 or 16 bits, 1 or 2
// channels with a matching block alignment, 100 to 200000 Hz, 4 bytes up to
// WAV_DATA_LIMIT.
bool wave_format_playable(const WaveFormat& format, uint32_t bytes);

// Samples of PCM bytes in `format` converted to 16 bits at `rate`, keeping
// mono or stereo; a trailing partial frame is dropped. Null when the
// converted samples would pass WAV_DATA_LIMIT bytes.
std::shared_ptr<SampleData> wav_convert(const WaveFormat& format, const uint8_t* bytes, uint32_t count,
                                        int32_t rate);

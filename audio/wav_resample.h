// Rate conversion of an effect's PCM through the FFmpeg resampler, whose
// windowed-sinc filter keeps what lies above the new rate's Nyquist limit from
// folding back into the sound. Done once, when a sound is loaded.
#pragma once

#include <cstdint>
#include <vector>

// `frames` frames of interleaved `channels` (1 or 2) samples, unsigned 8-bit
// or signed 16-bit little-endian at `from_rate`, into exactly `out_frames`
// signed 16-bit frames at `to_rate` with the same channels (a short tail is
// padded with silence). False when the resampler cannot be set up.
bool wav_resample(bool eight_bit, uint32_t channels, int32_t from_rate, const uint8_t* bytes, uint32_t frames,
                  int32_t to_rate, uint32_t out_frames, std::vector<int16_t>* out);

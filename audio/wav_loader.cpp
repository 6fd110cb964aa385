// RIFF WAVE reading. Chunks of odd size are followed by a pad byte in RIFF;
// some writers leave it out, so a zero byte after an odd chunk is taken as
// the pad and anything else as the next chunk's id (ids are never zero).
#include "audio/wav_loader.h"

#include <cstring>

#include "core/byte_order.h"
#include "files/file_stream.h"

namespace {

// Turns a RIFF WAVE stream into mixer samples in steps that the caller runs in order.
// wav_read_header walks the chunks and leaves the stream at the PCM bytes, wave_format_playable
// judges the format it reported, and wav_convert makes 16-bit frames from the bytes. The header
// reader refuses only zero channels, so odd bit depths or rates get past it and are caught by the
// second step. Sizes from the file are compared with bytes_left, which gives 0 at or past the end
// so that the unsigned subtraction cannot wrap.
uint64_t bytes_left(const FileStream* s) { return s->position < s->size ? s->size - s->position : 0; }

// Reads chunk headers until `id`; `odd` carries whether the chunk before the
// walk had an odd size. Leaves the stream at the chunk's data.
bool walk_to_chunk(FileStream* s, const char* id, bool odd, uint32_t* size) {
    for (;;) {
        uint8_t h[8];
        if (!s->read(h, 8)) return false;
        // With a pad byte present the 8 bytes were read one too early: 00 'd' 'a' 't' 'a' and
        // three size bytes. Shifting them down by one and reading the fourth size byte restores
        // the header.
        if (odd && h[0] == 0) {
            std::memmove(h, h + 1, 7);
            if (!s->read(h + 7, 1)) return false;
        }
        uint32_t n = load_le32(h + 4);
        if (std::memcmp(h, id, 4) == 0) {
            *size = n;
            return true;
        }
        // Checked before the skip, so a false size cannot move the stream past its end. A matching
        // chunk returns above without this check, which leaves its size for the caller to judge.
        if (n > bytes_left(s)) return false;
        s->skip(static_cast<int64_t>(n));
        odd = (n & 1) != 0;
    }
}

}  // namespace

bool wav_read_header(FileStream* s, WavHeader* out) {
    uint8_t riff[12];
    if (!s->read(riff, 12)) return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    uint32_t fmt_size = 0;
    if (!walk_to_chunk(s, "fmt ", false, &fmt_size)) return false;
    uint8_t f[16];
    if (!s->read(f, 16)) return false;
    // A longer "fmt " chunk, such as one of 18 bytes, has its extra bytes skipped so that the next
    // walk starts on a chunk boundary.
    if (fmt_size > 16) {
        if (fmt_size - 16 > bytes_left(s)) return false;
        s->skip(static_cast<int64_t>(fmt_size - 16));
    }
    uint32_t data_size = 0;
    if (!walk_to_chunk(s, "data", (fmt_size & 1) != 0, &data_size)) return false;
    if (data_size > bytes_left(s)) return false;

    WavHeader h{};
    h.file_channels = load_le16(f + 2);
    h.format.format_tag = 1;
    // More than two channels are reported as 2 while block_align stays the file's. Six 16-bit
    // channels give 12 against the expected 4, so wave_format_playable turns them down.
    h.format.channels = h.file_channels > 1 ? 2 : 1;
    h.format.samples_per_sec = load_le32(f + 4);
    h.format.block_align = load_le16(f + 12);
    h.format.bits_per_sample = load_le16(f + 14);
    h.format.avg_bytes_per_sec = h.format.samples_per_sec * h.format.block_align;
    h.data_bytes = data_size;
    if (h.file_channels == 0) return false;
    *out = h;
    return true;
}

bool wave_format_playable(const WaveFormat& f, uint32_t bytes) {
    if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.block_align != f.channels * f.bits_per_sample / 8) return false;
    if (f.samples_per_sec < 100 || f.samples_per_sec > 200000) return false;
    return bytes >= WAV_DATA_MIN && bytes <= WAV_DATA_LIMIT;
}

std::shared_ptr<SampleData> wav_convert(const WaveFormat& f, const uint8_t* bytes, uint32_t count, int32_t rate) {
    auto d = std::make_shared<SampleData>();
    d->declared = f;
    d->declared_bytes = count;
    d->channels = f.channels == 2 ? 2 : 1;
    // Unusable input gives an object with the declared format but no samples; null is kept for a
    // result that is too large.
    if (!bytes || f.block_align == 0 || f.samples_per_sec == 0 || rate <= 0) return d;
    const uint32_t ch = static_cast<uint32_t>(d->channels);
    const uint32_t in_frames = count / f.block_align;
    auto sample = [&](uint32_t frame, uint32_t c) -> int32_t {
        const uint8_t* p = bytes + static_cast<size_t>(frame) * f.block_align;
        // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        if (f.bits_per_sample == 8) return (static_cast<int32_t>(p[c]) - 128) * 256;
        return static_cast<int16_t>(load_le16(p + 2 * c));
    };
    if (in_frames == 0) return d;
    if (f.samples_per_sec == static_cast<uint32_t>(rate)) {
        d->frames = in_frames;
        d->samples.resize(static_cast<size_t>(in_frames) * ch);
        for (uint32_t i = 0; i < in_frames; ++i)
            for (uint32_t c = 0; c < ch; ++c) d->samples[i * ch + c] = static_cast<int16_t>(sample(i, c));
        return d;
    }
    // Linear interpolation in 32.32 fixed point: exact steps, no drift.
    uint64_t out_frames = static_cast<uint64_t>(in_frames) * static_cast<uint64_t>(rate) / f.samples_per_sec;
    // One frame going from 44100 to 22050 Hz would round down to none; a sound with any input
    // keeps at least one frame.
    if (out_frames == 0) out_frames = 1;
    if (out_frames * ch * sizeof(int16_t) > WAV_DATA_LIMIT) return nullptr;
    // The high 32 bits of pos are the input frame, the low 32 the fraction. From 11025 to 22050 Hz
    // the step is one half, so between samples 100 and 200 the second output frame is 150.
    const uint64_t step = (static_cast<uint64_t>(f.samples_per_sec) << 32) / static_cast<uint64_t>(rate);
    d->frames = static_cast<uint32_t>(out_frames);
    d->samples.resize(static_cast<size_t>(out_frames) * ch);
    uint64_t pos = 0;
    for (uint64_t i = 0; i < out_frames; ++i, pos += step) {
        uint32_t a = static_cast<uint32_t>(pos >> 32);
        if (a >= in_frames) a = in_frames - 1;
        // The last input frame has no successor and is blended with itself, so nothing is read
        // past the buffer.
        uint32_t b = a + 1 < in_frames ? a + 1 : a;
        int64_t frac = static_cast<int64_t>(pos & 0xFFFFFFFFu);
        for (uint32_t c = 0; c < ch; ++c) {
            int64_t sa = sample(a, c), sb = sample(b, c);
            d->samples[i * ch + c] = static_cast<int16_t>(sa + (((sb - sa) * frac) >> 32));
        }
    }
    return d;
}

// libFuzzer target over the sound readers: every input is read as a RIFF WAVE
// effect from a "mem://" block (header walk, format check and the conversion
// to the mixer's rate), and decoded as music from a disk file by the media
// decoder. Any crash, sanitizer report or leak is a finding; a refusal is the
// expected answer to junk.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes small valid sounds there
// (a WAV of its own and short Vorbis, MP3 and FLAC pieces) and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/media_decoder.h"
#include "audio/wav_loader.h"
#include "files/file_stream.h"
#include "files/memory_block.h"
#include "tests/support/media_encode.h"

namespace {

std::string scratch_file;

void write_seeds(const char* folder) {
    const std::string base = std::string(folder) + "/seed";
    // 8-bit stereo at 11025 Hz: the WAV path that converts both depth and rate.
    std::string wav = "RIFF____WAVEfmt ";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { wav.push_back(char(v)), wav.push_back(char(v >> 8)); };
    u32(16), u16(1), u16(2), u32(11025), u32(22050), u16(2), u16(8);
    wav += "data";
    u32(400);
    for (int i = 0; i < 400; ++i) wav.push_back(char(128 + 100 * ((i / 20) % 2 ? 1 : -1)));
    uint32_t riff = uint32_t(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + i] = char(riff >> (8 * i));
    if (std::FILE* f = std::fopen((base + ".wav").c_str(), "wb")) {
        std::fwrite(wav.data(), 1, wav.size(), f);
        std::fclose(f);
    }
    encode_tone(base + ".ogg", {"libvorbis", "ogg", 22050, 1, 0.2});
    encode_tone(base + ".mp3", {"libmp3lame", "mp3", 22050, 1, 0.2});
    encode_tone(base + ".flac", {"flac", "flac", 8000, 2, 0.2});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("TARMINO_FUZZ_SEEDS")) {
        write_seeds(seeds);
        std::exit(0);
    }
    const char* tmp = std::getenv("TMPDIR");
    scratch_file = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarmino-fuzz-input.snd";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* copy = new uint8_t[size ? size : 1];
    if (size) std::memcpy(copy, data, size);
    MemoryBlock* block = memory_block_adopt(copy, size);
    char name[MEMORY_NAME_MAX + 1] = {};
    memory_block_name(block, name);
    FileStream s{};
    WavHeader h{};
    if (s.open_read(name) && wav_read_header(&s, &h) && wave_format_playable(h.format, h.data_bytes) &&
        h.data_bytes <= 1u << 20) {
        std::vector<uint8_t> raw(h.data_bytes);
        if (s.read(raw.data(), h.data_bytes)) wav_convert(h.format, raw.data(), h.data_bytes, 22050);
    }
    s.close();
    memory_block_release(block);

    if (std::FILE* f = std::fopen(scratch_file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        std::vector<int16_t> pcm;
        media_decode_all(scratch_file.c_str(), 22050, 2, &pcm);
    }
    return 0;
}

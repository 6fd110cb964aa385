// libFuzzer target over the media decoder that plays music: each input is
// written to a file and decoded whole through the FFmpeg libraries to the
// mixer's format. A refusal is the expected answer to junk; what decodes must
// fill whole frames.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes short Vorbis, MP3, FLAC and
// WAV pieces made by the libraries' own encoders, and exits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/media_decoder.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/media_encode.h"

namespace {

std::string scratch_file;

void write_seeds(const std::string& folder) {
    encode_tone(folder + "/seed.ogg", {"libvorbis", "ogg", 22050, 1, 0.2});
    encode_tone(folder + "/seed.mp3", {"libmp3lame", "mp3", 22050, 1, 0.2});
    encode_tone(folder + "/seed.flac", {"flac", "flac", 8000, 2, 0.2});
    encode_tone(folder + "/seed.wav", {"pcm_s16le", "wav", 11025, 2, 0.1});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = fuzz::seed_folder()) {
        write_seeds(seeds);
        std::exit(0);
    }
    scratch_file = fuzz::scratch_path("input.media");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::write_bytes(scratch_file, data, size)) return 0;
    for (int32_t channels : {1, 2}) {
        std::vector<int16_t> pcm;
        std::string why;
        const bool ok = media_decode_all(scratch_file.c_str(), 22050, channels, &pcm, &why);
        if (ok && (pcm.empty() || pcm.size() % size_t(channels) != 0)) fuzz::finding("decoded sound of partial frames");
        if (!ok && (!pcm.empty() || why.empty())) fuzz::finding("a refusal left frames or no reason");
    }
    return 0;
}

// libFuzzer target over WAV loading: each input is read from a "mem://" block and from a disk file
// as a sound slot loads it (the chunk walk, the playability checks, the data read) and converted
// to the game's mixing rate and to a second one; the converted frames must match the data.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes the game's sound effects, made by the media
// generator, and exits.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav_loader.h"
#include "files/file_stream.h"
#include "media/make_media.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string scratch_file;

void load(const char* name) {
    FileStream s{};
    if (!s.open_read(name)) fuzz::finding("the input did not open");
    WavHeader h;
    if (wav_read_header(&s, &h) && wave_format_playable(h.format, h.data_bytes)) {
        if (h.data_bytes > s.size - s.position) fuzz::finding("a data chunk passes the end of the file");
        std::vector<uint8_t> raw(h.data_bytes);
        if (!s.read(raw.data(), h.data_bytes)) fuzz::finding("the data chunk could not be read");
        for (int32_t rate : {22050, 44100}) {
            auto d = wav_convert(h.format, raw.data(), h.data_bytes, rate);
            if (!d) continue;
            if (d->samples.size() != size_t(d->frames) * size_t(d->channels))
                fuzz::finding("converted samples do not fill their frames");
            if (h.format.samples_per_sec == uint32_t(rate) && d->frames != h.data_bytes / h.format.block_align)
                fuzz::finding("a sound at the mixing rate changed its length");
        }
    }
    s.close();
}

// The game's sound effects as the media generator writes them; the long music track is left out.
void write_seeds(const std::string& folder) {
    std::filesystem::create_directories(folder + "/sounds");
    const std::string tune = fuzz::scratch_path("tune.wav");
    make_sounds(folder, tune);
    std::filesystem::remove(tune);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.wav");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        fuzz::MemoryInput mem(data, size);
        load(mem.name);
    }
    if (fuzz::write_bytes(scratch_file, data, size)) load(scratch_file.c_str());
    return 0;
}

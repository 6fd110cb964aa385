// libFuzzer target over the game's tile-map reader: each input is loaded from a "mem://" block and
// some from a disk file. A map the reader accepts must be what the game may index: at least the
// playable size, enough layers, and every layer holding width x height cells.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes the game's map, made by the media generator, and
// a smaller copy the reader refuses, and exits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/tiled_map.h"
#include "media/make_media.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string scratch_file;

void load(const char* name) {
    if (!tiled_map_load(name)) return;
    if (game_map.width < MAP_MIN_WIDTH || game_map.height < MAP_MIN_HEIGHT ||
        game_map.layer_count < MAP_MIN_LAYERS)
        fuzz::finding("an accepted map is smaller than the game needs");
    for (int32_t n = 0; n < game_map.layer_count; ++n) {
        const RtArray<int32_t>& cells = game_map.layers.at(n).data;
        if (cells.d0 < game_map.width || cells.d1 < game_map.height) fuzz::finding("a layer lacks cells");
    }
}

void write_seeds(const std::string& folder) {
    const std::string map = folder + "/map.txt";
    if (!make_map(map)) return;
    // The first lines of the map, header and all: a map the reader must refuse, and a short input.
    std::vector<uint8_t> bytes = fuzz::read_bytes(map);
    bytes.resize(bytes.size() < 4096 ? bytes.size() : 4096);
    fuzz::write_bytes(folder + "/map_head.txt", bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.map");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        fuzz::MemoryInput mem(data, size);
        load(mem.name);
    }
    // A playable map is over 100 KB; reading it again from disk only tests the stream, which the
    // other targets cover, so one input in four takes that path and the rest run twice as often.
    if (size % 4 == 0 && fuzz::write_bytes(scratch_file, data, size)) load(scratch_file.c_str());
    return 0;
}

// libFuzzer target over the three picture readers: every input is offered to each of them from
// a "mem://" block and from a disk file. Any crash, sanitizer
// report or leak is a finding; a false result is the expected answer to junk.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes small valid pictures there and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/memory_block.h"
#include "gfx2d/image_read.h"
#include "gfx2d/image_write.h"
#include "gfx2d/sprite_table.h"  // the colour keys

namespace {

std::string scratch_file;
unsigned runs = 0;

void write_seeds(const char* folder) {
    ImageBuffer img;
    image_resize(img, 19, 7);
    for (int i = 0; i < 19 * 7 * 4; ++i) img.pixels[i] = uint8_t(i * 7 + (i % 4 == 3 ? 255 : 0));
    const std::string base = std::string(folder) + "/seed";
    png_image_save((base + ".png").c_str(), img.pixels, img.width, img.height);
    bmp_image_save((base + ".bmp").c_str(), img);
    image_write_file((base + ".jpg").c_str(), img);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("TARMINO_FUZZ_SEEDS")) {
        write_seeds(seeds);
        std::exit(0);
    }
    const char* tmp = std::getenv("TMPDIR");
    scratch_file = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarmino-fuzz-input.img";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* copy = new uint8_t[size ? size : 1];
    if (size) std::memcpy(copy, data, size);
    MemoryBlock* block = memory_block_adopt(copy, size);
    char name[MEMORY_NAME_MAX + 1] = {};
    memory_block_name(block, name);
    ImageBuffer img;
    image_read_bmp(img, name, DEFAULT_SPRITE_COLOUR_KEY);
    image_read_png(img, name, DEFAULT_SPRITE_COLOUR_KEY);
    image_read_jpeg(img, name);
    memory_block_release(block);

    if (std::FILE* f = std::fopen(scratch_file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        image_read_bmp(img, scratch_file.c_str(), NO_COLOUR_KEY);
        image_read_png(img, scratch_file.c_str(), NO_COLOUR_KEY);
        image_read_jpeg(img, scratch_file.c_str());
    }
    // Refused JPEGs leave a line each in the error log; keep it from growing without end.
    if (++runs % 4096 == 0) {
        const char* tmp = std::getenv("TMPDIR");
        std::remove((std::string(tmp && *tmp ? tmp : "/tmp") + "/ErrorLog.txt").c_str());
    }
    return 0;
}

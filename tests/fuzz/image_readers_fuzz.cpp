// libFuzzer target over the three picture readers: every input is offered to each of them from
// a "mem://" block and from a disk file. Any crash, sanitizer
// report or leak is a finding; a false result is the expected answer to junk.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes small valid pictures there and exits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gfx2d/image_read.h"
#include "gfx2d/image_write.h"
#include "gfx2d/sprite_table.h"  // the sprites' default colour key
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string scratch_file;

// Our own writers' pictures in a few shapes: a single pixel, odd widths that need row padding,
// and pictures with and without transparency.
void write_seeds(const std::string& folder) {
    const struct {
        int width, height;
        bool alpha;
    } shapes[] = {{1, 1, false}, {19, 7, true}, {33, 20, false}};
    for (const auto& shape : shapes) {
        ImageBuffer img;
        image_resize(img, shape.width, shape.height);
        for (int i = 0; i < shape.width * shape.height * 4; ++i)
            img.pixels[i] = uint8_t(i % 4 == 3 ? (shape.alpha ? i * 5 : 255) : i * 7);
        const std::string base = folder + "/seed" + std::to_string(shape.width) + "x" + std::to_string(shape.height);
        png_image_save((base + ".png").c_str(), img.pixels, img.width, img.height);
        bmp_image_save((base + ".bmp").c_str(), img);
        image_write_file((base + ".jpg").c_str(), img);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.img");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageBuffer img;
    {
        fuzz::MemoryInput mem(data, size);
        image_read_bmp(img, mem.name, DEFAULT_SPRITE_COLOUR_KEY);
        image_read_png(img, mem.name, DEFAULT_SPRITE_COLOUR_KEY);
        image_read_jpeg(img, mem.name);
    }
    if (fuzz::write_bytes(scratch_file, data, size)) {
        image_read_bmp(img, scratch_file.c_str(), NO_COLOUR_KEY);
        image_read_png(img, scratch_file.c_str(), NO_COLOUR_KEY);
        image_read_jpeg(img, scratch_file.c_str());
    }
    fuzz::trim_error_log();
    return 0;
}

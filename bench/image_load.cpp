// Picture loading through the runtime's readers against bare libpng and libjpeg-turbo decoding
// of the same files, side by side in one run so the ratios show. The pictures are made once by
// our writers (1024 x 768, smooth colours with some grain, as game art tends to be).
#include <benchmark/benchmark.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx2d/image_read.h"
#include "gfx2d/image_write.h"
#include "gfx2d/sprite_table.h"

namespace {

// Times the runtime's PNG and JPEG readers and plain library decoders on three files made from one
// painted picture. The first call to files() paints and writes them, and a namespace-scope
// constant makes that call before main, so no encoding falls inside a timed loop. Each benchmark
// keeps one output buffer across its iterations and counts pixels as items, so rates compare
// across formats. W and H fix the picture, the RGB writer's rows and the item counts together.
constexpr int W = 1024, H = 768;

struct Files {
    std::string png_rgba, png_rgb, jpeg;
};

// An RGB PNG written with bare libpng (our writer always writes RGBA).
void write_rgb_png(const std::string& path, const ImageBuffer& img) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One packed row of 3072 bytes, reused for each line; the loop copies three of the four bytes
    // per pixel, so alpha does not reach this file.
    std::vector<uint8_t> row(W * 3);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = img.pixel(x, y)[c];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// The local static runs the lambda once; later calls, including those in the timed loops, only
// return the reference. The folder name is fixed, so each run writes to the same paths.
const Files& files() {
    static Files f = [] {
        const auto dir = std::filesystem::temp_directory_path() / "tarmino-bench-image-load";
        std::filesystem::create_directories(dir);
        ImageBuffer img;
        image_resize(img, W, H);
        uint32_t seed = 12345;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // A linear congruential step from a fixed seed gives the same grain in each run.
                // The top three bits are used, 0 to 7, because the low bits of such a generator
                // repeat in short cycles.
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 29);
                uint8_t* p = img.pixel(x, y);
                // The cast keeps the low eight bits: x = 1023 with grain 7 gives 262, stored as 6.
                p[0] = uint8_t(x / 4 + grain);
                p[1] = uint8_t(y / 3 + grain);
                p[2] = uint8_t((x + y) / 8);
                // Alpha comes in 64-pixel tiles: x = 128, y = 192 gives 2 + 3 = 5, so 0, while x =
                // 64, y = 0 gives 1, so 255.
                p[3] = uint8_t((x / 64 + y / 64) % 5 == 0 ? 0 : 255);
            }
        Files out{(dir / "rgba.png").string(), (dir / "rgb.png").string(), (dir / "photo.jpg").string()};
        png_image_save(out.png_rgba.c_str(), img.pixels, W, H);
        write_rgb_png(out.png_rgb, img);
        ImageBuffer copy;
        image_resize(copy, W, H);
        std::copy(img.pixels, img.pixels + W * H * 4, copy.pixels);
        image_write_file(out.jpeg.c_str(), copy);
        return out;
    }();
    return f;
}

// ---- bare library decoding, as a programmer would write it --------------------------------

bool bare_png_decode(const char* path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a fatal error by jumping back here, where setjmp then returns nonzero, so
    // this must be in place before the first read.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    // Must follow the transforms and precede the row-size query, which would otherwise not reflect
    // them. For these pictures a row is 4096 bytes as RGBA and 3072 as RGB.
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    out.resize(row_bytes * h);
    std::vector<png_bytep> rows(h);
    // The pointers lead into out, so it must not be resized until the read is over.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.data() + y * row_bytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

bool bare_jpeg_decode(const char* path, std::vector<uint8_t>& out, bool like_runtime) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    // These go after jpeg_read_header, which sets both fields to defaults, and before
    // jpeg_start_decompress, which acts on them. JCS_EXT_RGBA is a libjpeg-turbo extension with
    // four bytes a pixel.
    if (like_runtime) {
        info.out_color_space = JCS_EXT_RGBA;
        info.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&info);
    // The output size fields are filled in by jpeg_start_decompress, so the buffer cannot be sized
    // earlier.
    const size_t row_bytes = size_t(info.output_width) * info.output_components;
    out.resize(row_bytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.data() + info.output_scanline * row_bytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return true;
}

// The files are made before the first measurement.
const bool files_made = !files().png_rgba.empty();

void BM_PngRgba_Runtime(benchmark::State& state) {
    ImageBuffer img;
    for (auto _ : state) benchmark::DoNotOptimize(image_read_png(img, files().png_rgba.c_str(), NO_COLOUR_KEY));
    state.SetItemsProcessed(state.iterations() * W * H);
}
void BM_PngRgba_BareLibpng(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state) benchmark::DoNotOptimize(bare_png_decode(files().png_rgba.c_str(), out));
    state.SetItemsProcessed(state.iterations() * W * H);
}
void BM_PngRgb_Runtime(benchmark::State& state) {
    ImageBuffer img;
    for (auto _ : state)
        benchmark::DoNotOptimize(image_read_png(img, files().png_rgb.c_str(), DEFAULT_SPRITE_COLOUR_KEY));
    state.SetItemsProcessed(state.iterations() * W * H);
}
void BM_PngRgb_BareLibpng(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state) benchmark::DoNotOptimize(bare_png_decode(files().png_rgb.c_str(), out));
    state.SetItemsProcessed(state.iterations() * W * H);
}
void BM_Jpeg_Runtime(benchmark::State& state) {
    ImageBuffer img;
    for (auto _ : state) benchmark::DoNotOptimize(image_read_jpeg(img, files().jpeg.c_str()));
    state.SetItemsProcessed(state.iterations() * W * H);
}
void BM_Jpeg_BareLibjpegDefaults(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state) benchmark::DoNotOptimize(bare_jpeg_decode(files().jpeg.c_str(), out, false));
    state.SetItemsProcessed(state.iterations() * W * H);
}
// Beside the run with defaults, this shows how much of the time the RGBA output and the simpler
// upsampling account for.
void BM_Jpeg_BareLibjpegSameSettings(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state) benchmark::DoNotOptimize(bare_jpeg_decode(files().jpeg.c_str(), out, true));
    state.SetItemsProcessed(state.iterations() * W * H);
}

}  // namespace

BENCHMARK(BM_PngRgba_Runtime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgba_BareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb_Runtime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgb_BareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Runtime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_BareLibjpegDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_BareLibjpegSameSettings)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Writers of PNG, JPEG and BMP files. libpng and libjpeg errors jump back into small C-style
// functions (no locals with destructors between the jump and its target), so a failed save is a
// false result with the file closed and removed, never an ended process.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/byte_order.h"
#include "files/file_stream.h"
#include "files/memory_block.h"
#include "gfx2d/image_write.h"
#include "platform/fs.h"

namespace {

// Only the name's letters are lowered, so `ext` must be given as three lower-case letters. The
// name needs at least one character before the dot: "a.PNG" matches "png", ".png" alone does not,
// and "a.jpeg" fails because its fourth character from the end is 'j'.
bool name_has_extension(const char* file, const char* ext) {
    const size_t n = std::strlen(file);
    if (n <= 4 || file[n - 4] != '.') return false;
    for (int i = 0; i < 3; ++i) {
        char c = file[n - 3 + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

// Deletes only what resolves to a plain file, so a target that is a directory, or a name that
// cannot be copied into a path, is left alone.
void remove_partial(const char* file) {
    char path[PLATFORM_PATH_MAX];
    if (platform_path_copy(file, path) && platform_path_kind(path) == PathKind::file)
        platform_path_remove(path);
}

// ---- PNG ------------------------------------------------------------------------------

struct PngWriteState {
    FileStream* stream;
    png_structp png;
    png_infop info;
    // Kept here rather than in a local of png_encode, so that png_image_save can free it after an
    // error jump.
    png_bytepp rows;
};

// libpng requires its error handler not to return; this one lands at the setjmp in png_encode.
void png_write_error_jump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_write_warning_ignore(png_structp, png_const_charp) {}

void png_write_callback(png_structp png, png_bytep data, size_t count) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    if (count == 0 || !state || !state->stream || !state->stream->is_open()) return;
    // A refused write leaves through png_error, so encoding stops at the first lost piece.
    if (!state->stream->write(data, int64_t(count))) png_error(png, "write failed");
}

// Deliberately empty but still passed: given a null flush function, libpng would fall back on its
// own, which treats the io pointer as a FILE*.
void png_flush_callback(png_structp) {}

// Whatever this allocates is stored in `state` at once and released by png_image_save on success
// and failure alike, which is why the early returns free nothing.
bool png_encode(PngWriteState* state, const uint8_t* rgba, int width, int height) {
    state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, png_write_error_jump,
                                         png_write_warning_ignore);
    if (!state->png) return false;
    state->info = png_create_info_struct(state->png);
    if (!state->info) return false;
    // Must stand ahead of the calls below, since any of them may raise an error and jump back
    // here.
    if (setjmp(png_jmpbuf(state->png))) return false;
    png_set_write_fn(state->png, state, png_write_callback, png_flush_callback);
    png_set_IHDR(state->png, state->info, png_uint_32(width), png_uint_32(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state->png, state->info);
    state->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * size_t(height)));
    if (!state->rows) return false;
    // One pointer per tightly packed row: at width 10, row 2 starts at byte 80. libpng wants
    // non-const pointers, hence the cast.
    for (int y = 0; y < height; ++y)
        state->rows[y] = const_cast<png_bytep>(rgba + size_t(y) * size_t(width) * 4);
    png_write_image(state->png, state->rows);
    png_write_end(state->png, nullptr);
    return true;
}

// ---- JPEG -----------------------------------------------------------------------------

struct JpegWriteErrorManager {
    // Must stay the first member: libjpeg hands back only a pointer to this base, and
    // jpeg_write_error_jump casts it to the whole record.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which would end the process.
void jpeg_write_error_jump(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegWriteErrorManager*>(info->err)->jump, 1);
}

struct JpegWriteState {
    jpeg_compress_struct info;
    JpegWriteErrorManager error;
    uint8_t* row;
};

bool jpeg_encode(JpegWriteState* state, std::FILE* file, const uint8_t* bgrx, int width, int height) {
    // jpeg_std_error fills in every handler, so the override of error_exit has to follow it.
    state->info.err = jpeg_std_error(&state->error.base);
    state->error.base.error_exit = jpeg_write_error_jump;
    // Set before jpeg_create_compress, because creating the compressor can already fail through
    // error_exit.
    if (setjmp(state->error.jump)) return false;
    jpeg_create_compress(&state->info);
    jpeg_stdio_dest(&state->info, file);
    state->row = static_cast<uint8_t*>(std::malloc(size_t(width) * 3));
    if (!state->row) return false;
    state->info.image_width = JDIMENSION(width);
    state->info.image_height = JDIMENSION(height);
    state->info.input_components = 3;
    state->info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also choose a quality, so
    // jpeg_set_quality comes after.
    jpeg_set_defaults(&state->info);
    jpeg_set_quality(&state->info, 80, TRUE);
    jpeg_start_compress(&state->info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (state->info.next_scanline < state->info.image_height) {
        const uint8_t* src = bgrx + size_t(state->info.next_scanline) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            // Turns B, G, R, ignored into R, G, B: pixel 1 takes source bytes 6, 5 and 4 into row
            // bytes 3, 4 and 5.
            state->row[3 * x] = src[4 * x + 2];
            state->row[3 * x + 1] = src[4 * x + 1];
            state->row[3 * x + 2] = src[4 * x];
        }
        JSAMPROW row = state->row;
        jpeg_write_scanlines(&state->info, &row, 1);
    }
    jpeg_finish_compress(&state->info);
    return true;
}

}  // namespace

bool png_image_save(const char* file, const uint8_t* rgba, int width, int height) {
    if (!file || !*file || width <= 0 || height <= 0 || !rgba) return false;
    FileStream stream{};
    if (!stream.open_write(file)) return false;
    PngWriteState state{&stream, nullptr, nullptr, nullptr};
    const bool ok = png_encode(&state, rgba, width, height);
    std::free(state.rows);
    // The info struct is passed only if it was created, as png_encode may have stopped between the
    // two create calls.
    if (state.png) png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
    stream.close();
    if (!ok) remove_partial(file);
    return ok;
}

bool jpeg_image_save(const char* file, const uint8_t* bgrx, int width, int height) {
    // Memory names are refused because the output goes through a stdio file on disk.
    if (!file || !*file || is_memory_name(file) || width <= 0 || height <= 0 || !bgrx) return false;
    char path[PLATFORM_PATH_MAX];
    if (!platform_path_copy(file, path)) return false;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    // Zeroed memory lets the cleanup below run even when jpeg_encode failed before the compressor
    // was created or the row allocated.
    auto* state = static_cast<JpegWriteState*>(std::calloc(1, sizeof(JpegWriteState)));
    bool ok = state && jpeg_encode(state, f, bgrx, width, height);
    if (state) {
        jpeg_destroy_compress(&state->info);
        std::free(state->row);
        std::free(state);
    }
    if (std::ferror(f)) ok = false;
    // Closing flushes the last buffered bytes, so a full disk may show up only here; the file is
    // also closed before it is removed.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) remove_partial(path);
    return ok;
}

bool bmp_image_save(const char* file, const ImageBuffer& image) {
    if (!file || !*file || image.width < 0 || image.height < 0) return false;
    const int w = image.width, h = image.height;
    if (!image.pixels && w > 0 && h > 0) return false;
    // BMP rows are padded to a multiple of 4 bytes: width 3 gives 9 bytes, rounded up to 12.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    const size_t data_bytes = stride * size_t(h);
    FileStream stream{};
    if (!stream.open_write(file)) return false;
    uint8_t header[54] = {'B', 'M'};
    store_le32(header + 2, uint32_t(data_bytes + 54));
    store_le32(header + 10, 54);
    store_le32(header + 14, 40);
    store_le32(header + 18, uint32_t(w));
    // A positive height means rows are stored bottom first, which the copy loop below follows.
    store_le32(header + 22, uint32_t(h));
    store_le16(header + 26, 1);
    store_le16(header + 28, 24);
    store_le32(header + 38, 10000);
    store_le32(header + 42, 10000);
    bool ok = stream.write(header, sizeof header);
    // With a zero width or height the file is the 54-byte header alone.
    if (ok && data_bytes > 0) {
        // Zeroed so the padding at each row's end has a defined value.
        uint8_t* data = static_cast<uint8_t*>(std::calloc(data_bytes, 1));
        ok = data != nullptr;
        for (int r = 0; ok && r < h; ++r) {
            const uint8_t* src = image.pixel(0, h - 1 - r);
            uint8_t* dst = data + size_t(r) * stride;
            for (int x = 0; x < w; ++x, src += 4, dst += 3) {
                // Pixels that are not fully opaque carry the default colour key, so the file
                // loads back with them transparent.
                if (src[3] == 255) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                } else {
                    // Stored as B, G, R, so this is red 255, green 0, blue 128.
                    dst[0] = 0x80;
                    dst[1] = 0x00;
                    dst[2] = 0xFF;
                }
            }
        }
        if (ok) ok = stream.write(data, int64_t(data_bytes));
        std::free(data);
    }
    stream.close();
    if (!ok) remove_partial(file);
    return ok;
}

bool image_write_file(const char* file, ImageBuffer& image) {
    if (!file || !*file) return false;
    if (name_has_extension(file, "png")) return png_image_save(file, image.pixels, image.width, image.height);
    if (name_has_extension(file, "jpg")) {
        if (image.pixels) {
            // jpeg_image_save reads B, G, R while the image holds R, G, B, so the two are
            // exchanged in place first.
            const size_t count = size_t(image.width) * size_t(image.height);
            for (size_t i = 0; i < count; ++i) std::swap(image.pixels[4 * i], image.pixels[4 * i + 2]);
        }
        return jpeg_image_save(file, image.pixels, image.width, image.height);
    }
    return bmp_image_save(file, image);
}

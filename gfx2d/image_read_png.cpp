// PNG reader over libpng. The decode runs in one C-style function whose setjmp catches every
// libpng error (broken chunks, bad CRCs, short files) and turns it into a plain false; state that
// must be released on that road lives in a record, never in locals with destructors.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "files/file_stream.h"
#include "gfx2d/image_read.h"

namespace {

// Disk reads go through a read-ahead buffer: libpng asks for each chunk's length, data and CRC
// separately, and one system call per small piece would cost more than the decoding of it.
constexpr size_t PNG_READ_AHEAD = 64 * 1024;

struct PngReadState {
    FileStream* stream;
    png_structp png;
    png_infop info;
    png_bytepp rows;
    uint8_t* ahead;      // read-ahead bytes of a disk file; null for memory blocks
    size_t ahead_start;  // next unread byte in `ahead`
    size_t ahead_end;
    bool sized;  // `out` was sized for this picture; its bytes are only what was decoded
};

bool png_read_bytes(PngReadState* state, uint8_t* out, size_t count) {
    FileStream& stream = *state->stream;
    if (!state->ahead) return stream.read(out, int64_t(count));
    while (count > 0) {
        if (state->ahead_start == state->ahead_end) {
            const uint64_t left = stream.position < stream.file_size() ? stream.file_size() - stream.position : 0;
            if (left == 0) return false;
            const size_t take = size_t(left < PNG_READ_AHEAD ? left : PNG_READ_AHEAD);
            if (!stream.read(state->ahead, int64_t(take))) return false;
            state->ahead_start = 0;
            state->ahead_end = take;
        }
        size_t n = state->ahead_end - state->ahead_start;
        if (n > count) n = count;
        std::memcpy(out, state->ahead + state->ahead_start, n);
        state->ahead_start += n;
        out += n;
        count -= n;
    }
    return true;
}

void png_error_jump_callback(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warning_ignore_callback(png_structp, png_const_charp) {}

// A short read is an error: libpng must never decode bytes that were not in the file.
void png_read_callback(png_structp png, png_bytep buffer, size_t count) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (count == 0 || !state || !state->stream) return;
    if (!png_read_bytes(state, buffer, count)) png_error(png, "short read");
}

void print_refusal(const char* first_line, const char* second_line) {
    stdout_print_cstr(first_line);
    stdout_print_cstr(second_line);
    stdout_print_cstr("\n");
}

// Channels the picture has after palette, low-depth gray and tRNS expansion.
int expanded_channels(int colour_type, bool has_trns) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY: return has_trns ? 2 : 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_PALETTE:
        case PNG_COLOR_TYPE_RGB: return has_trns ? 4 : 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 0;
    }
}

// Decodes the whole picture straight into `out` as RGBA; *channels gets the picture's own count.
bool png_decode(PngReadState* state, const char* file, ImageBuffer* out, int* channels) {
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, png_error_jump_callback,
                                        png_warning_ignore_callback);
    if (!state->png) return false;
    state->info = png_create_info_struct(state->png);
    if (!state->info) return false;
    if (setjmp(png_jmpbuf(state->png))) return false;

    png_set_user_limits(state->png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_set_read_fn(state->png, state, png_read_callback);
    png_read_info(state->png, state->info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    png_get_IHDR(state->png, state->info, &width, &height, &bit_depth, &colour_type, nullptr,
                 nullptr, nullptr);
    // Deflate packs at most about 1032 bytes into one, so a file too short for its rows is cut
    // for sure: refuse it before sizing a picture it can never fill.
    const uint64_t row_bytes = (uint64_t(width) * png_get_channels(state->png, state->info) * bit_depth + 7) / 8;
    if (uint64_t(height) * (row_bytes + 1) > state->stream->file_size() * 1032 + 4096) return false;
    const bool has_trns = png_get_valid(state->png, state->info, PNG_INFO_tRNS) != 0;
    if (colour_type == PNG_COLOR_TYPE_PALETTE || has_trns) png_set_expand(state->png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand(state->png);
    if (bit_depth == 16) png_set_strip_16(state->png);
    if (bit_depth < 8) png_set_packing(state->png);

    // Gray with alpha (or with a transparent gray value) is not a layout the runtime takes.
    const int natural = expanded_channels(colour_type, has_trns);
    if (natural != 1 && natural != 3 && natural != 4) return false;
    if (natural == 1) png_set_gray_to_rgb(state->png);
    if (natural != 4) png_set_filler(state->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);

    const int out_depth = png_get_bit_depth(state->png, state->info);
    const int out_type = png_get_color_type(state->png, state->info);
    char line[1200];
    if (out_depth != 8) {
        std::snprintf(line, sizeof line, "File %s has bit depth %d.\n", file, out_depth);
        print_refusal(line, "Only bit depth of 8 is supported.");
        return false;
    }
    if (out_type != PNG_COLOR_TYPE_RGB_ALPHA && out_type != PNG_COLOR_TYPE_RGB &&
        out_type != PNG_COLOR_TYPE_GRAY) {
        std::snprintf(line, sizeof line, "File %s has unsupported color type.\n", file);
        print_refusal(line, "Types GRAY, RGB and RGB_ALPHA are supported.");
        return false;
    }
    if (height == 0 || width == 0) return false;
    if (png_get_rowbytes(state->png, state->info) != size_t(width) * 4) return false;
    // libpng writes every byte of every row (Adam7 passes included), so no clearing first.
    if (!image_resize(*out, int(width), int(height), false)) return false;
    state->sized = true;

    state->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
    if (!state->rows) return false;
    for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = out->pixel(0, int(y));
    png_read_image(state->png, state->rows);
    *channels = natural;
    return true;
}

}  // namespace

bool image_read_png(ImageBuffer& out, const char* file, uint32_t colour_key) {
    if (!file || !*file) return false;
    FileStream stream{};
    if (!stream.open_read(file)) return false;
    // Only "PNG" at bytes 1..3 is looked at here; libpng checks the whole signature itself.
    uint8_t head[4];
    if (stream.file_size() < 4 || !stream.read(head, 4) || std::memcmp(head + 1, "PNG", 3) != 0) {
        stream.close();
        return false;
    }
    stream.seek(0);

    PngReadState state{&stream, nullptr, nullptr, nullptr, nullptr, 0, 0, false};
    if (!stream.is_memory()) {
        state.ahead = static_cast<uint8_t*>(std::malloc(PNG_READ_AHEAD));
        if (!state.ahead) {
            stream.close();
            return false;
        }
    }
    int channels = 0;
    const bool ok = png_decode(&state, file, &out, &channels);
    std::free(state.rows);
    std::free(state.ahead);
    if (state.png) png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
    stream.close();
    if (!ok) {
        // A decode broken off leaves rows never written: no stale bytes may stay behind.
        if (state.sized) std::memset(out.pixels, 0, size_t(out.width) * size_t(out.height) * 4);
        return false;
    }
    if (channels == 3) image_apply_colour_key(out, colour_key);
    out.has_alpha = channels == 4 ? 1 : 0;
    return true;
}

// JPEG reader over libjpeg's 6b interface (libjpeg-turbo). Its error manager jumps back into one
// C-style decode function instead of ending the process, so a broken or foreign file is a plain
// false. Disk files go through the stdio source; "mem://" blocks (archived textures) are decoded
// in place through the memory source while the reader holds a reference to the block.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "files/memory_block.h"
#include "gfx2d/image_read.h"
#include "platform/fs.h"

namespace {

// Progressive files can ask for thousands of tiny scans; real pictures use a dozen.
constexpr int JPEG_MAX_SCANS = 500;
// The decoder's own working memory: a file of several scans keeps every coefficient of the picture
// (128 bytes per 8 x 8 block of each component) until its last scan. Held to the size of the
// largest picture buffer, so no header asks for more than twice that in all.
constexpr uint64_t JPEG_MAX_WORK_BYTES = uint64_t(IMAGE_MAX_PIXELS) * 4;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegReadState {
    uint64_t file_size;  // bytes of the file or memory block
    jpeg_decompress_struct info;
    JpegErrorManager error;
    jpeg_progress_mgr progress;
    uint8_t* cmyk_row;
    bool sized;  // `out` was sized for this picture; its bytes are only what was decoded
};

void jpeg_error_jump(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
    error->base.format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (a truncated scan, for one) leave a usable picture; they are not worth a log line each.
void jpeg_message_ignore(j_common_ptr, int) {}

void jpeg_scan_limit(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > JPEG_MAX_SCANS) {
        auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
        std::snprintf(error->message, sizeof error->message, "too many scans");
        std::longjmp(error->jump, 1);
    }
}

// CMYK files of Adobe tools store the inks inverted; either way alpha is opaque.
void cmyk_row_to_rgba(const uint8_t* src, uint8_t* dst, unsigned width, bool inverted) {
    for (unsigned x = 0; x < width; ++x, src += 4, dst += 4) {
        unsigned c = src[0], m = src[1], y = src[2], k = src[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        dst[0] = uint8_t(c * k / 255);
        dst[1] = uint8_t(m * k / 255);
        dst[2] = uint8_t(y * k / 255);
        dst[3] = 255;
    }
}

// Bytes of the whole-picture coefficient buffer libjpeg allocates at the start of a decode of
// several scans (none for a single interleaved scan), as its coefficient controller sizes it.
uint64_t jpeg_coefficient_bytes(j_decompress_ptr info) {
    if (!jpeg_has_multiple_scans(info)) return 0;
    uint64_t bytes = 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& comp = info->comp_info[c];
        const uint64_t h = uint64_t(comp.h_samp_factor), v = uint64_t(comp.v_samp_factor);
        const uint64_t w_blocks = (uint64_t(comp.width_in_blocks) + h - 1) / h * h;
        const uint64_t h_blocks = (uint64_t(comp.height_in_blocks) + v - 1) / v * v;
        bytes += w_blocks * h_blocks * sizeof(JBLOCK);
    }
    return bytes;
}

// 0: decoded; 1: refused before sizing (count in *components); -1: libjpeg error.
// Reads from the file when given, else from the bytes.
int jpeg_decode(JpegReadState* state, std::FILE* file, const uint8_t* bytes, ImageBuffer* out, int* components) {
    state->info.err = jpeg_std_error(&state->error.base);
    state->error.base.error_exit = jpeg_error_jump;
    state->error.base.emit_message = jpeg_message_ignore;
    state->error.message[0] = 0;
    if (setjmp(state->error.jump)) return -1;

    jpeg_create_decompress(&state->info);
    // A backstop for what the check below does not count: past this libjpeg stops with an error.
    state->info.mem->max_memory_to_use = long(JPEG_MAX_WORK_BYTES + (uint64_t(16) << 20));
    state->progress.progress_monitor = jpeg_scan_limit;
    state->info.progress = &state->progress;
    if (file)
        jpeg_stdio_src(&state->info, file);
    else
        jpeg_mem_src(&state->info, bytes, static_cast<unsigned long>(state->file_size));
    jpeg_read_header(&state->info, TRUE);
    *components = state->info.num_components;
    if (*components != 1 && *components != 3 && *components != 4) return 1;
    const bool cmyk = *components == 4;
    state->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    state->info.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&state->info);
    const JDIMENSION width = state->info.output_width, height = state->info.output_height;
    // The size is bounded by what the decode allocates, checked before anything is: the picture
    // buffer and the decoder's coefficients. Huffman codes spend at least a bit on every 8 x 8
    // block of the finest component, so such a file has at most 512 pixels per byte and a short
    // one cannot claim a huge picture; arithmetic coding spends far less on a flat block (a
    // million pixels fit in about a hundred bytes), so there only the allocation bounds count.
    const bool too_much_work = jpeg_coefficient_bytes(&state->info) > JPEG_MAX_WORK_BYTES;
    const bool too_large_for_file =
        !state->info.arith_code && uint64_t(width) * height > state->file_size * 512 + (uint64_t(1) << 20);
    if (width == 0 || height == 0 || !image_size_acceptable(width, height) || too_much_work || too_large_for_file) {
        std::snprintf(state->error.message, sizeof state->error.message, "%ux%u is too large", width, height);
        return -1;
    }
    // Every row is written by the decoder (a cut scan still yields filler rows): no clearing.
    if (!image_resize(*out, int(width), int(height), false)) return -1;
    state->sized = true;
    jpeg_start_decompress(&state->info);
    if (cmyk) {
        state->cmyk_row = static_cast<uint8_t*>(std::malloc(size_t(width) * 4));
        if (!state->cmyk_row) return -1;
    }
    const bool inverted = state->info.saw_Adobe_marker;
    while (state->info.output_scanline < height) {
        const JDIMENSION y = state->info.output_scanline;
        JSAMPROW row = cmyk ? state->cmyk_row : out->pixel(0, int(y));
        if (jpeg_read_scanlines(&state->info, &row, 1) != 1) return -1;
        if (cmyk) cmyk_row_to_rgba(state->cmyk_row, out->pixel(0, int(y)), width, inverted);
    }
    jpeg_finish_decompress(&state->info);
    return 0;
}

}  // namespace

bool image_read_jpeg(ImageBuffer& out, const char* file) {
    if (!file || !*file) return false;
    std::FILE* f = nullptr;
    MemoryBlock* block = nullptr;
    uint64_t size = 0;
    if (is_memory_name(file)) {
        // The block stays alive while we read, whatever its other holders do.
        block = memory_block_acquire_by_name(file);
        if (!block) return false;
        size = memory_block_size(block);
    } else {
        char path[PLATFORM_PATH_MAX];
        if (!platform_path_copy(file, path) || platform_path_kind(path) != PathKind::file) return false;
        f = std::fopen(path, "rb");
        if (!f) return false;
        std::fseek(f, 0, SEEK_END);
        const long end = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        size = end > 0 ? uint64_t(end) : 0;
    }

    auto* state = static_cast<JpegReadState*>(std::calloc(1, sizeof(JpegReadState)));
    if (!state) {
        if (f) std::fclose(f);
        if (block) memory_block_release(block);
        return false;
    }
    state->file_size = size;
    int components = 0;
    // The memory source refuses an empty buffer by ending the process through its error
    // manager; ours jumps back, but an empty block is no picture anyway.
    const int result = (block && size == 0) ? -1
                       : jpeg_decode(state, f, block ? memory_block_data(block) : nullptr, &out, &components);
    jpeg_destroy_decompress(&state->info);
    std::free(state->cmyk_row);
    if (f) std::fclose(f);
    if (block) memory_block_release(block);
    if (result == 1) {
        error_log_appendf("JPEG: Channels: %d not supported!\n", components);
    } else if (result < 0 && state->error.message[0]) {
        error_log_appendf("JPEG: %s\n", state->error.message);
    }
    const bool sized = state->sized;
    std::free(state);
    if (result != 0) {
        // A decode broken off leaves rows never written: no stale bytes may stay behind.
        if (sized) std::memset(out.pixels, 0, size_t(out.width) * size_t(out.height) * 4);
        return false;
    }
    out.has_alpha = 0;
    return true;
}

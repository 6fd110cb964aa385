// Windows bitmap reader: 12- and 40-byte headers, 1/4/8/16/24/32 bits per pixel, bottom-up or
// top-down rows. Every field is checked before it sizes anything: the header must fit the area
// before the pixel data, palettes are bounded, and sizes go through the image caps in 64 bits.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "files/file_stream.h"
#include "gfx2d/image_read.h"

namespace {

constexpr uint32_t BMP_CORE_HEADER = 12;
constexpr uint32_t BMP_INFO_HEADER = 40;
// Header, masks and a full 256-entry palette fit well below this; anything larger is not a
// picture we accept, and refusing it bounds the header allocation.
constexpr uint32_t BMP_MAX_DATA_OFFSET = 64 * 1024;
// Run-length and embedded JPEG/PNG payloads cannot be decoded as plain rows.
constexpr uint32_t BMP_RGB = 0, BMP_BITFIELDS = 3;

struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0;  // positive; top_down tells the row order
    bool top_down = false;
    uint32_t bits = 0;
    uint8_t palette[256][4] = {};  // B, G, R, reserved
    uint32_t palette_count = 0;
};

// Parses header and palette from the area between byte 14 and the pixel data.
bool parse_header(const std::vector<uint8_t>& area, BmpLayout& bmp) {
    const uint32_t header_size = load_le32(area.data());
    if (header_size != BMP_CORE_HEADER && header_size != BMP_INFO_HEADER) return false;
    if (area.size() < header_size) return false;
    const uint8_t* h = area.data();
    const uint8_t* palette = h + header_size;
    size_t palette_bytes = area.size() - header_size;
    uint32_t entry_size;
    if (header_size == BMP_CORE_HEADER) {
        bmp.width = load_le16(h + 4);
        bmp.height = load_le16(h + 6);
        bmp.bits = load_le16(h + 10);
        entry_size = 3;
    } else {
        bmp.width = int32_t(load_le32(h + 4));
        int64_t height = int32_t(load_le32(h + 8));
        bmp.bits = load_le16(h + 14);
        const uint32_t compression = load_le32(h + 16);
        if (compression != BMP_RGB && compression != BMP_BITFIELDS) return false;
        if (height < 0) {
            bmp.top_down = true;
            height = -height;
        }
        bmp.height = height;
        entry_size = 4;
    }
    switch (bmp.bits) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    if (bmp.width <= 0 || bmp.height <= 0) return false;
    if (!image_size_acceptable(bmp.width, bmp.height)) return false;
    if (bmp.bits <= 8) {
        // Entries beyond what the depth can index, or beyond the area, are never read.
        uint64_t count = palette_bytes / entry_size;
        const uint64_t max_entries = uint64_t(1) << bmp.bits;
        if (count > max_entries) count = max_entries;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = palette + size_t(i) * entry_size;
            bmp.palette[i][0] = e[0];
            bmp.palette[i][1] = e[1];
            bmp.palette[i][2] = e[2];
            bmp.palette[i][3] = 0;
        }
        bmp.palette_count = uint32_t(count);
    }
    return true;
}

void decode_row(const BmpLayout& bmp, const uint8_t* src, uint8_t* dst) {
    const int width = int(bmp.width);
    auto put_palette = [&](int x, uint32_t index) {
        uint8_t* p = dst + size_t(x) * 4;
        if (index < bmp.palette_count) {
            p[0] = bmp.palette[index][2];
            p[1] = bmp.palette[index][1];
            p[2] = bmp.palette[index][0];
        } else {
            p[0] = p[1] = p[2] = 0;  // an index past the palette reads as black
        }
        p[3] = 255;
    };
    switch (bmp.bits) {
        case 1:
            for (int x = 0; x < width; ++x) put_palette(x, (src[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                put_palette(x, (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4));
            break;
        case 8:
            for (int x = 0; x < width; ++x) put_palette(x, src[x]);
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                const uint32_t v = load_le16(src + 2 * x);
                uint8_t* p = dst + size_t(x) * 4;
                p[0] = uint8_t(((v >> 10) & 31) * 255 / 31);
                p[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
                p[2] = uint8_t((v & 31) * 255 / 31);
                p[3] = 255;
            }
            break;
        case 24:
        case 32: {
            const int step = int(bmp.bits / 8);
            for (int x = 0; x < width; ++x) {
                const uint8_t* s = src + size_t(x) * step;
                uint8_t* p = dst + size_t(x) * 4;
                p[0] = s[2];
                p[1] = s[1];
                p[2] = s[0];
                p[3] = 255;
            }
            break;
        }
    }
}

bool read_bmp_stream(FileStream& stream, ImageBuffer& out, uint32_t colour_key) {
    uint8_t file_header[14];
    if (stream.file_size() < sizeof file_header || !stream.read(file_header, sizeof file_header))
        return false;
    if (file_header[0] != 'B' || file_header[1] != 'M') return false;
    const uint32_t data_offset = load_le32(file_header + 10);
    if (data_offset < 14 + 4 || data_offset > BMP_MAX_DATA_OFFSET) return false;
    if (stream.file_size() < data_offset) return false;
    std::vector<uint8_t> area(data_offset - 14);
    if (!stream.read(area.data(), int64_t(area.size()))) return false;

    BmpLayout bmp;
    if (!parse_header(area, bmp)) return false;

    const uint64_t stride = ((uint64_t(bmp.bits) * uint64_t(bmp.width) + 31) / 32) * 4;
    const uint64_t data_bytes = stride * uint64_t(bmp.height);
    // A picture cut short is refused, from disk and memory alike, rather than shown with
    // invented rows.
    if (stream.file_size() - data_offset < data_bytes) return false;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(data_bytes ? size_t(data_bytes) : 1));
    if (!data) return false;
    if (!stream.read(data, int64_t(data_bytes)) || !image_resize(out, int(bmp.width), int(bmp.height))) {
        std::free(data);
        return false;
    }
    const int height = int(bmp.height);
    for (int y = 0; y < height; ++y) {
        const int file_row = bmp.top_down ? y : height - 1 - y;
        decode_row(bmp, data + size_t(file_row) * stride, out.pixel(0, y));
    }
    std::free(data);
    image_apply_colour_key(out, colour_key);
    out.has_alpha = 0;
    return true;
}

}  // namespace

void image_apply_colour_key(ImageBuffer& image, uint32_t colour_key) {
    if (colour_key > 0xFFFFFFu || !image.pixels) return;
    const size_t count = size_t(image.width) * size_t(image.height);
    uint8_t* p = image.pixels;
    if constexpr (std::endian::native == std::endian::little) {
        // R, G, B, A read as one little-endian word is 0xAABBGGRR: the key is its low three
        // bytes. Branch-free, so the compiler runs it over several pixels at once.
        for (size_t i = 0; i < count; ++i, p += 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            v = (v & 0xFFFFFFu) == colour_key ? 0u : v;
            std::memcpy(p, &v, 4);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t rgb = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        if (rgb == colour_key) std::memset(p, 0, 4);
    }
}

bool image_read_bmp(ImageBuffer& out, const char* file, uint32_t colour_key) {
    FileStream stream{};
    if (!file || !*file || !stream.open_read(file)) {
        image_reset(out);
        return false;
    }
    const bool ok = read_bmp_stream(stream, out, colour_key);
    stream.close();
    if (!ok) image_reset(out);
    return ok;
}

bool image_read_any(ImageBuffer& out, const char* file, uint32_t colour_key, bool with_jpeg) {
    if (image_read_bmp(out, file, colour_key)) return true;
    if (image_read_png(out, file, colour_key)) return true;
    return with_jpeg && image_read_jpeg(out, file);
}

// Filters over RGBA pictures. The bleed needs no allocation because recoloured pixels keep alpha 0
// and so never count as neighbours; the normal map needs one second buffer.
#include "gfx2d/image_filters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

void image_bleed_transparent_colours(ImageBuffer& image) {
    const int w = image.width, h = image.height;
    if (!image.pixels || w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.pixel(x, y);
            if (p[3] != 0) continue;
            int sum_r = 0, sum_g = 0, sum_b = 0, count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int ny = y + dy;
                // The outermost rows and columns never donate colour: in a 4 x 4 picture only
                // coordinates 1 and 2 do, and below 3 pixels a side every transparent pixel turns
                // black.
                if (ny < 1 || ny > h - 2) continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    if ((dx == 0 && dy == 0) || nx < 1 || nx > w - 2) continue;
                    const uint8_t* n = image.pixel(nx, ny);
                    // Any nonzero alpha counts with full weight, so a nearly transparent neighbour
                    // pulls as hard as a solid one.
                    if (n[3] == 0) continue;
                    sum_r += n[0];
                    sum_g += n[1];
                    sum_b += n[2];
                    ++count;
                }
            }
            if (count == 0) {
                p[0] = p[1] = p[2] = 0;
            } else {
                // The mean truncates: reds 10, 20 and 25 give 55 / 3 = 18.
                p[0] = uint8_t(sum_r / count);
                p[1] = uint8_t(sum_g / count);
                p[2] = uint8_t(sum_b / count);
            }
        }
    }
}

bool rgba_height_to_normal_map(uint8_t* pixels, int w, int h) {
    if (!pixels || w <= 0 || h <= 0) return true;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    // Results go to a second buffer because later pixels still need the original heights of those
    // already done.
    uint8_t* out = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!out) return false;
    auto height_at = [&](int x, int y) {
        // The remainder of a negative number is negative, hence the added w: for w = 4, x = -1
        // becomes 3 and x = 4 becomes 0.
        x = (x % w + w) % w;
        y = (y % h + h) % h;
        return pixels[(size_t(y) * w + x) * 4 + 2] / 255.0;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Left column minus right, so a height rising to the right gives a negative dx;
            // heights of 0 to 1 keep it within -4 to 4.
            const double dx = (height_at(x - 1, y - 1) + 2 * height_at(x - 1, y) + height_at(x - 1, y + 1)) -
                              (height_at(x + 1, y - 1) + 2 * height_at(x + 1, y) + height_at(x + 1, y + 1));
            const double dy = (height_at(x - 1, y + 1) + 2 * height_at(x, y + 1) + height_at(x + 1, y + 1)) -
                              (height_at(x - 1, y - 1) + 2 * height_at(x, y - 1) + height_at(x + 1, y - 1));
            // Scales the vector (dx, dy, 1) to unit length; the added 1.0 keeps the root from
            // being zero on flat areas.
            const double k = 1.0 / double(float(std::sqrt(dx * dx + dy * dy + 1.0)));
            uint8_t* o = out + (size_t(y) * w + x) * 4;
            // Maps -1..1 to 0..255, truncating. Flat ground gives 127, 127, 255; a black left
            // column beside a white right one (dx = -4, dy = 0) gives 3, 127, 158.
            o[0] = uint8_t(int((dx * k + 1.0) * 0.5 * 255.0));
            o[1] = uint8_t(int((dy * k + 1.0) * 0.5 * 255.0));
            o[2] = uint8_t(int((k + 1.0) * 0.5 * 255.0));
            o[3] = pixels[(size_t(y) * w + x) * 4 + 3];
        }
    }
    std::memcpy(pixels, out, bytes);
    std::free(out);
    return true;
}

bool image_height_to_normal_map(ImageBuffer& image) {
    return rgba_height_to_normal_map(image.pixels, image.width, image.height);
}

bool image_double_size(ImageBuffer& image) {
    const int w = image.width, h = image.height;
    // Widened before doubling, so the check itself cannot overflow and w * 2 below fits an int.
    if (!image_size_acceptable(int64_t(w) * 2, int64_t(h) * 2)) return false;
    ImageBuffer doubled;
    if (!image_resize(doubled, w * 2, h * 2)) return false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* src = image.pixel(x, y);
            // The low bit of b picks the column and the high bit the row, so pixel (3, 1) fills
            // columns 6 to 7 of rows 2 to 3.
            for (int b = 0; b < 4; ++b) {
                std::memcpy(doubled.pixel(2 * x + (b & 1), 2 * y + (b >> 1)), src, 4);
            }
        }
    }
    // Resizing may free the source pixels, so it waits until the doubled copy is complete.
    if (!image_resize(image, w * 2, h * 2)) return false;
    std::memcpy(image.pixels, doubled.pixels, size_t(w) * h * 16);
    return true;
}

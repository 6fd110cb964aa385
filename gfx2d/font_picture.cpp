// The built-in font table and the glyph measurement of font pictures. The table packs a 5x6
// bitmap per character into one word: bit (row * 5 + column), row 0 at the top.
#include "gfx2d/font_picture.h"

#include <algorithm>

namespace {

constexpr uint32_t DEFAULT_FONT_GLYPHS[96] = {
    0x00000000, 0x08021080, 0x00002940, 0x15F57D40, 0x08E619C4, 0x14222140, 0x0ED114E0, 0x00001080,
    0x08210880, 0x04421040, 0x09575480, 0x08471080, 0x04400000, 0x00070000, 0x08000000, 0x04222100,
    0x00E5294E, 0x004210C4, 0x00E1390E, 0x00E4390E, 0x0084394A, 0x00E4384E, 0x00E5384E, 0x0042210E,
    0x00E5394E, 0x00E4394E, 0x00020080, 0x00220080, 0x00820888, 0x000701C0, 0x00222082, 0x0040310E,
    0x00E0B526, 0x00A5394E, 0x00E5194E, 0x00E5094E, 0x00E52946, 0x00E1384E, 0x0021384E, 0x00E5284E,
    0x00A5394A, 0x00E2108E, 0x00E5210C, 0x00A5194A, 0x00E10842, 0x015AD6BF, 0x00A5294E, 0x00E5294E,
    0x0021394E, 0x00F294A7, 0x00A5194E, 0x00E4384E, 0x0042108E, 0x00E5294A, 0x0045294A, 0x01FAD6B5,
    0x00A5114A, 0x0042394A, 0x00E1110E, 0x00610846, 0x01041041, 0x00621086, 0x00000144, 0x00E00000,
    0x00000082, 0x00E53000, 0x00E53842, 0x00E13800, 0x00E53908, 0x08273800, 0x00423888, 0x08873800,
    0x00A51842, 0x00421004, 0x04421004, 0x00A32842, 0x00421084, 0x015ABC00, 0x00A51800, 0x00E53800,
    0x04E51800, 0x10E53000, 0x00253800, 0x00E409C0, 0x00C23884, 0x00C52800, 0x00452800, 0x00EAD400,
    0x00A22800, 0x1C872800, 0x00E121C0, 0x00821888, 0x00421084, 0x00223082, 0x0002A800, 0x3F18C63F,
};

// Whether cell pixel (x, y) of the glyph word is ink: the 5x6 bitmap sits one pixel in from the
// cell's left and top edges.
bool glyph_inked(uint32_t word, int x, int y) {
    if (x < 1 || x > 5 || y < 1 || y > 6) return false;
    return (word >> ((y - 1) * 5 + (x - 1))) & 1u;
}

void set_pixel(ImageBuffer& image, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = image.pixel(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

}  // namespace

FontLayout font_layout_for(int width, int height) {
    if (width >= height) return {128, width >> 4, height >> 3};
    return {256, width >> 4, height >> 4};
}

void image_render_default_font(ImageBuffer& out) {
    if (!image_resize(out, 128, 64)) return;
    for (int code = 32; code < 128; ++code) {
        const uint32_t word = DEFAULT_FONT_GLYPHS[code - 32];
        const int cell_x = (code % 16) * 8, cell_y = (code / 16) * 8;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 7; ++x) {
                if (glyph_inked(word, x, y)) {
                    set_pixel(out, cell_x + x, cell_y + y, 255, 255, 255, 255);
                } else if (glyph_inked(word, x + 1, y) || glyph_inked(word, x - 1, y) ||
                           glyph_inked(word, x, y - 1) || glyph_inked(word, x, y + 1)) {
                    set_pixel(out, cell_x + x, cell_y + y, 8, 8, 8, 255);
                }
            }
        }
    }
}

void font_measure_glyphs(const ImageBuffer& picture, int texture_width, FontSlot& slot) {
    const FontLayout layout = font_layout_for(picture.width, picture.height);
    const int cw = layout.cell_width, ch = layout.cell_height;
    auto column_inked = [&](int px, int py) {
        for (int y = 0; y < ch; ++y) {
            if (picture.pixel(px, py + y)[3] != 0) return true;
        }
        return false;
    };
    for (int g = 0; g < layout.glyph_count; ++g) {
        const int col = g % 16, row = g / 16;
        const int ox = col * cw, oy = row * ch;
        int left = 0;
        while (left < cw && !column_inked(ox + left, oy)) ++left;
        if (left == cw) left = 0;
        int width = 0;
        for (int c = cw - 1; c >= left; --c) {
            if (column_inked(ox + c, oy)) {
                width = c - left + 1;
                break;
            }
        }
        if (width > 0) {
            if (left + width < cw) ++width;
        } else {
            left = 0;
            width = cw;
        }
        // Metrics are bytes; cells wider than 255 pixels cannot be described, so clamp.
        GlyphEntry& e = slot.glyphs[g];
        e.left_offset = uint8_t(std::min(left, 255));
        e.width = uint8_t(std::min(width, 255));
        e.u_left = float(double(ox + left) / texture_width);
        e.u_right = float(double(ox + left + width) / texture_width);
        if (g == 'j') {
            GlyphEntry& space = slot.glyphs[' '];
            space.width = e.width;
            space.u_left = 0.0f;
            space.u_right = e.u_right - e.u_left;
        }
        if (layout.glyph_count == 128) slot.glyphs[g + 128] = slot.glyphs[g];
    }
}

void font_set_fixed_metrics(FontSlot& slot) {
    for (int g = 0; g < 256; ++g) {
        GlyphEntry& e = slot.glyphs[g];
        e.left_offset = 0;
        e.width = 8;
        e.u_left = float((g % 16) * 8) / 128.0f;
        e.u_right = float((g % 16) * 8 + 8) / 128.0f;
    }
}

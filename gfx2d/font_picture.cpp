// The built-in font picture and the glyph measurement of font pictures.
#include "gfx2d/font_picture.h"

#include <algorithm>

#include "gfx2d/default_font_glyphs.h"

namespace {

// Whether cell pixel (x, y) of the glyph word is ink: the 5x6 bitmap sits one pixel in from the
// cell's left and top edges.
bool glyph_inked(uint32_t word, int x, int y) {
    // The outline test asks for neighbours as far out as -1 and 8. Rejecting them here also keeps
    // the shift below within bits 0 to 29.
    if (x < 1 || x > 5 || y < 1 || y > 6) return false;
    // Bits run along each row from the lowest up, five to a row: cell pixel (3, 2) is bit 1 * 5 +
    // 2 = 7.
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
        // Each glyph goes to the cell of its own character code, so 'A' (65) lands in column 1,
        // row 4, at pixel (8, 32). Codes below 32 have no bitmap, and the top two rows of cells
        // are not drawn.
        const int cell_x = (code % 16) * 8, cell_y = (code / 16) * 8;
        for (int y = 0; y < 8; ++y) {
            // Ink covers columns 1 to 5 and its outline 0 to 6, so column 7 is left as a gap
            // between glyphs.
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
    // Each cell is scanned inwards from both sides for its first inked column. In a cell 16 wide
    // with ink in columns 3 to 9, left is 3 and width 7, which becomes 8 with the spacing column
    // added below.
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
            // The spacing column is left out when ink reaches the cell's right edge, as it would
            // take in the next glyph's first column.
            if (left + width < cw) ++width;
        } else {
            // A cell without ink keeps its full width, so an undrawn character still advances the
            // text.
            left = 0;
            width = cw;
        }
        // Metrics are bytes; cells wider than 255 pixels cannot be described, so clamp.
        GlyphEntry& e = slot.glyphs[g];
        e.left_offset = uint8_t(std::min(left, 255));
        e.width = uint8_t(std::min(width, 255));
        // The divisor is the texture's width, not the picture's, because the texture may be wider.
        // The unclamped left and width are used, so the byte limit above does not shift the
        // texture span.
        e.u_left = float(double(ox + left) / texture_width);
        e.u_right = float(double(ox + left + width) / texture_width);
        // 'j' comes after the space in code order, so this replaces what was measured for the
        // space's own cell.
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
        // The column alone decides the span: 'A' is in column 1 and runs from 8 / 128 = 0.0625 to
        // 0.125.
        e.u_left = float((g % 16) * 8) / 128.0f;
        e.u_right = float((g % 16) * 8 + 8) / 128.0f;
    }
}

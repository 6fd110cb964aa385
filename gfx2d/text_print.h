// Glyph layout of a font bitmap: where each glyph lies in the font's texture. Text printing
// and the font code share it so both read one picture the same way.
#pragma once

#include "gfx2d/sprite_table.h"

// 16 glyphs a row; 8 rows (128 glyphs) when the bitmap is at least as wide as high, else 16.
struct FontLayout {
    int glyphs;      // 128 or 256
    int last_row;    // 7 or 15
    int cell_w;      // image width >> 4
    int cell_h;      // image height >> 3 or >> 4
    float du, dv;    // texture extent of one cell
};
FontLayout font_layout(const SpriteEntry& bitmap);


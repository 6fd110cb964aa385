// Font pictures: the built-in 5x6 font drawn into a 128x64 picture, and the measurement of a
// font picture's glyph cells for proportional printing. Pure functions over images, so the
// layout rules can be tested without GL.
#pragma once

#include "gfx2d/image_buffer.h"
#include "gfx2d/sprite_table.h"

// Cell layout of a font picture: 16 columns; W >= H gives 8 rows (128 glyphs), W < H 16 rows.
struct FontLayout {
    int glyph_count;  // 128 or 256
    int cell_width;   // W >> 4
    int cell_height;  // H >> 3 or H >> 4
};
FontLayout font_layout_for(int width, int height);

// Draw the built-in font: white glyphs with a dark grey outline on transparent cells of 8x8.
void image_render_default_font(ImageBuffer& out);

// Measure every glyph of the picture (inked = alpha not 0) for a texture of texture_width texels.
// Space takes the advance of 'j'; a 128-glyph font repeats its entries in codes 128 to 255.
void font_measure_glyphs(const ImageBuffer& picture, int texture_width, FontSlot& slot);

// Fixed metrics of the built-in font (every glyph 8 wide in a 128-wide texture).
void font_set_fixed_metrics(FontSlot& slot);

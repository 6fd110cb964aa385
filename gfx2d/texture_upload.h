// Helpers of the texture upload that other picture code shares: the GL texture size limit as the
// sprite records can hold it, and the padded, flipped copy an upload makes of a rectangle.
#pragma once

#include <cstdint>

#include "gfx2d/sprite_table.h"

// Largest texture side the records describe (16-bit fields).
constexpr int TEXTURE_SIDE_LIMIT = 16384;

// GL_MAX_TEXTURE_SIZE clamped to 16..TEXTURE_SIDE_LIMIT. Needs a current GL context.
int texture_max_side();

// Copies the w x h rectangle at (x, y) into a tw x th RGBA buffer with the rectangle's bottom row
// in buffer row 0; the rest is transparent black and parts outside the image are clipped.
bool texture_padded_copy(const ImageBuffer& image, int x, int y, int w, int h, int tw, int th,
                         uint8_t* buffer);

// Pictures into GL textures: the upload of a rectangle into a padded power-of-two texture, and
// the helpers other picture code shares (texture sizes, the padded, flipped copy).
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"

// Largest texture side the records describe (16-bit fields).
constexpr int TEXTURE_SIDE_LIMIT = 16384;

// GL_MAX_TEXTURE_SIZE clamped to 16..TEXTURE_SIDE_LIMIT. Needs a current GL context.
int texture_max_side();

// Copies the w x h rectangle at (x, y) into a tw x th RGBA buffer with the rectangle's bottom row
// in buffer row 0; the rest is transparent black and parts outside the image are clipped.
bool texture_padded_copy(const ImageBuffer& image, int x, int y, int w, int h, int tw, int th,
                         uint8_t* buffer);

// Smallest power of two of at least 16 that holds `size` (start at 8, double at least once).
int texture_side_for(int size);

// Upload the w x h rectangle at (x, y) of the image (0 = rest of the row/column) into a padded
// power-of-two RGBA texture, bottom row first. Reuses a non-zero `texture` name. When
// `mip_texture` is given, also builds a square mipmapped copy into a new name there. Needs a
// current GL context. Fails only for an empty rectangle.
bool texture_upload_image(const ImageBuffer& image, int x, int y, int w, int h, uint32_t& texture,
                          uint32_t* mip_texture, bool normal_map, bool nearest);

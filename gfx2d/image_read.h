// Image file readers: BMP (our own decoder), PNG (libpng) and JPEG (libjpeg). Each fills an
// ImageBuffer of RGBA rows, top first, and returns false for anything it cannot read: a broken or
// hostile file never ends the process. All three read disk files and "mem://" blocks alike.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"

// A pixel whose R + (G << 8) + (B << 16) equals the colour key becomes transparent black;
// NO_COLOUR_KEY (or any key with a top byte) matches nothing. Sources without alpha set has_alpha 0.
// On failure the BMP reader leaves `out` empty; the others leave it as it was unless they had
// sized it already.
bool image_read_bmp(ImageBuffer& out, const char* file, uint32_t colour_key);
bool image_read_png(ImageBuffer& out, const char* file, uint32_t colour_key);
bool image_read_jpeg(ImageBuffer& out, const char* file);

// The three readers in the order callers try them (JPEG only when with_jpeg).
bool image_read_any(ImageBuffer& out, const char* file, uint32_t colour_key, bool with_jpeg = true);

// Applies the colour key to every pixel of the buffer (used by the readers).
void image_apply_colour_key(ImageBuffer& image, uint32_t colour_key);

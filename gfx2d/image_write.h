// Image file writers: PNG (libpng, RGBA), JPEG (libjpeg, quality 80) and our own 24-bit BMP,
// chosen by the file name's last three letters. Every writer reports a failed create or write
// (a full disk included) as false and removes what it left half-written.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"

// ".png" -> PNG, ".jpg" -> JPEG (R and B of the image end up exchanged: pass a throwaway image),
// anything else -> BMP whose non-opaque pixels carry the default sprite colour key.
bool image_write_file(const char* file, ImageBuffer& image);

bool png_image_save(const char* file, const uint8_t* rgba, int width, int height);
// Pixels are 4 bytes each, taken as B, G, R and an ignored byte.
bool jpeg_image_save(const char* file, const uint8_t* bgrx, int width, int height);
bool bmp_image_save(const char* file, const ImageBuffer& image);

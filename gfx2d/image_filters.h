// In-place filters over a decoded picture: colour bleed into transparent pixels (so linear
// filtering at a colour-keyed edge blends towards the sprite's colours, not black), height map to
// normal map, and pixel doubling.
#pragma once

#include "gfx2d/image_buffer.h"

// Every pixel of alpha 0 gets the mean colour of its opaque 8-neighbours that lie strictly inside
// the picture (black when none); alpha stays 0.
void image_bleed_transparent_colours(ImageBuffer& image);

// Replaces the pixels by a tangent-space normal map of the blue channel (Sobel, wrapping at the
// edges); alpha is kept. False when the second buffer cannot be allocated (image unchanged).
bool image_height_to_normal_map(ImageBuffer& image);

// Same filter over a raw w x h RGBA buffer (the padded texture buffer of an upload).
bool rgba_height_to_normal_map(uint8_t* pixels, int w, int h);

// Each pixel becomes a 2 x 2 block. False when the doubled size is refused (image unchanged).
bool image_double_size(ImageBuffer& image);

// Drawing a video's picture into the game window: the RGBA picture uploaded
// into one texture and drawn at its destination rectangle over a black
// client area, then swapped. The video decoder hands pictures here through
// the hook the frame installs, so decoding needs no GL.
#pragma once

#include <cstdint>

// Draws a w x h picture (rows top first, 4 bytes a pixel) into the main
// window's back buffer at the client-pixel rectangle, with the GL state
// saved around it so the runtime's caches stay true, and swaps. Nothing
// happens without a window, a current context or a picture.
void video_picture_draw(const std::uint8_t* rgba, std::int32_t w, std::int32_t h, std::int32_t left,
                        std::int32_t top, std::int32_t right, std::int32_t bottom);
// Deletes the picture texture (when a context is current to delete it in).
void video_picture_release();

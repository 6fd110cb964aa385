// What the primitives know about the surface being drawn: the window's back buffer (turned by
// the orientation) or the bound offscreen screen (always upright), and how a game pixel maps
// onto it. Reads, grabs and the screens code share this so they all agree on one pixel.
#pragma once

#include <cstdint>

class OpenGLRainbows;

struct DrawTarget {
    int width, height;  // pixels of the window, or of the bound screen's picture
    bool screen;        // an offscreen screen is bound
};
DrawTarget draw_target(const OpenGLRainbows& g);

// The target pixel (origin top left) that game point (x, y) is drawn on.
void game_to_target_pixel(const OpenGLRainbows& g, int x, int y, int& px, int& py);

// Tests: pretend the frame buffer has this many alpha bits (-1: ask GL again).
void grab_alpha_bits_override(int bits);

// Framebuffer objects behind the offscreen screens. The sprite code also uses them: reading a
// sprite's texture back goes through a temporary entry, and a screen whose sprite gets a new
// texture has its framebuffer made again.
#pragma once

#include <cstdint>

#include "gfx2d/graphics.h"  // ScreenEntry, fbo_load_entry_points, fbo_destroy

bool fbo_bind(ScreenEntry& entry);    // keeps the previous binding in the entry
bool fbo_unbind(ScreenEntry& entry);  // restores it
bool fbo_create(ScreenEntry& entry, int w, int h, uint32_t texture, bool with_depth);
int fbo_current_binding();
uint32_t fbo_attached_texture();
bool fbo_is_supported();

// True while the current screen is drawn on the back buffer because there are no
// framebuffer objects.
bool screen_is_emulated();

// Tests: behave as if the driver had no framebuffer objects.
void fbo_force_unsupported(bool off);

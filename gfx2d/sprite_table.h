// The picture records of the graphics object: the sprite table, the font and background slots,
// and the collision masks. Plain records so the table can be one allocation indexed by small
// integer handles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx2d/image_buffer.h"

// Handles 0..65502 belong to the program; 65503 doubles as the back-buffer save of screens drawn
// without framebuffer objects; 65504 + n holds the bitmap of font n; 65536 exists but is unused.
constexpr int SPRITE_TABLE_SIZE = 65537;
constexpr int SCREEN_SAVE_SPRITE = 65503;
constexpr int FONT_SPRITE_BASE = 65504;
constexpr int FONT_COUNT = 32;
constexpr int BACKGROUND_SLOT_COUNT = 8;

// Colour keys are 0x00BBGGRR (NO_COLOUR_KEY, image_buffer.h, matches nothing).
constexpr uint32_t DEFAULT_SPRITE_COLOUR_KEY = 0x8000FFu;
constexpr uint32_t DEFAULT_FONT_COLOUR_KEY = 0u;

// A slot is free while image_width is 0. Texture size is what GL really holds, so u/v extents and
// collision masks never reach past the uploaded texels.
struct SpriteEntry {
    uint32_t texture;      // plain texture, 0 = none
    uint32_t mip_texture;  // square mipmapped copy, 0 = none (fonts never have one)
    float u_max;           // image_width / texture_width
    float v_max;           // image_height / texture_height
    int16_t texture_width;
    int16_t texture_height;
    int16_t image_width;
    int16_t image_height;
    uint16_t frame_width;  // animation frame size, 0 = not split
    uint16_t frame_height;
};

// Whether a handle names an entry of the sprite table; handles come from the
// program and are checked before they index anything.
constexpr bool sprite_slot_valid(int sprite) { return sprite >= 0 && sprite < SPRITE_TABLE_SIZE; }

// The form a record takes after delete_sprite (frame size is kept by the caller).
void sprite_entry_reset_deleted(SpriteEntry& entry);

// Records the sizes of a w x h picture held in a tw x th texture, and the u and v extent.
void sprite_entry_set_size(SpriteEntry& entry, int w, int h, int tw, int th);

// Glyph metrics of one character code for proportional printing.
struct GlyphEntry {
    uint8_t left_offset;  // first inked column within the cell
    uint8_t width;        // advance in picture pixels
    float u_left;         // texture u of the glyph's left edge
    float u_right;        // texture u of its right edge
};

struct FontSlot {
    GlyphEntry glyphs[256];
};

// Whether a number names one of the font slots.
constexpr bool font_slot_valid(int font) { return font >= 0 && font < FONT_COUNT; }

// A background is a grid of at most 8 x 8 textures; piece (c, r) lives at index c * 8 + r.
struct BackgroundSlot {
    uint32_t texture[64];
    int16_t texture_width[64];
    int16_t texture_height[64];
    int16_t piece_width[64];
    int16_t piece_height[64];
    uint8_t columns;  // 0 = empty
    uint8_t rows;
};

// Whether a number names one of the background slots.
constexpr bool background_slot_valid(int slot) { return slot >= 0 && slot < BACKGROUND_SLOT_COUNT; }

// Collision mask: the alpha of level 0 of a sprite's texture, rows in GL order (row 0 holds the
// picture's bottom row). Its own size travels with it so every sample can be bounds-checked.
struct AlphaMask {
    int32_t width;   // texels per row as GL reported them
    int32_t height;
    uint8_t* alpha;  // width * height bytes (at least 64)
};

void alpha_mask_free(AlphaMask*& mask);

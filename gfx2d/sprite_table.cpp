// The sprite table: record helpers, and the graphics object's sprite operations (upload into a
// slot, load from a file, delete, free-slot searches). A record always describes the texture GL
// really holds, so draws and collision masks never reach past it.
#include "gfx2d/sprite_table.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "gfx2d/graphics.h"
#include "gfx2d/image_filters.h"
#include "gfx2d/image_read.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/texture_upload.h"

// Width 0 marks the slot free, and texture sizes of -1 make the draws that test them give up. The
// frame size is not touched, so a sheet reloaded into the slot keeps its split.
void sprite_entry_reset_deleted(SpriteEntry& entry) {
    entry.texture = 0;
    entry.mip_texture = 0;
    entry.u_max = 1.0f;
    entry.v_max = 1.0f;
    entry.texture_width = -1;
    entry.texture_height = -1;
    entry.image_width = 0;
    entry.image_height = 0;
}

// tw and th must not be 0, as both are divisors. A 48 x 20 picture in a 64 x 32 texture gives
// u_max 0.75 and v_max 0.625.
void sprite_entry_set_size(SpriteEntry& entry, int w, int h, int tw, int th) {
    entry.texture_width = int16_t(tw);
    entry.texture_height = int16_t(th);
    entry.image_width = int16_t(w);
    entry.image_height = int16_t(h);
    entry.u_max = float(w) / float(tw);
    entry.v_max = float(h) / float(th);
}

// Takes the pointer by reference and clears it, so a second call does nothing. The alpha bytes
// must come from malloc and the record from new, to match the two ways of freeing.
void alpha_mask_free(AlphaMask*& mask) {
    if (!mask) return;
    std::free(mask->alpha);
    delete mask;
    mask = nullptr;
}

// ---- Sprite operations of the graphics object -------------------------------------------

namespace {

int screen_bound_to(const OpenGLRainbows& g, int sprite) {
    for (int i = 0; i < SCREEN_COUNT; ++i)
        if (g.screens[i].sprite == sprite) return i;
    return -1;
}

// A screen drawn into a sprite that got a new texture follows it onto the new one.
void rebind_screen(OpenGLRainbows& g, int screen, int sprite) {
    // -1 from screen_bound_to means that no screen draws into this sprite. If the framebuffer
    // cannot be made, the screen loses its sprite and counts as free in find_free_screen.
    if (screen < 0) return;
    const SpriteEntry& e = g.sprites[sprite];
    if (fbo_create(g.screens[screen], e.texture_width, e.texture_height, e.texture, true))
        g.screens[screen].sprite = sprite;
    else
        g.screens[screen].sprite = -1;
}

bool upload_into_sprite(OpenGLRainbows& g, int sprite, const ImageBuffer& image, bool normal_map) {
    // The old picture goes first, so a rejected image leaves the slot empty and not with its
    // former content.
    g.delete_sprite(sprite);
    if (image.width <= 0 || image.height <= 0 || !image.pixels) return false;
    // The record describes what GL really holds: a picture beyond the texture limit keeps only
    // its top-left part, and the record says so.
    const int max_side = texture_max_side();
    // With a limit of 2048, a 3000 x 100 picture is recorded as 2048 x 100.
    const int w = std::min(image.width, max_side), h = std::min(image.height, max_side);
    SpriteEntry& e = g.sprites[sprite];
    const bool font = sprite >= FONT_SPRITE_BASE;
    uint32_t texture = 0, mip = 0;
    // Font bitmaps get neither a mipmapped copy nor normal map treatment.
    const bool ok = font ? texture_upload_image(image, 0, 0, w, h, texture, nullptr, false, true)
                         : texture_upload_image(image, 0, 0, w, h, texture, &mip, normal_map, false);
    // The names are stored before the result is checked, so that delete_sprite can release
    // whatever a failed upload did create.
    e.texture = texture;
    e.mip_texture = mip;
    sprite_entry_set_size(e, w, h, texture_side_for(w), texture_side_for(h));
    if (!ok) {
        g.delete_sprite(sprite);
        return false;
    }
    return true;
}

}  // namespace

// Queued quads are drawn while their texture still exists; only then are the names deleted. The
// collision mask goes too, since it describes the old picture. Deleting an empty slot is harmless:
// the mask and names are tested first.
void OpenGLRainbows::delete_sprite(int sprite) {
    if (!sprite_slot_valid(sprite) || !sprites) return;
    draw_batch_flush();
    alpha_mask_free(alpha_masks[sprite]);
    bound_sprite_reset();
    SpriteEntry& e = sprites[sprite];
    if (e.texture) {
        GLuint name = e.texture;
        glDeleteTextures(1, &name);
    }
    if (e.mip_texture) {
        GLuint name = e.mip_texture;
        glDeleteTextures(1, &name);
    }
    sprite_entry_reset_deleted(e);
}

bool OpenGLRainbows::set_sprite_image(int sprite, const ImageBuffer& image, bool normal_map) {
    const int screen = screen_bound_to(*this, sprite);
    if (!upload_into_sprite(*this, sprite, image, normal_map)) return false;
    rebind_screen(*this, screen, sprite);
    return true;
}

bool OpenGLRainbows::load_sprite(int sprite, const char* file, uint32_t colour_key, bool normal_map) {
    const int screen = screen_bound_to(*this, sprite);
    // Deleting before the name is looked at means that an empty name, a null one or an unreadable
    // file all leave the slot empty.
    delete_sprite(sprite);
    if (!file || !*file) return false;
    ImageBuffer image;
    if (!image_read_any(image, file, colour_key)) return false;
    if (!image.has_alpha) image_bleed_transparent_colours(image);
    if (!upload_into_sprite(*this, sprite, image, normal_map)) return false;
    rebind_screen(*this, screen, sprite);
    return true;
}

void OpenGLRainbows::delete_all_sprites() {
    // Stops at 65535, so the font bitmaps from 65504 on are deleted as well and only the unused
    // last entry is passed over.
    for (int s = 0; s < SPRITE_TABLE_SIZE - 1; ++s) delete_sprite(s);
    for (int slot = 0; slot < BACKGROUND_SLOT_COUNT; ++slot) delete_background(slot);
}

// The handle is not checked here and must be valid; an empty slot gives 0 x 0.
void OpenGLRainbows::get_sprite_size(int sprite, int& w, int& h) const {
    w = sprites[sprite].image_width;
    h = sprites[sprite].image_height;
}

// Searches downwards, so an empty table yields 65503 first. Nothing is reserved: until a picture
// is loaded into the slot, the next call returns the same handle.
int OpenGLRainbows::find_free_sprite() const {
    for (int s = SCREEN_SAVE_SPRITE; s >= 0; --s)
        if (sprites[s].image_width == 0) return s;
    return -1;
}

// A font is free when its cell width comes out as 0, which holds for an empty bitmap slot. The
// search also runs from the highest number down.
int OpenGLRainbows::find_free_font() const {
    for (int f = FONT_COUNT - 1; f >= 0; --f) {
        int cw = 0, ch = 0;
        get_font_cell_size(f, cw, ch);
        if (cw == 0) return f;
    }
    return -1;
}

int OpenGLRainbows::find_free_screen() const {
    // A screen is free if it was never given a size or has lost its sprite.
    for (int s = SCREEN_COUNT - 1; s >= 0; --s)
        if (screens[s].width == 0 || screens[s].sprite < 0) return s;
    return -1;
}

// A bitmap holds 16 glyphs per row, in 8 rows if it is at least as wide as high, else in 16. So
// 256 x 128 gives 16 x 16 cells and 128 x 256 gives 8 x 16. font_layout uses the same rule, and
// the two must agree.
void OpenGLRainbows::get_font_cell_size(int font, int& cw, int& ch) const {
    const SpriteEntry& e = sprites[FONT_SPRITE_BASE + font];
    cw = e.image_width / 16;
    ch = e.image_width >= e.image_height ? e.image_height / 8 : e.image_height / 16;
}

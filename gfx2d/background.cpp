// Background images: a picture cut into a grid of at most 8 x 8 textures of up to 512 pixels and
// drawn opaque from the window's top-left corner. Slot 0 is drawn behind every frame. Pictures
// larger than the grid keep their top-left 8 x 8 pieces so the record is never overrun.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/image_read.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/texture_upload.h"

namespace {

// Loads a picture into a background slot as a grid of textures, draws that grid and frees it. The
// slot's columns and rows say how much of the grid is in use, and drawing and deletion walk just
// that range. Loading, drawing and deletion each flush the pending draw batch before they touch
// the textures.
constexpr int BACKGROUND_PIECE_MAX = 512;
constexpr int BACKGROUND_GRID = 8;

}  // namespace

bool OpenGLRainbows::load_background(int slot, const char* file) {
    if (!background_slot_valid(slot) || !file || !*file) return false;
    ImageBuffer picture;
    if (!image_read_any(picture, file, NO_COLOUR_KEY)) return false;
    if (picture.width <= 0 || picture.height <= 0) return false;
    // With 512-pixel pieces a 1280 x 720 picture takes 3 columns and 2 rows.
    const int piece = std::min(texture_max_side(), BACKGROUND_PIECE_MAX);
    // The old background goes only after the new picture has been read and its size checked, so an
    // unreadable file leaves it in place. A failed upload further down leaves the slot empty.
    delete_background(slot);
    draw_batch_flush();
    BackgroundSlot& bg = backgrounds[slot];
    int rows = 0;
    for (int r = 0; r < BACKGROUND_GRID && r * piece < picture.height; ++r) {
        int columns = 0;
        for (int c = 0; c < BACKGROUND_GRID && c * piece < picture.width; ++c) {
            // The stride is the full grid height of 8 whatever the picture's size, so column 1,
            // row 0 is index 8. Drawing and deletion must use the same formula.
            const int i = c * BACKGROUND_GRID + r;
            uint32_t name = 0;
            if (!texture_upload_image(picture, c * piece, r * piece, piece, piece, name, nullptr, false, false)) {
                delete_background(slot);
                return false;
            }
            bg.texture[i] = name;
            bg.texture_width[i] = bg.texture_height[i] = int16_t(piece);
            bg.piece_width[i] = bg.piece_height[i] = int16_t(piece);
            ++columns;
            // Kept up to date after each piece, not at the end, so that delete_background can find
            // and free the pieces already uploaded when a later one fails.
            bg.columns = uint8_t(std::max<int>(bg.columns, columns));
            bg.rows = uint8_t(std::max(rows, r + 1));
        }
        rows = r + 1;
    }
    bound_sprite_reset();
    return true;
}

void OpenGLRainbows::draw_background(int slot, bool blended) {
    if (!background_slot_valid(slot)) return;
    const BackgroundSlot& bg = backgrounds[slot];
    if (bg.columns == 0) return;
    draw_batch_flush();
    // Opaque drawing needs blending off and full white, so that no earlier tint reaches the
    // picture. With blended set, blending and colour stay as the caller left them.
    if (!blended) {
        gl_cache_disable(GLC_BLEND);
        alpha = 1.0f;
        gl_colour_cache.set(1.0f, 1.0f, 1.0f, 1.0f);
    }
    gl_cache_disable(GLC_ALPHA_TEST);
    alpha_ref = 1.0f;
    for (int c = 0; c < bg.columns; ++c) {
        for (int r = 0; r < bg.rows; ++r) {
            const int i = c * BACKGROUND_GRID + r;
            if (!bg.texture[i]) continue;
            // Binding through the sprite code keeps unit 1 off and texturing on for unit 0.
            const uint32_t name = bg.texture[i];
            bind_sprite_texture(0, -1, false, &name);
            // Filters belong to the bound texture, so they are set after each bind.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            const float x = float(c * bg.texture_width[i]), y = float(r * bg.texture_height[i]);
            const float pw = bg.piece_width[i], ph = bg.piece_height[i];
            const float tw = bg.texture_width[i], th = bg.texture_height[i];
            // Texture v runs against y: the edge at y + ph takes v 0 and the edge at y takes ph /
            // th.
            const Quad quad{{{x, y + ph, 0.0f, 0.0f},
                             {x + pw, y + ph, pw / tw, 0.0f},
                             {x + pw, y, pw / tw, ph / th},
                             {x, y, 0.0f, ph / th}}};
            draw_quad_fan(quad);
        }
    }
    bind_sprite_texture(-1, -1, false, nullptr);
    if (blended) return;
    gl_cache_disable(GLC_BLEND);
    alpha = 1.0f;
    gl_colour_cache.set(1.0f, 1.0f, 1.0f, 1.0f);
}

void OpenGLRainbows::delete_background(int slot) {
    if (!background_slot_valid(slot)) return;
    BackgroundSlot& bg = backgrounds[slot];
    // Quads still waiting in the batch may use these textures, so they are drawn before the names
    // are deleted.
    draw_batch_flush();
    for (int c = 0; c < bg.columns; ++c) {
        for (int r = 0; r < bg.rows; ++r) {
            GLuint name = bg.texture[c * BACKGROUND_GRID + r];
            if (name) glDeleteTextures(1, &name);
        }
    }
    // Zeroing the record also clears columns and rows, so a repeated delete frees nothing twice
    // and draw_background returns early.
    std::memset(&bg, 0, sizeof bg);
    bound_sprite_reset();
}

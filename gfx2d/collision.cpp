// Pixel-exact collision over collision masks: each sprite's texture alpha, read back from GL once
// and cached. Every sample is bounds-checked against the mask's own size, so frames beyond a
// sheet, negative frames or odd records read as transparent instead of past the mask.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"

namespace {

// Whether screen pixel (x, y) is solid for a sprite whose picture's top-left is at (xs, ys).
bool solid_at(const AlphaMask* mask, const SpriteEntry& e, int xs, int ys, int x, int y) {
    const int64_t row = int64_t(e.image_height) + ys - y - 1;
    const int64_t col = int64_t(x) - xs;
    if (row < 0 || col < 0 || row >= mask->height || col >= mask->width) return false;
    return mask->alpha[row * mask->width + col] != 0;
}

struct FrameOrigin {
    int x, y, w, h;
};

// Finds a frame's top-left corner and size inside its sheet, counting left to right and then down.
// A sheet 128 wide with frames 32 wide has 4 columns, so frame 6 starts at x = 64, one frame
// height down. A frame width of 0 makes the whole picture the only frame.
FrameOrigin frame_origin(const SpriteEntry& e, int frame) {
    if (e.frame_width == 0) return {0, 0, e.image_width, e.image_height};
    int columns = e.image_width / e.frame_width;
    // A frame wider than its sheet would give 0 columns and a division by zero below; the frames
    // then count as a single column.
    if (columns == 0) columns = 1;
    return {(frame % columns) * e.frame_width, (frame / columns) * e.frame_height, e.frame_width,
            e.frame_height};
}

}  // namespace

// Needed whenever a slot gets a new texture: cache_alpha_mask returns early while a mask exists,
// so an old one would go on answering for the new picture.
void OpenGLRainbows::free_alpha_mask(int sprite) {
    if (sprite_slot_valid(sprite)) alpha_mask_free(alpha_masks[sprite]);
}

void OpenGLRainbows::cache_alpha_mask(int sprite) {
    if (!sprite_slot_valid(sprite) || alpha_masks[sprite] || !sprites[sprite].texture) return;
    draw_batch_flush();
    glBindTexture(GL_TEXTURE_2D, sprites[sprite].texture);
    bound_sprite_reset();
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w < 0 || h < 0) w = h = 0;
    // The 64-byte minimum keeps calloc from being asked for 0 bytes, which may return null. An
    // empty texture thus still gets a 0 by 0 mask, on which solid_at finds nothing solid.
    const size_t bytes = std::max<size_t>(size_t(w) * size_t(h), 64);
    auto* alpha = static_cast<uint8_t*>(std::calloc(bytes, 1));
    // The slot stays without a mask, so this test reports no collision and the next one tries to
    // build it again.
    if (!alpha) return;
    if (w > 0 && h > 0) {
        // GL pads each row to 4 bytes by default: a mask 10 wide would be written 12 bytes per
        // row, past the buffer's end and out of step with solid_at's indexing. The default is put
        // back afterwards.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    alpha_masks[sprite] = new AlphaMask{w, h, alpha};
}

// The rectangle is in screen pixels, with right and bottom excluded. (xa, ya) and (xb, yb) are
// where each whole picture's top-left would lie, even when just one frame of it is meant.
bool OpenGLRainbows::alpha_masks_overlap(int a, int xa, int ya, int b, int xb, int yb, int left,
                                         int top, int right, int bottom) {
    // Rectangles that only touch never collide.
    if (left >= right || top >= bottom) return false;
    if (!sprite_slot_valid(a) || !sprite_slot_valid(b)) return false;
    cache_alpha_mask(a);
    cache_alpha_mask(b);
    const AlphaMask* ma = alpha_masks[a];
    const AlphaMask* mb = alpha_masks[b];
    if (!ma || !mb) return false;
    const SpriteEntry& ea = sprites[a];
    const SpriteEntry& eb = sprites[b];
    auto both = [&](int x, int y) {
        return solid_at(ma, ea, xa, ya, x, y) && solid_at(mb, eb, xb, yb, x, y);
    };
    // Large overlaps are usually found at the centre or on the first coarse pass.
    if (both((right - left) / 2 + left, (bottom - top) / 2 + top)) return true;
    // The four passes visit each pixel once, a quarter of them at a time. In a 3 by 3 overlap they
    // test 4, 2, 2 and 1 pixels, 9 in all, so a miss costs the full area.
    static constexpr int PASSES[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& pass : PASSES) {
        for (int y = top + pass[1]; y < bottom; y += 2)
            for (int x = left + pass[0]; x < right; x += 2)
                if (both(x, y)) return true;
    }
    return false;
}

bool OpenGLRainbows::sprite_collision(int a, int b, int xa, int ya, int xb, int yb) {
    if (!sprite_slot_valid(a) || !sprite_slot_valid(b)) return false;
    const SpriteEntry& ea = sprites[a];
    const SpriteEntry& eb = sprites[b];
    const int left = std::max(xa, xb), right = std::min(xa + ea.image_width, xb + eb.image_width);
    if (left > right) return false;
    const int top = std::max(ya, yb), bottom = std::min(ya + ea.image_height, yb + eb.image_height);
    if (top > bottom) return false;
    return alpha_masks_overlap(a, xa, ya, b, xb, yb, left, top, right, bottom);
}

bool OpenGLRainbows::anim_collision(int a, int frame_a, int xa, int ya, int b, int frame_b, int xb,
                                    int yb) {
    if (!sprite_slot_valid(a) || !sprite_slot_valid(b)) return false;
    const FrameOrigin fa = frame_origin(sprites[a], frame_a);
    const FrameOrigin fb = frame_origin(sprites[b], frame_b);
    const int left = std::max(xa, xb), right = std::min(xa + fa.w, xb + fb.w);
    if (left > right) return false;
    const int top = std::max(ya, yb), bottom = std::min(ya + fa.h, yb + fb.h);
    if (top > bottom) return false;
    // Moving the origin back by the frame's place in the sheet makes solid_at read that frame. For
    // a frame at sheet x = 64 drawn at 100 the origin is 36, so screen column 100 reads mask
    // column 64.
    return alpha_masks_overlap(a, xa - fa.x, ya - fa.y, b, xb - fb.x, yb - fb.y, left, top, right,
                               bottom);
}

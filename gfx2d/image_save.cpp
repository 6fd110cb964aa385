// Saving sprites and the window as image files. A sprite's pixels are read straight from its
// texture (level 0), which works with or without framebuffer objects, then cropped to the picture
// and turned top row first.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx2d/graphics.h"
#include "gfx2d/image_write.h"
#include "gfx2d/sprite_draw.h"

bool OpenGLRainbows::read_sprite_pixels(int sprite, ImageBuffer& out) {
    if (!sprite_slot_valid(sprite)) return false;
    const SpriteEntry& e = sprites[sprite];
    const int w = e.image_width, h = e.image_height;
    if (w <= 0 || h <= 0) return false;
    if (!image_resize(out, w, h)) return false;
    if (current_screen >= 0) end_screen();
    draw_batch_flush();
    if (!e.texture) return true;

    glBindTexture(GL_TEXTURE_2D, e.texture);
    bound_sprite_reset();
    GLint tw = 0, th = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    if (tw <= 0 || th <= 0) return true;
    uint8_t* texels = static_cast<uint8_t*>(std::malloc(size_t(tw) * size_t(th) * 4));
    if (!texels) return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Texture row 0 holds the picture's bottom row.
    const int cw = std::min(w, int(tw));
    for (int y = 0; y < h; ++y) {
        const int row = h - 1 - y;
        if (row < th) std::memcpy(out.pixel(0, y), texels + size_t(row) * size_t(tw) * 4, size_t(cw) * 4);
    }
    std::free(texels);
    return true;
}

bool OpenGLRainbows::save_sprite(int sprite, const char* file) {
    ImageBuffer image;
    if (!read_sprite_pixels(sprite, image)) return false;
    return image_write_file(file, image);
}

bool OpenGLRainbows::save_screen(const char* file) {
    const int sprite = find_free_sprite();
    if (sprite < 0) return false;
    bool ok = false;
    if (grab_sprite(sprite, 0, 0, width, height)) {
        ImageBuffer image;
        ok = read_sprite_pixels(sprite, image) && image_write_file(file, image);
    }
    delete_sprite(sprite);
    return ok;
}

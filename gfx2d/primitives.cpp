// 2D primitives: pixels, lines and filled rectangles in one colour, reading a pixel back,
// grabbing a rectangle of the frame into a sprite and copying the frame into a background.
// Colours go through the one shared colour cache, and every primitive leaves the colour at
// opaque-white-times-alpha so the sprites drawn next are not tinted.
#include "gfx2d/primitives.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/screens.h"
#include "gfx2d/sprite_draw.h"

namespace {

constexpr float BYTE_TO_FLOAT = 0.003921569f;
int alpha_bits = -1;  // frame buffer alpha bits, asked once

// The read-back buffers of grabs and background copies; they only grow.
std::vector<uint8_t> grab_read_buffer;
std::vector<uint8_t> grab_texture_buffer;

void set_colour(const OpenGLRainbows& g, uint32_t colour) {
    draw_batch_flush();
    const float a = colour == g.sprite_colour_key ? 0.0f : g.alpha;
    gl_colour_cache.set(float(colour & 0xff) * BYTE_TO_FLOAT,
                        float((colour >> 8) & 0xff) * BYTE_TO_FLOAT,
                        float((colour >> 16) & 0xff) * BYTE_TO_FLOAT, a);
}

void reset_colour(const OpenGLRainbows& g) { gl_colour_cache.set(1.0f, 1.0f, 1.0f, g.alpha); }

void push_pixel_centre_shift() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glTranslatef(0.375f, 0.375f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
}

void pop_pixel_centre_shift() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

GLenum pixel_format(const OpenGLRainbows& g) { return g.bgra_supported ? GL_BGRA : GL_RGBA; }

int frame_alpha_bits() {
    if (alpha_bits < 0) {
        GLint bits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &bits);
        alpha_bits = bits;
    }
    return alpha_bits;
}

int power_of_two_from_eight(int size) {
    int t = 8;
    do t *= 2;
    while (t < size);
    return t;
}

}  // namespace

void grab_alpha_bits_override(int bits) { alpha_bits = bits; }

DrawTarget draw_target(const OpenGLRainbows& g) {
    DrawTarget t{g.width, g.height, false};
    if (screen_slot_valid(g.current_screen) && !screen_is_emulated()) {
        const int s = g.screens[g.current_screen].sprite;
        if (sprite_slot_valid(s) && g.sprites) {
            t.width = g.sprites[s].image_width;
            t.height = g.sprites[s].image_height;
            t.screen = true;
        }
    }
    return t;
}

void game_to_target_pixel(const OpenGLRainbows& g, int x, int y, int& px, int& py) {
    // Screens are drawn upright whatever the orientation; the window is turned.
    if (draw_target(g).screen) {
        px = x;
        py = y;
        return;
    }
    g.orient_point(x, y, px, py);
}

void OpenGLRainbows::set_pixel(int x, int y, uint32_t colour) {
    set_colour(*this, colour);
    bind_sprite_texture(-1, -1, false, nullptr);
    push_pixel_centre_shift();
    glBegin(GL_POINTS);
    glVertex2i(x, y);
    glEnd();
    pop_pixel_centre_shift();
    reset_colour(*this);
}

void OpenGLRainbows::draw_line(int x1, int y1, int x2, int y2, uint32_t colour) {
    set_colour(*this, colour);
    bind_sprite_texture(-1, -1, false, nullptr);
    push_pixel_centre_shift();
    glBegin(GL_LINES);
    glVertex2i(x1, y1);
    glVertex2i(x2, y2);
    glEnd();
    // GL leaves a line's last pixel out; the runtime's lines include it.
    glBegin(GL_POINTS);
    glVertex2i(x2, y2);
    glEnd();
    pop_pixel_centre_shift();
    reset_colour(*this);
}

void OpenGLRainbows::fill_rect(int x, int y, int w, int h, uint32_t colour) {
    if (w < 0) {
        x = x + w + 1;
        w = -w;
    }
    if (h < 0) {
        y = y + h + 1;
        h = -h;
    }
    set_colour(*this, colour);
    bind_sprite_texture(-1, -1, false, nullptr);
    const float l = float(x), t = float(y), r = float(x + w), b = float(y + h);
    const Quad quad{{{l, b, 0, 0}, {r, b, 0, 0}, {r, t, 0, 0}, {l, t, 0, 0}}};
    draw_quad_fan(quad);
    reset_colour(*this);
}

uint32_t OpenGLRainbows::get_pixel(int x, int y) {
    draw_batch_flush();
    const DrawTarget target = draw_target(*this);
    int px, py;
    game_to_target_pixel(*this, x, y, px, py);
    glReadBuffer(target.screen ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
    uint8_t p[4] = {0, 0, 0, 0xff};
    if (px < 0 || py < 0 || px >= target.width || py >= target.height) return 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(px, target.height - py - 1, 1, 1, pixel_format(*this), GL_UNSIGNED_BYTE, p);
    uint8_t r = p[0], gr = p[1], b = p[2];
    if (bgra_supported) std::swap(r, b);
    return uint32_t(r) | uint32_t(gr) << 8 | uint32_t(b) << 16;
}

bool OpenGLRainbows::grab_sprite(int s, int x, int y, int w, int h) {
    if (!sprite_slot_valid(s)) return true;
    draw_batch_flush();
    SpriteEntry& e = sprites[s];
    e.frame_width = 0;
    e.frame_height = 0;
    alpha_mask_free(alpha_masks[s]);
    if (w <= 0 || h <= 0) {
        delete_sprite(s);
        return true;
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    max_size = std::min<GLint>(max_size, 16384);  // the record's sizes are 16-bit
    w = std::min(w, int(max_size));
    h = std::min(h, int(max_size));
    const int tw = power_of_two_from_eight(w), th = power_of_two_from_eight(h);
    const GLenum format = pixel_format(*this);
    bound_sprite_reset();
    if (e.texture_width != tw || e.texture_height != th || e.texture == 0) {
        if (e.texture) glDeleteTextures(1, &e.texture);
        if (e.mip_texture) glDeleteTextures(1, &e.mip_texture);
        e.texture = 0;
        e.mip_texture = 0;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glGenTextures(1, &e.texture);
        glBindTexture(GL_TEXTURE_2D, e.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, format, GL_UNSIGNED_BYTE, nullptr);
    } else {
        glBindTexture(GL_TEXTURE_2D, e.texture);
    }
    sprite_entry_set_size(e, w, h, tw, th);

    const DrawTarget target = draw_target(*this);
    const bool upright = target.screen || orientation < 1 || orientation > 3;
    const bool inside =
        x >= 0 && y >= 0 && x + w <= target.width && y + h <= target.height;
    if (frame_alpha_bits() > 0 && upright && inside) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, target.height - y - h, w, h);
        return true;
    }

    // Read the rectangle's pixels in the target's orientation, one game pixel at a time into
    // a bottom-row-first texture image; what lies outside the frame buffer stays transparent.
    int x0, y0, x1, y1;
    game_to_target_pixel(*this, x, y, x0, y0);
    game_to_target_pixel(*this, x + w - 1, y + h - 1, x1, y1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int rx0 = std::max(x0, 0), ry0 = std::max(y0, 0);
    const int rx1 = std::min(x1, target.width - 1), ry1 = std::min(y1, target.height - 1);
    grab_texture_buffer.assign(size_t(tw) * size_t(th) * 4, 0);
    if (rx0 <= rx1 && ry0 <= ry1) {
        const int rw = rx1 - rx0 + 1, rh = ry1 - ry0 + 1;
        grab_read_buffer.resize(size_t(rw) * size_t(rh) * 4);
        glReadBuffer(target.screen ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(rx0, target.height - 1 - ry1, rw, rh, GL_RGBA, GL_UNSIGNED_BYTE,
                     grab_read_buffer.data());
        // Without frame alpha the read-back is opaque everywhere, so the key colour is found
        // again as the frame buffer stores it (a coarser frame buffer rounds it): put into the
        // frame, read, put back, and only once the rectangle is read, so it never holds the probe.
        const bool clear_key = frame_alpha_bits() <= 0 && sprite_colour_key <= 0xFFFFFFu;
        const uint32_t key = clear_key ? pixel_readback_test() : 0;
        const uint8_t kr = uint8_t(key >> 24), kg = uint8_t(key >> 16), kb = uint8_t(key >> 8);
        for (int gy = 0; gy < h; ++gy) {
            for (int gx = 0; gx < w; ++gx) {
                int px, py;
                game_to_target_pixel(*this, x + gx, y + gy, px, py);
                if (px < rx0 || px > rx1 || py < ry0 || py > ry1) continue;
                const uint8_t* src = &grab_read_buffer[(size_t(ry1 - py) * rw + (px - rx0)) * 4];
                uint8_t* dst = &grab_texture_buffer[(size_t(h - 1 - gy) * tw + gx) * 4];
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = frame_alpha_bits() > 0 ? src[3] : 0xff;
                if (clear_key && src[0] == kr && src[1] == kg && src[2] == kb) dst[3] = 0;
            }
        }
    }
    glBindTexture(GL_TEXTURE_2D, e.texture);
    bound_sprite_reset();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 grab_texture_buffer.data());
    return true;
}

void OpenGLRainbows::copy_screen_to_background(int slot) {
    if (!background_slot_valid(slot)) return;
    draw_batch_flush();
    BackgroundSlot& bg = backgrounds[slot];
    const int W = width, H = height;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    int s = 128;
    while (s < std::max(W, H) && s < max_size) s *= 2;
    const int columns = W > 0 ? std::min((W + s - 1) / s, 8) : 0;
    const int rows = H > 0 ? std::min((H + s - 1) / s, 8) : 0;
    // Textures of the old grid that the new one will not reuse would leak otherwise.
    for (int c = 0; c < 8; ++c) {
        for (int r = 0; r < 8; ++r) {
            const int i = c * 8 + r;
            const bool reused = c < columns && r < rows && bg.texture_width[i] == s &&
                                bg.texture_height[i] == s;
            if (!reused && bg.texture[i]) {
                glDeleteTextures(1, &bg.texture[i]);
                bg.texture[i] = 0;
                bg.texture_width[i] = bg.texture_height[i] = 0;
            }
        }
    }
    bound_sprite_reset();
    for (int r = 0; r < rows; ++r) {
        const int y = r * s;
        for (int c = 0; c < columns; ++c) {
            const int x = c * s;
            const int i = c * 8 + r;
            if (!bg.texture[i]) {
                glGenTextures(1, &bg.texture[i]);
                glBindTexture(GL_TEXTURE_2D, bg.texture[i]);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
                glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s, s, 0, pixel_format(*this),
                             GL_UNSIGNED_BYTE, nullptr);
            } else {
                glBindTexture(GL_TEXTURE_2D, bg.texture[i]);
            }
            const int pw = std::min(s, W - x), ph = std::min(s, H - y);
            // Each piece copies its own rectangle of the frame buffer, bottom row first.
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, H - y - ph, pw, ph);
            bg.texture_width[i] = int16_t(s);
            bg.texture_height[i] = int16_t(s);
            bg.piece_width[i] = int16_t(pw);
            bg.piece_height[i] = int16_t(ph);
        }
    }
    bg.columns = uint8_t(columns);
    bg.rows = uint8_t(rows);
}

uint32_t OpenGLRainbows::pixel_readback_test() {
    if (sprite_colour_key == 0) return 0;
    draw_batch_flush();
    const DrawTarget target = draw_target(*this);
    int px, py;
    game_to_target_pixel(*this, 4, 4, px, py);
    if (px < 0 || py < 0 || px >= target.width || py >= target.height) return 0;
    const GLint gl_y = target.height - 1 - py;
    // The key goes into the pixel by a clear cut to it: a clear passes by the matrices, textures,
    // blending, depth and stencil tests a scene may have left set (drawn under a scene's matrices
    // the probe would land elsewhere and stay), and the saved bytes cleared back are exact.
    uint8_t saved[4] = {0, 0, 0, 0xff}, probe[4] = {0, 0, 0, 0xff};
    glReadBuffer(target.screen ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(px, gl_y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, saved);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    GLfloat clear_colour[4];
    GLboolean mask[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glEnable(GL_SCISSOR_TEST);
    glScissor(px, gl_y, 1, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const uint32_t key = sprite_colour_key;
    glClearColor(float(key & 0xff) * BYTE_TO_FLOAT, float((key >> 8) & 0xff) * BYTE_TO_FLOAT,
                 float((key >> 16) & 0xff) * BYTE_TO_FLOAT, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(px, gl_y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    glClearColor(saved[0] * BYTE_TO_FLOAT, saved[1] * BYTE_TO_FLOAT, saved[2] * BYTE_TO_FLOAT,
                 saved[3] * BYTE_TO_FLOAT);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    return uint32_t(probe[0]) << 24 | uint32_t(probe[1]) << 16 | uint32_t(probe[2]) << 8;
}

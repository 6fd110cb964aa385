// Text printing with the bitmap fonts: a line of text becomes one triangle strip of glyph
// quads in the graphics object's reused text_vertices, so a whole line is a single draw call.
// Also the text width and text placed at a point of the 3D scene.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/scene_link.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/text_print.h"

namespace {

}  // namespace

// The shape of the bitmap decides the character set. 256 x 128 means 128 glyphs in 8 rows with 16
// x 16 cells; 128 x 256 means 256 glyphs in 16 rows with 8 x 16 cells. A square bitmap counts as 8
// rows, so its cells are twice as high as wide.
FontLayout font_layout(const SpriteEntry& bitmap) {
    FontLayout l;
    const int w = bitmap.image_width, h = bitmap.image_height;
    const bool eight_rows = w >= h;
    l.glyphs = eight_rows ? 128 : 256;
    l.last_row = eight_rows ? 7 : 15;
    l.cell_w = w >> 4;
    l.cell_h = eight_rows ? (h >> 3) : (h >> 4);
    // A sixteenth of u_max, not of the whole texture, because the bitmap may fill only part of it.
    l.du = bitmap.u_max * 0.0625f;
    l.dv = eight_rows ? bitmap.v_max * 0.125f : bitmap.v_max * 0.0625f;
    return l;
}

namespace {
// Where glyph g lies in the font texture and how far it moves the pen: its measured
// cell in proportional spacing (width times scale), else its cell of the grid.
struct GlyphQuad {
    float u_left, u_right, v_bottom, v_top, advance;
};
// g must be below l.glyphs, or the row would fall outside the bitmap.
GlyphQuad glyph_quad(const FontLayout& l, const FontSlot& slot, int g, bool proportional, float scale,
                     float fixed_advance) {
    GlyphQuad q;
    // Rows count from the top of the picture but v from the bottom, hence the subtraction. 'A' is
    // 65, row 4 and column 1; with 8 rows its v runs from 3 to 4 times dv.
    q.v_bottom = float(l.last_row - (g >> 4)) * l.dv;
    q.v_top = q.v_bottom + l.dv;
    if (proportional) {
        q.u_left = slot.glyphs[g].u_left;
        q.u_right = slot.glyphs[g].u_right;
        q.advance = float(slot.glyphs[g].width) * scale;
    } else {
        q.u_left = float(g & 15) * l.du;
        q.u_right = q.u_left + l.du;
        q.advance = fixed_advance;
    }
    return q;
}

// The camera of the 3D scene as last set; false when there is no scene.
bool text_scene_matrices(const OpenGLRainbows& g, const float*& view, const float*& projection) {
    // Without a scene the two pointers are left as they were, so the caller must test the result
    // before using them.
    if (!g.scene3d) return false;
    view = g.scene3d->view();
    projection = g.scene3d->projection();
    return true;
}
}  // namespace

// Writes four vertices per glyph into one strip. Each glyph starts on the edge where the one
// before ended, so the triangles joining them have no area and nothing shows between the letters.
void OpenGLRainbows::print_text(int font, const char* text, float x, float y, float z,
                                bool proportional, bool scaled) {
    if (!font_slot_valid(font) || !text) return;
    const size_t n = std::strlen(text);
    if (n == 0) return;
    // Space for the whole line is secured up front, since the loop writes through a bare pointer
    // without checking. If it cannot be had, the line is not drawn.
    growlist_reserve(&text_vertices, int(4 * n));
    if (text_vertices.capacity < int(4 * n)) {
        text_vertices.count = 0;
        return;
    }
    bind_sprite_texture(FONT_SPRITE_BASE + font, -1, false, nullptr);
    const FontLayout l = font_layout(sprites[FONT_SPRITE_BASE + font]);
    float cw = float(l.cell_w), ch = float(l.cell_h), k = 1.0f;
    if (scaled) {
        k = font_scale[font];
        cw *= k;
        ch *= k;
    }
    // Only the start is rounded up to a whole pixel, 10.2 becoming 11; the advances are added
    // unrounded, so scaled glyphs may fall between pixels.
    float px = std::ceil(x);
    const float y0 = std::ceil(y);
    const FontSlot& slot = fonts[font];
    TextVertex* out = text_vertices.data;
    int written = 0;
    for (size_t i = 0; i < n; ++i) {
        // The cast keeps codes above 127 from becoming negative indexes. The remainder folds them
        // into the font: 200 becomes 72 in a font of 128 glyphs.
        const int g = int(static_cast<unsigned char>(text[i])) % l.glyphs;
        // Code 128 folds to 0 in such a font and ends the line early, which is why the glyphs
        // written are counted apart from n.
        if (g == 0) break;
        const GlyphQuad q = glyph_quad(l, slot, g, proportional, k, cw);
        out[0] = {px, y0 + ch, z, q.u_left, q.v_bottom};
        out[1] = {px, y0, z, q.u_left, q.v_top};
        out[2] = {px + q.advance, y0 + ch, z, q.u_right, q.v_bottom};
        out[3] = {px + q.advance, y0, z, q.u_right, q.v_top};
        out += 4;
        ++written;
        px += q.advance;
    }
    text_vertices.count = written * 4;
    draw_vertex_array(*this, GL_TRIANGLE_STRIP);
}

int OpenGLRainbows::text_width(int font, const char* text, bool proportional) {
    if (!font_slot_valid(font) || !text) return 0;
    double sum;
    if (proportional) {
        uint32_t total = 0;
        for (const char* p = text; *p; ++p)
            total += fonts[font].glyphs[static_cast<unsigned char>(*p)].width;
        sum = double(total);
    } else {
        const uint32_t cell = uint32_t(sprites[FONT_SPRITE_BASE + font].image_width >> 4);
        sum = double(uint32_t(std::strlen(text)) * cell);
    }
    // The sum is in bitmap pixels; the font's scale is applied once at the end and the fraction
    // cut off. Five characters in fixed 16 pixel cells at scale 1.5 give 120.
    return int(float(sum) * font_scale[font]);
}

// Size 0 projects the point to the window and prints there in screen pixels, so the text keeps its
// size at any distance. Any other size builds glyphs in the scene itself, facing the camera and
// shrinking with distance under a perspective projection.
void OpenGLRainbows::print_text_overlay(int font, const char* text, float x, float y, float z,
                                        float size, bool proportional) {
    if (!font_slot_valid(font) || !text) return;
    draw_batch_flush();
    // The state is read from GL and switched back on at the end only if it was on. A return added
    // in between would leave culling or lighting off.
    const bool cull_was_on = glIsEnabled(GL_CULL_FACE);
    if (cull_was_on) gl_cache_disable(GLC_CULL_FACE);
    const bool lighting_was_on = glIsEnabled(GL_LIGHTING);
    if (lighting_was_on) gl_cache_disable(GLC_LIGHTING);

    const float* view = nullptr;
    const float* projection = nullptr;
    const size_t n = std::strlen(text);
    const SpriteEntry& bitmap = sprites[FONT_SPRITE_BASE + font];
    const FontLayout l = font_layout(bitmap);
    if (n > 0 && text_scene_matrices(*this, view, projection)) {
        const float* V = view;
        if (size == 0.0f) {
            float eye[4], clip[4];
            const float p[4] = {x, y, z, 1.0f};
            // Matrices are stored by column, so element (r, c) is at index c * 4 + r. The point
            // goes through the view first and then the projection.
            for (int r = 0; r < 4; ++r)
                eye[r] = V[r] * p[0] + V[4 + r] * p[1] + V[8 + r] * p[2] + V[12 + r] * p[3];
            const float* P = projection;
            for (int r = 0; r < 4; ++r)
                clip[r] = P[r] * eye[0] + P[4 + r] * eye[1] + P[8 + r] * eye[2] + P[12 + r] * eye[3];
            // Guards the division below; with a w of 0 nothing is printed.
            if (clip[3] != 0.0f) {
                const float nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
                const float vx = float(viewport[0]), vy = float(viewport[1]);
                const float vw = float(viewport[2]), vh = float(viewport[3]);
                // Maps -1..1 onto the viewport. sy is also turned over, because the projection set
                // below has y = 0 at the top: with an 800 x 600 viewport at the origin, (0, 0.5)
                // becomes (400, 150).
                const float sx = vx + vw * (nx + 1.0f) * 0.5f;
                const float sy = vh - (vy + vh * (ny + 1.0f) * 0.5f);
                glMatrixMode(GL_PROJECTION);
                glPushMatrix();
                glLoadIdentity();
                glOrtho(0.0, vw, vh, 0.0, -1.0, 1.0);
                glMatrixMode(GL_MODELVIEW);
                glPushMatrix();
                glLoadIdentity();
                // The text is centred by cell widths even when proportional, and the font's own
                // scale is not applied. Passing -nz cancels the sign change that glOrtho makes
                // with -1 and 1, so the text gets the depth of the scene point.
                print_text(font, text, sx - float(n) * float(l.cell_w) * 0.5f - vx,
                           vy + sy - float(bitmap.image_height >> 3), -nz, proportional, false);
                glMatrixMode(GL_PROJECTION);
                glPopMatrix();
                glMatrixMode(GL_MODELVIEW);
                glPopMatrix();
            }
        } else {
            // The first two rows of the view matrix are the camera's right and up directions in
            // scene coordinates.
            const float R[3] = {V[0], V[4], V[8]};
            const float U[3] = {V[1], V[5], V[9]};
            bind_sprite_texture(FONT_SPRITE_BASE + font, -1, false, nullptr);
            // Cell width times size serves as both the fixed advance and the height of every
            // glyph, so fixed cells are drawn square whatever the bitmap's cell height.
            const float g = float(l.cell_w) * size;
            growlist_reserve(&text_vertices, int(4 * n));
            if (text_vertices.capacity >= int(4 * n)) {
                const FontSlot& slot = fonts[font];
                float total = 0.0f;
                for (size_t i = 0; i < n; ++i)
                    total += float(slot.glyphs[int(static_cast<unsigned char>(text[i])) % l.glyphs].width);
                // Half the length of the line, so it is centred on the point: four fixed
                // characters with g = 1.6 start 3.2 to the left.
                const float start = proportional ? total * 0.5f * size : float(n) * 0.5f * g;
                float q[3] = {x - R[0] * start, y - R[1] * start, z - R[2] * start};
                TextVertex* out = text_vertices.data;
                for (size_t i = 0; i < n; ++i) {
                    const int gl = int(static_cast<unsigned char>(text[i])) % l.glyphs;
                    const GlyphQuad quad = glyph_quad(l, slot, gl, proportional, size, g);
                    const float adv = quad.advance;
                    float bl[3], tl[3], br[3], tr[3];
                    for (int c = 0; c < 3; ++c) {
                        bl[c] = q[c];
                        tl[c] = q[c] + U[c] * g;
                        br[c] = q[c] + R[c] * adv;
                        tr[c] = br[c] + U[c] * g;
                    }
                    // Top before bottom here, left before right; as in print_text, the next glyph
                    // begins on this one's right edge, so one strip holds the line.
                    out[0] = {tl[0], tl[1], tl[2], quad.u_left, quad.v_top};
                    out[1] = {bl[0], bl[1], bl[2], quad.u_left, quad.v_bottom};
                    out[2] = {tr[0], tr[1], tr[2], quad.u_right, quad.v_top};
                    out[3] = {br[0], br[1], br[2], quad.u_right, quad.v_bottom};
                    out += 4;
                    // The pen moves along the camera's right direction, not the scene's x axis.
                    for (int c = 0; c < 3; ++c) q[c] += R[c] * adv;
                }
                text_vertices.count = int(4 * n);
                draw_vertex_array(*this, GL_TRIANGLE_STRIP);
            } else {
                text_vertices.count = 0;
            }
        }
    }
    // Through the cache, so that it keeps telling the truth about GL afterwards.
    if (cull_was_on) gl_cache_enable(GLC_CULL_FACE);
    if (lighting_was_on) gl_cache_enable(GLC_LIGHTING);
}

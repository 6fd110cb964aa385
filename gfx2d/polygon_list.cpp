// Polygon lists: the program's free-form 2D geometry, kept in one list for the whole process
// and drawn with a single client-array call. The colour array and smooth shading are switched
// on only when a vertex carries a colour or the alpha is below 1.
#include "gfx2d/polygon_list.h"

#include <GL/gl.h>

#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"

PolyList poly_list;

namespace {

// Room for one more vertex index; false (the vertex is dropped) when the list cannot grow.
bool make_room(int count) {
    GrowList<PolyVertex>& v = poly_list.vertices;
    if (v.capacity <= count) growlist_reserve(&v, count);
    return v.data != nullptr && v.capacity > count;
}

}  // namespace

void OpenGLRainbows::poly_start(int sprite, int mode) {
    bind_sprite_texture(sprite, -1, false, nullptr);
    poly_list.vertices.count = 0;
    make_room(0);
    poly_list.coloured = 0;
    poly_list.mode = mode;
    if (sprite_slot_valid(sprite) && sprites &&
        sprites[sprite].texture_width > 0 && sprites[sprite].texture_height > 0) {
        poly_list.u_scale = 1.0f / float(sprites[sprite].texture_width);
        poly_list.v_scale = 1.0f / float(sprites[sprite].texture_height);
    }
    poly_list.duplicate_next = 0;
}

void OpenGLRainbows::poly_add_vertex(float x, float y, float u, float v, uint32_t colour) {
    GrowList<PolyVertex>& list = poly_list.vertices;
    const int index = list.count;
    const int needed = index + (poly_list.duplicate_next ? 2 : 1);
    if (!make_room(needed - 1)) return;
    PolyVertex& p = list.data[index];
    p.x = x;
    p.y = y;
    const int s = poly_list.sprite;
    if (sprite_slot_valid(s) && sprites) {
        p.u = u * poly_list.u_scale;
        p.v = (float(sprites[s].image_height) - v) * poly_list.v_scale;
    }
    if (colour == 0xffffffu) {
        p.r = p.g = p.b = 255;
    } else {
        p.r = uint8_t(colour & 0xff);
        p.g = uint8_t((colour >> 8) & 0xff);
        p.b = uint8_t((colour >> 16) & 0xff);
        poly_list.coloured = 1;
    }
    if (colour == sprite_colour_key)
        p.a = 0;
    else if (alpha == 1.0f)
        p.a = 255;
    else
        p.a = uint8_t(alpha * 255.0f);
    list.count = needed;
    if (poly_list.duplicate_next) {
        list.data[index + 1] = p;
        poly_list.duplicate_next = 0;
    }
}

void poly_new_strip() {
    GrowList<PolyVertex>& list = poly_list.vertices;
    if (list.count <= 0 || poly_list.duplicate_next) return;
    if (!make_room(list.count)) return;
    poly_list.duplicate_next = 1;
    list.data[list.count] = list.data[list.count - 1];
    ++list.count;
}

void OpenGLRainbows::poly_end() {
    draw_batch_flush();
    GrowList<PolyVertex>& list = poly_list.vertices;
    if (!list.data) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(PolyVertex), &list.data[0].x);
    const bool textured = poly_list.sprite >= 0;
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(PolyVertex), &list.data[0].u);
    }
    if (poly_list.coloured || alpha != 1.0f) {
        poly_list.coloured = 1;
        gl_cache_enable(GLC_DITHER);
        glShadeModel(GL_SMOOTH);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PolyVertex), &list.data[0].r);
    }
    const GLint filter = smoothing == 1 ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    static const GLenum modes[3] = {GL_TRIANGLE_FAN, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    if (poly_list.mode >= 0 && poly_list.mode <= 2)
        glDrawArrays(modes[poly_list.mode], 0, list.count);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (poly_list.coloured) {
        // A colour-array draw leaves GL's current colour undefined: the cache no longer knows
        // it, so the reset must reach GL.
        gl_colour_cache = GlColourCache{};
        gl_colour_cache.set(1.0f, 1.0f, 1.0f, alpha);
        glDisableClientState(GL_COLOR_ARRAY);
        glShadeModel(GL_FLAT);
        gl_cache_disable(GLC_DITHER);
    }
}

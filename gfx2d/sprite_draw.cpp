// Sprite and animation drawing: whole sprites, stretched, turned and zoomed, frames of sprite
// sheets, billboards in the 3D scene, and the texture binding every textured draw uses.
// Plain sprite and frame draws go to a queue of quads per texture that is drawn with one
// client-array call, since the same GL_QUADS drawn one by one cost a dozen GL calls each.
#include "gfx2d/sprite_draw.h"

#include <GL/gl.h>

#include <cmath>

#include "core/runtime_record.h"
#include "gfx2d/gl_context.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/polygon_list.h"

namespace {

// Only the value 1 turns linear filtering on; any other value of smoothing draws with nearest
// texels.
GLint filter_of(const OpenGLRainbows& g) { return g.smoothing == 1 ? GL_LINEAR : GL_NEAREST; }

// The filter belongs to the texture object bound on the active unit, so this has to follow the
// bind. Called earlier it would change whichever texture was bound before.
void set_filter(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void set_wrap(GLfloat wrap) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void bind_name_on_current_unit(GLuint name) {
    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_TEXTURE_2D);
    set_wrap(GLfloat(GL_REPEAT));
}

// The GL side of a bind; the bound-sprite value is the caller's.
void bind_names(OpenGLRainbows& g, int sprite, int second, bool mip, const uint32_t* names) {
    // With a names array given, sprite and second are indexes into that array and not sprite
    // handles, and the sprite table is not consulted. Otherwise an invalid handle or a missing
    // table yields name 0.
    auto name_of = [&](int s) -> GLuint {
        if (names) return names[s];
        if (!g.sprites || !sprite_slot_valid(s)) return 0;
        return mip ? g.sprites[s].mip_texture : g.sprites[s].texture;
    };
    auto active_texture = gl_ext.glActiveTextureARB;
    // Without multitexturing only the first sprite is bound and second is ignored.
    if (!active_texture) {
        if (sprite < 0) {
            glDisable(GL_TEXTURE_2D);
            gl_cache_enable(GLC_COLOR_MATERIAL);
        } else {
            bind_name_on_current_unit(name_of(sprite));
        }
        return;
    }
    // With two sprites the first goes to unit 1 and the second to unit 0: (5, 7) puts 7 on unit 0
    // and 5 on unit 1, while (5, -1) turns unit 1 off and puts 5 on unit 0. Unit 0 is handled last
    // so that it stays active, because the filter and wrap calls that follow act on the active
    // unit.
    active_texture(GL_TEXTURE1_ARB);
    if (sprite >= 0 && second >= 0)
        bind_name_on_current_unit(name_of(sprite));
    else
        glDisable(GL_TEXTURE_2D);
    active_texture(GL_TEXTURE0_ARB);
    if (sprite < 0)
        glDisable(GL_TEXTURE_2D);
    else
        bind_name_on_current_unit(name_of(second >= 0 ? second : sprite));
}

// Queued quads of plain sprite and frame draws, all with one texture and filter. The
// vertices are those the one-by-one GL_QUADS draw would give, in the same order.
struct SpriteBatch {
    // 16384 quads are 65536 corners of four floats, held in one static array, so queuing a quad
    // never allocates.
    static constexpr int MAX_QUADS = 16384;
    QuadCorner vertices[MAX_QUADS * 4];
    int quads = 0;
    int sprite = -1;
    GLuint texture = 0;
    GLint filter = GL_NEAREST;
    // When false, the quad still passes through the queue but is drawn right after it is added, as
    // a batch of one.
    bool enabled = true;
};
SpriteBatch batch;

// Empties the queue into one draw call. The count is cleared before anything else, so a flush
// reached from inside finds nothing to do, and without a graphics object the quads are dropped.
// poly_list.sprite is left alone, since callers set or reset it themselves.
void batch_draw_now() {
    OpenGLRainbows* g = g_runtime.graphics;
    const int quads = batch.quads;
    batch.quads = 0;
    if (!g) return;
    const uint32_t name = batch.texture;
    // The name kept when the quads were queued is passed as a one-entry array, hence index 0. The
    // filter follows because it applies to the bound texture.
    bind_names(*g, 0, -1, false, &name);
    set_filter(batch.filter);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(QuadCorner), &batch.vertices[0].x);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(QuadCorner), &batch.vertices[0].u);
    glDrawArrays(GL_QUADS, 0, quads * 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Adds one quad (corners in GL_QUADS order) for sprite s; draws at once when queuing is off.
void queue_quad(OpenGLRainbows& g, int s, const QuadCorner (&c)[4]) {
    // A batch has one texture and one filter, so a quad that differs in either, or finds the array
    // full, first draws what is waiting. Three quads of one texture followed by one of another
    // give a single draw of three, and the fourth starts a new batch. The slot must already have
    // been checked by the caller.
    const GLuint texture = g.sprites[s].texture;
    const GLint filter = filter_of(g);
    if (batch.quads > 0 &&
        (batch.texture != texture || batch.filter != filter || batch.quads == SpriteBatch::MAX_QUADS))
        batch_draw_now();
    // Set when queuing, before GL has bound the texture, so bound_sprite_get already reports this
    // sprite.
    poly_list.sprite = s;
    batch.sprite = s;
    batch.texture = texture;
    batch.filter = filter;
    QuadCorner* out = &batch.vertices[batch.quads * 4];
    for (int i = 0; i < 4; ++i) out[i] = c[i];
    ++batch.quads;
    if (!batch.enabled) batch_draw_now();
}

// Texture rectangle of frame n of a sheet; false when the sprite has no frame size.
struct FrameRect {
    // Frame size in pixels, then the texture extent; v_top is the larger v, as v = 0 lies at the
    // bottom of the picture.
    int fw, fh;
    float u_left, u_right, v_bottom, v_top;
};
// Frames count from 0, left to right and then down. In a 128 x 64 picture filling its texture,
// with 32 x 32 frames, there are 4 columns; frame 5 is row 1, column 1, giving u 0.25 to 0.5 and v
// 0 to 0.5.
bool frame_rect(const SpriteEntry& e, int n, FrameRect& r) {
    r.fw = e.frame_width;
    r.fh = e.frame_height;
    // Zero frame sizes would divide by zero below, and a deleted record has texture sizes of -1.
    if (r.fw == 0 || r.fh == 0 || e.texture_width <= 0 || e.texture_height <= 0) return false;
    // A frame wider than the picture gives 0 columns; the tests below then use row 0 and column n
    // instead of dividing by zero.
    const int columns = e.image_width / r.fw;
    const int row = columns ? n / columns : 0;
    const int column = columns ? n % columns : n;
    const float tw = float(e.texture_width), th = float(e.texture_height);
    const float du = float(r.fw) / tw, dv = float(r.fh) / th;
    r.u_left = float(column) * du;
    r.u_right = r.u_left + du;
    r.v_bottom = float(e.image_height - r.fh * (row + 1)) / th;
    r.v_top = r.v_bottom + dv;
    return true;
}

}  // namespace

void draw_batch_flush() {
    if (batch.quads > 0) batch_draw_now();
}

void draw_batch_set_enabled(bool enabled) {
    // Drawn before the switch, so no quads queued under the old setting are left behind.
    draw_batch_flush();
    batch.enabled = enabled;
}

bool draw_batch_enabled() { return batch.enabled; }

int bound_sprite_get() { return poly_list.sprite; }

void bound_sprite_reset() {
    // The waiting quads need the texture that the caller may be about to delete, so they are drawn
    // first.
    draw_batch_flush();
    poly_list.sprite = -1;
}

void OpenGLRainbows::bind_sprite_texture(int sprite, int second, bool mipmapped,
                                         const uint32_t* names) {
    // Waiting quads are drawn before the new binding is recorded or made. Callers rely on this:
    // after a bind the queue is empty, so the flush in the draw functions cannot replace their
    // texture.
    draw_batch_flush();
    poly_list.sprite = sprite;
    bound_texture_a = sprite;
    bound_texture_b = second;
    bound_mipmapped = mipmapped ? 1 : 0;
    bind_names(*this, sprite, second, mipmapped, names);
}

void draw_quad_fan(const Quad& quad) {
    draw_batch_flush();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(QuadCorner), &quad.corners[0].x);
    const bool textured = poly_list.sprite >= 0;
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(QuadCorner), &quad.corners[0].u);
    }
    // Each bind sets the wrap back to GL_REPEAT, so clamping is set again for every fan. It keeps
    // linear filtering from mixing in texels of the opposite edge.
    set_wrap(GLfloat(GL_CLAMP_TO_EDGE));
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The caller fills text_vertices and sets its count first; an empty list draws nothing, though the
// sprite queue is still flushed.
void draw_vertex_array(OpenGLRainbows& graphics, unsigned primitive) {
    draw_batch_flush();
    const auto& list = graphics.text_vertices;
    if (list.count <= 0 || !list.data) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TextVertex), &list.data[0].x);
    const bool textured = poly_list.sprite >= 0;
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &list.data[0].u);
    }
    glDrawArrays(primitive, 0, list.count);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void OpenGLRainbows::draw_sprite(int s, int x, int y) {
    if (!sprite_slot_valid(s)) return;
    const SpriteEntry& e = sprites[s];
    const float w = float(e.image_width), h = float(e.image_height);
    const float fx = float(x), fy = float(y);
    // Starts at the top right and goes round by the top left. The top edge takes v_max because v =
    // 0 is the picture's bottom row, and u_max and v_max leave out the unused part of the texture.
    const QuadCorner corners[4] = {{fx + w, fy, e.u_max, e.v_max},
                                   {fx, fy, 0.0f, e.v_max},
                                   {fx, fy + h, 0.0f, 0.0f},
                                   {fx + w, fy + h, e.u_max, 0.0f}};
    queue_quad(*this, s, corners);
}

void OpenGLRainbows::stretch_sprite(int s, int x, int y, int w, int h) {
    if (!sprite_slot_valid(s)) return;
    const SpriteEntry& e = sprites[s];
    bind_sprite_texture(s, -1, false, nullptr);
    set_filter(filter_of(*this));
    const float l = float(x), t = float(y), r = float(x + w), b = float(y + h);
    const Quad quad{{{l, b, 0.0f, 0.0f}, {r, b, e.u_max, 0.0f}, {r, t, e.u_max, e.v_max},
                     {l, t, 0.0f, e.v_max}}};
    draw_quad_fan(quad);
}

// x and y place the top left corner of the unturned picture at zoom 1; turning and zooming keep
// its centre fixed. A 64 x 32 picture at (100, 50) has its centre at (132, 66), and at zoom 2 and
// angle 0 covers 68 to 196 across and 34 to 98 down.
void OpenGLRainbows::rotozoom_sprite(int s, int x, int y, float angle, float zoom) {
    if (!sprite_slot_valid(s)) return;
    const SpriteEntry& e = sprites[s];
    if (e.texture_width <= 0 || e.texture_height <= 0) return;
    const float tw = float(e.texture_width), th = float(e.texture_height);
    const float w = float(e.image_width), h = float(e.image_height);
    // Half a texel is cut from each side so that linear filtering does not reach beyond the
    // picture: 48 pixels in a 64 texel texture use u from 0.5/64 to 47.5/64.
    const float u_l = 0.5f / tw, u_r = (w - 0.5f) / tw, v_b = 0.5f / th, v_t = (h - 0.5f) / th;
    const float hw = w * zoom * 0.5f, hh = h * zoom * 0.5f;
    // Must come before the matrix changes: the bind flushes the queue, and those quads would
    // otherwise be moved and turned too.
    bind_sprite_texture(s, -1, false, nullptr);
    glPushMatrix();
    glTranslatef(float(x + (e.image_width >> 1)), float(y + (e.image_height >> 1)), 0.0f);
    glRotatef(angle, 0.0f, 0.0f, -1.0f);
    set_filter(filter_of(*this));
    const Quad quad{{{-hw, hh, u_l, v_b}, {hw, hh, u_r, v_b}, {hw, -hh, u_r, v_t},
                     {-hw, -hh, u_l, v_t}}};
    draw_quad_fan(quad);
    glPopMatrix();
}

void OpenGLRainbows::set_anim_frame_size(int s, uint16_t frame_w, uint16_t frame_h) {
    if (!sprite_slot_valid(s)) return;
    // No flush is needed, as queued quads already hold their texture coordinates. A size of 0
    // makes the animation draws do nothing.
    sprites[s].frame_width = frame_w;
    sprites[s].frame_height = frame_h;
}

void OpenGLRainbows::draw_anim(int s, int n, int x, int y) {
    if (!sprite_slot_valid(s)) return;
    FrameRect r;
    if (!frame_rect(sprites[s], n, r)) return;
    const float l = float(x), t = float(y), rt = float(x + r.fw), b = float(y + r.fh);
    const QuadCorner corners[4] = {{rt, t, r.u_right, r.v_top},
                                   {l, t, r.u_left, r.v_top},
                                   {l, b, r.u_left, r.v_bottom},
                                   {rt, b, r.u_right, r.v_bottom}};
    queue_quad(*this, s, corners);
}

void OpenGLRainbows::stretch_anim(int s, int n, int x, int y, int w, int h) {
    if (!sprite_slot_valid(s)) return;
    FrameRect r;
    if (!frame_rect(sprites[s], n, r)) return;
    bind_sprite_texture(s, -1, false, nullptr);
    set_filter(filter_of(*this));
    const float l = float(x), t = float(y);
    // The 0.1 pixel makes adjoining frames overlap: one drawn at 0 with width 32 ends at 32.1,
    // past the start of a neighbour at 32.
    const float rt = float(x + w) + 0.1f, b = float(y + h) + 0.1f;
    const Quad quad{{{l, t, r.u_left, r.v_top}, {l, b, r.u_left, r.v_bottom},
                     {rt, b, r.u_right, r.v_bottom}, {rt, t, r.u_right, r.v_top}}};
    draw_quad_fan(quad);
}

void OpenGLRainbows::rotozoom_anim(int s, int n, int x, int y, float angle, float zoom) {
    if (!sprite_slot_valid(s)) return;
    const SpriteEntry& e = sprites[s];
    FrameRect r;
    if (!frame_rect(e, n, r)) return;
    const float tw = float(e.texture_width), th = float(e.texture_height);
    // The half-texel inset keeps linear filtering from picking up the neighbouring frames of the
    // sheet.
    const float u_l = r.u_left + 0.5f / tw, u_r = r.u_right - 0.5f / tw;
    const float v_b = r.v_bottom + 0.5f / th, v_t = r.v_top - 0.5f / th;
    const float cx = float(x + r.fw / 2), cy = float(y + r.fh / 2);
    const float hw = float(r.fw) * 0.5f * zoom, hh = float(r.fh) * 0.5f * zoom;
    const float rad = angle * 0.017453292f;
    const float cs = std::cos(rad), sn = std::sin(rad);
    // Turns an offset from the centre on the CPU, so the matrix stays untouched. The angle is in
    // degrees with the same sense as rotozoom_sprite: at 90, offset (1, 0) becomes (0, -1), which
    // is upwards.
    auto corner = [&](float dx, float dy, float u, float v) {
        return QuadCorner{cx + dx * cs + dy * sn, cy - dx * sn + dy * cs, u, v};
    };
    bind_sprite_texture(s, -1, false, nullptr);
    set_filter(filter_of(*this));
    const Quad quad{{corner(-hw, -hh, u_l, v_t), corner(-hw, hh, u_l, v_b),
                     corner(hw, hh, u_r, v_b), corner(hw, -hh, u_r, v_t)}};
    draw_quad_fan(quad);
}

void OpenGLRainbows::draw_sprite_billboard(int s, float x, float y, float z, float size) {
    if (!sprite_slot_valid(s)) return;
    // Flushed before glNormal3fv, which would otherwise change the current normal for the quads
    // still waiting.
    draw_batch_flush();
    const SpriteEntry& e = sprites[s];
    if (e.texture_width <= 0 || e.texture_height <= 0) return;
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // GL stores matrices by column, so these are the first rows of the modelview matrix: the
    // viewer's right, up and backward directions in scene coordinates. Building the quad from them
    // makes it face the viewer.
    const float right[3] = {m[0], m[4], m[8]};
    const float up[3] = {m[1], m[5], m[9]};
    const GLfloat normal[3] = {m[2], m[6], m[10]};
    glNormal3fv(normal);
    // The given point is the middle of the bottom edge, so hw is half the width but hh the whole
    // height. A 64 x 32 picture at size 1 gives 16 and 16, a quad 32 wide and 16 high, which keeps
    // the proportions.
    const float hw = float(e.image_width >> 2) * size;
    const float hh = float(e.image_height >> 1) * size;
    const float tw = float(e.texture_width), th = float(e.texture_height);
    const float u_r = (float(e.image_width) - 0.5f) / tw;
    const float v_t = (float(e.image_height) - 0.5f) / th;
    float p[4][3];
    for (int i = 0; i < 3; ++i) {
        const float a = (i == 0 ? x : i == 1 ? y : z);
        p[0][i] = a - right[i] * hw;
        p[1][i] = a + right[i] * hw;
        p[2][i] = p[1][i] + up[i] * hh;
        p[3][i] = p[0][i] + up[i] * hh;
    }
    bind_sprite_texture(s, -1, false, nullptr);
    growlist_reserve(&text_vertices, 4);
    // Capacity tells whether the reserve succeeded. On failure the count is cleared, so no stale
    // vertices can be drawn later.
    if (text_vertices.capacity < 4) {
        text_vertices.count = 0;
        return;
    }
    const float uv[4][2] = {{0.0f, 0.0f}, {u_r, 0.0f}, {u_r, v_t}, {0.0f, v_t}};
    for (int i = 0; i < 4; ++i)
        text_vertices.data[i] = TextVertex{p[i][0], p[i][1], p[i][2], uv[i][0], uv[i][1]};
    text_vertices.count = 4;
    set_wrap(GLfloat(GL_CLAMP_TO_EDGE));
    draw_vertex_array(*this, GL_TRIANGLE_FAN);
}

void OpenGLRainbows::set_transparent_colour(uint32_t colour) {
    sprite_colour_key = colour;
    font_colour_key = colour;
}

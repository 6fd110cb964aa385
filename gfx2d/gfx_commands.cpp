// The 2D commands: each converts the program's values, tests the handles against their tables
// and forwards to the one graphics object. Every command but the queued sprite and frame draws
// first draws what the sprite queue holds, so the program's order of drawing is kept.
#include "gfx2d/gfx_commands.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "core/byte_order.h"
#include "core/error.h"
#include "core/rt_math.h"
#include "core/runtime_record.h"
#include "core/saturating_cast.h"
#include "files/media_archive.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/image_filters.h"
#include "gfx2d/image_read.h"
#include "gfx2d/polygon_list.h"
#include "gfx2d/scene_link.h"
#include "gfx2d/sprite_draw.h"

namespace {

OpenGLRainbows* graphics() { return g_runtime.graphics; }

// The graphics object with the sprite queue drawn; null when there is none.
OpenGLRainbows* graphics_flushed() {
    // The queue is drawn before the graphics object is looked at, so callers may test the result
    // for null afterwards without changing the order of drawing.
    draw_batch_flush();
    return g_runtime.graphics;
}

// A sprite that can be drawn: inside the table and holding a picture.
bool drawable(const OpenGLRainbows* g, int s) {
    return g && sprite_slot_valid(s) && g->sprites && g->sprites[s].image_width > 0;
}

// Resolves a media name (a file on disk wins, else the archive's copy in a memory block).
bool resolve_name(const char* file, char (&out)[MEDIA_NAME_MAX]) {
    // Set before the null test, so the caller's buffer holds a terminated string even when no name
    // was given.
    out[0] = '\0';
    if (!file) return false;
    return MediaArchive::resolve(media_archive_memory, file, out, true);
}

// The first n pixels of the picture as 0xAABBGGRR words, one array element each.
void pixels_to_array(const ImageBuffer& image, int64_t n, RtArray<int32_t>* pixels) {
    // Callers make sure n is above 0, because at(0) applies the array's bounds check before its
    // data is written directly. The bytes 10 20 30 FF (hex) of a pixel become the word 0xFF302010,
    // red lowest.
    array_dim_int_exact(pixels, int32_t(n));
    pixels->at(0);
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* p = image.pixels + size_t(i) * 4;
        pixels->data[i] = int32_t(load_le32(p));
    }
}

}  // namespace

// ---- frame and state ---------------------------------------------------------------

void gfx_clear_screen(uint32_t colour) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    g->delete_background(0);
    // 0xFFFFFFFF is handed on as -1, while other values stay positive in 64 bits: 0x80000000
    // arrives as 2147483648 and cannot be mistaken for a negative number.
    g->clear_to_colour(int64_t(colour == 0xFFFFFFFFu ? -1 : int64_t(colour)));
}

// The sign of mode picks the blending and its size the strength. 0 turns blending off at full
// alpha, 0.25 adds the source at a quarter strength, and -0.5 is normal transparency at half
// alpha. Sizes above 1 count as 1, so -3 is normal blending at full alpha.
void gfx_set_alpha_mode(double mode) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    float a = float(mode);
    if (a == 0.0f) {
        gl_cache_disable(GLC_BLEND);
        a = 1.0f;
    } else {
        gl_cache_enable(GLC_BLEND);
        glBlendFunc(GL_SRC_ALPHA, a > 0.0f ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        a = std::fabs(a);
        if (a > 1.0f) a = 1.0f;
    }
    g->alpha = a;
    // The one colour cache every drawing path shares, so the frame-end reset sees this colour
    // and cannot leave it in force for the next frame.
    gl_colour_cache.set(1.0f, 1.0f, 1.0f, a);
}

void gfx_set_alpha_test(double value) {
    if (OpenGLRainbows* g = graphics_flushed()) g->set_alpha_test(float(value));
}

void gfx_set_smoothing(int flag) {
    if (OpenGLRainbows* g = graphics_flushed()) g->set_smoothing(flag != 0 ? 1 : 0);
}

void gfx_set_transparency(uint32_t colour) {
    if (OpenGLRainbows* g = graphics()) g->set_transparent_colour(colour);
}

void gfx_limit_fps(double fps, int vsync) {
    if (OpenGLRainbows* g = graphics_flushed()) g->set_frame_rate(trunc_to_i32(fps), vsync != 0);
}

bool gfx_is_fullscreen() {
    OpenGLRainbows* g = graphics();
    return g && g->fullscreen != 0;
}

double gfx_get_last_frame_ms() {
    // Equal or backward time stamps give 1 ms instead, so a program can divide by the result or
    // scale its movement with it.
    const double d = g_runtime.last_frame_time - g_runtime.previous_frame_time;
    return d > 0.0 ? d : 1.0;
}

// ---- backgrounds -------------------------------------------------------------------

void gfx_load_background(const char* file) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    // Clearing first means that an error found after the command belongs to this load and not to
    // an earlier one.
    error_code_clear();
    char name[MEDIA_NAME_MAX];
    // A loaded background is drawn at once. If the name cannot be resolved or the load fails, slot
    // 0 is emptied and the screen cleared to colour 0, so the previous background does not stay in
    // use.
    if (resolve_name(file, name) && g->load_background(0, name)) {
        g->draw_background(0);
        return;
    }
    error_set(ERROR_NO_SUCH_FILE);
    g->delete_background(0);
    g->clear_to_colour(0);
}

void gfx_use_screen_as_background() {
    if (OpenGLRainbows* g = graphics_flushed()) g->copy_screen_to_background(0);
}

// ---- sprites and animations --------------------------------------------------------

namespace {
// Empties the slot, then loads the picture into it. An empty name only empties
// a plain sprite; a normal map always needs a file.
void load_sprite_slot(const char* file, int sprite, bool normal_map) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    error_code_clear();
    if (!sprite_slot_valid(sprite)) {
        // A slot number outside the table is reported as out of memory, and nothing is deleted or
        // loaded. A missing or unreadable file has its own code below.
        error_set(ERROR_OUT_OF_MEMORY);
        return;
    }
    // The old picture goes before the name is even looked at, so a failed load leaves an empty
    // slot rather than the previous sprite.
    g->delete_sprite(sprite);
    if (!normal_map && (!file || !*file)) return;
    char name[MEDIA_NAME_MAX];
    if (!resolve_name(file, name) || !g->load_sprite(sprite, name, g->sprite_colour_key, normal_map))
        error_set(ERROR_NO_SUCH_FILE);
}
}  // namespace

void gfx_load_sprite(const char* file, int sprite) { load_sprite_slot(file, sprite, false); }

void gfx_load_anim(const char* file, int sprite, int frame_w, int frame_h) {
    // The load has to come first: gfx_set_anim_frame_size ignores a slot without a picture. After
    // a failed load it therefore does nothing, and the load's error code stays set.
    gfx_load_sprite(file, sprite);
    gfx_set_anim_frame_size(sprite, frame_w, frame_h);
}

void gfx_load_normal_map_sprite(const char* file, int sprite) { load_sprite_slot(file, sprite, true); }

void gfx_set_anim_frame_size(int sprite, int frame_w, int frame_h) {
    OpenGLRainbows* g = graphics_flushed();
    // The low 16 bits of each size are passed on. A frame width of 0 makes the collision code
    // treat the whole picture as one frame.
    if (drawable(g, sprite)) g->set_anim_frame_size(sprite, uint16_t(frame_w), uint16_t(frame_h));
}

void gfx_draw_sprite(int sprite, int x, int y) {
    OpenGLRainbows* g = graphics();
    if (drawable(g, sprite)) g->draw_sprite(sprite, x, y);
}

void gfx_stretch_sprite(int sprite, int x, int y, int w, int h) {
    OpenGLRainbows* g = graphics();
    if (drawable(g, sprite)) g->stretch_sprite(sprite, x, y, w, h);
}

void gfx_rotate_sprite(int sprite, int x, int y, double angle) {
    OpenGLRainbows* g = graphics();
    if (drawable(g, sprite)) g->rotozoom_sprite(sprite, x, y, float(angle), 1.0f);
}

void gfx_rotozoom_sprite(int sprite, int x, int y, double angle, double zoom) {
    OpenGLRainbows* g = graphics();
    if (drawable(g, sprite)) g->rotozoom_sprite(sprite, x, y, float(angle), float(zoom));
}

void gfx_zoom_sprite(int sprite, int x, int y, double zoom_x, double zoom_y) {
    OpenGLRainbows* g = graphics();
    if (!drawable(g, sprite)) return;
    const double w = g->sprites[sprite].image_width, h = g->sprites[sprite].image_height;
    // Zooms about the sprite's centre by moving the corner back by half the growth. A sprite 64
    // wide at x = 100 with zoom 1.5 becomes 96 wide, dx is 32 and it is drawn from 84, so its
    // centre stays at 132. Shrinking makes dx negative and moves the corner inwards.
    const double zw = zoom_x * w, zh = zoom_y * h;
    const int dx = trunc_to_i32(zw - w), dy = trunc_to_i32(zh - h);
    g->stretch_sprite(sprite, x - dx / 2, y - dy / 2, trunc_to_i32(zw), trunc_to_i32(zh));
}

void gfx_draw_anim(int sprite, int frame, int x, int y) {
    OpenGLRainbows* g = graphics();
    if (drawable(g, sprite)) g->draw_anim(sprite, frame, x, y);
}

void gfx_stretch_anim(int sprite, int frame, int x, int y, int w, int h) {
    OpenGLRainbows* g = graphics();
    if (drawable(g, sprite)) g->stretch_anim(sprite, frame, x, y, w, h);
}

void gfx_rotozoom_anim(int sprite, int frame, int x, int y, double angle, double zoom) {
    OpenGLRainbows* g = graphics();
    if (drawable(g, sprite)) g->rotozoom_anim(sprite, frame, x, y, float(angle), float(zoom));
}

bool gfx_grab_sprite(int sprite, int x, int y, int w, int h) {
    // Queued sprites have to be on the screen before it is copied, or the grab would miss them.
    // The slot need not hold a picture yet, so its number is tested and drawable is not used.
    OpenGLRainbows* g = graphics_flushed();
    if (!g || !sprite_slot_valid(sprite)) return false;
    return g->grab_sprite(sprite, x, y, w, h);
}

int gfx_find_free_sprite() {
    OpenGLRainbows* g = graphics();
    return g ? g->find_free_sprite() : -1;
}

void gfx_get_sprite_size(int sprite, int& w, int& h) {
    // Zeroed first, so without a graphics object or with a slot outside the table the caller reads
    // 0 by 0 rather than whatever the variables held.
    w = h = 0;
    OpenGLRainbows* g = graphics();
    if (g && sprite_slot_valid(sprite)) g->get_sprite_size(sprite, w, h);
}

void gfx_get_sprite_size_d(double sprite, double& w, double& h) {
    int iw, ih;
    gfx_get_sprite_size(trunc_to_i32(sprite), iw, ih);
    w = iw;
    h = ih;
}

uint32_t gfx_get_sprite_texture(int sprite) {
    OpenGLRainbows* g = graphics();
    // 0 is GL's name for no texture, so it serves as the answer for a bad slot too.
    return g && sprite_slot_valid(sprite) ? g->sprites[sprite].texture : 0;
}

bool gfx_sprite_collision(int a, int xa, int ya, int b, int xb, int yb) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g || !sprite_slot_valid(a) || !sprite_slot_valid(b)) return false;
    // The order changes here: the command takes each sprite with its position, the method takes
    // both sprites first and then both positions. Mixing them up would still compile, as all are
    // ints.
    return g->sprite_collision(a, b, xa, ya, xb, yb);
}

bool gfx_anim_collision(int a, int frame_a, int xa, int ya, int b, int frame_b, int xb, int yb) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g || !sprite_slot_valid(a) || !sprite_slot_valid(b)) return false;
    return g->anim_collision(a, frame_a, xa, ya, b, frame_b, xb, yb);
}

bool gfx_save_screen(const char* file) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return false;
    error_code_clear();
    // A null name fails like an unwritable file, with the same error code. The result is given
    // twice, as the return value and through the error code.
    const bool ok = file && g->save_screen(file);
    if (!ok) error_set(ERROR_NO_SUCH_FILE);
    return ok;
}

bool gfx_save_sprite(const char* file, int sprite) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return false;
    error_code_clear();
    const bool ok = file && sprite_slot_valid(sprite) && g->save_sprite(sprite, file);
    if (!ok) error_set(ERROR_NO_SUCH_FILE);
    return ok;
}

bool gfx_pixels_to_sprite(RtArray<int32_t>* pixels, int sprite, int w, int h) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g || !pixels || !sprite_slot_valid(sprite)) return false;
    // Negative sizes whose product matches the count would otherwise pass.
    if (w <= 0 || h <= 0 || int64_t(w) * int64_t(h) != int64_t(pixels->count)) return false;
    ImageBuffer image;
    if (!image_resize(image, w, h)) return false;
    // The array's words carry their own alpha in the top byte, so the picture is marked as having
    // alpha before it is uploaded.
    image.has_alpha = 1;
    pixels->at(0);  // an array without data ends the program with its bounds report
    const int32_t n = pixels->count;
    for (int32_t i = 0; i < n; ++i) {
        // The reverse of pixels_to_array: 0xFF302010 is stored as the bytes 10 20 30 FF (hex), red
        // first whatever the machine's byte order.
        store_le32(image.pixels + size_t(i) * 4, uint32_t(pixels->data[i]));
    }
    return g->set_sprite_image(sprite, image, false);
}

bool gfx_sprite_to_pixels(RtArray<int32_t>* pixels, int sprite) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g || !pixels || !sprite_slot_valid(sprite)) return false;
    // An empty slot gives 0 here and returns before the array is touched, so the caller's old
    // contents survive.
    const int64_t n = int64_t(g->sprites[sprite].image_width) * g->sprites[sprite].image_height;
    if (n <= 0) return false;
    ImageBuffer image;
    if (!g->read_sprite_pixels(sprite, image)) return false;
    // The count comes from the sprite's record but the bytes from the picture read back. Without
    // this test a smaller picture would be read past its end.
    if (int64_t(image.width) * image.height < n) return false;
    pixels_to_array(image, n, pixels);
    return true;
}

bool gfx_load_image_pixels(const char* file, RtArray<int32_t>* pixels, int& w, int& h) {
    OpenGLRainbows* g = graphics_flushed();
    // Loading pixels into an array needs no graphics object; without one the default colour key
    // stands in for the one the program may have set.
    const uint32_t key = g ? g->sprite_colour_key : DEFAULT_SPRITE_COLOUR_KEY;
    error_code_clear();
    char name[MEDIA_NAME_MAX];
    if (!resolve_name(file, name)) {
        error_set(ERROR_NO_SUCH_FILE);
        return false;
    }
    ImageBuffer image;
    if (!image_read_any(image, name, key)) return false;
    if (!image.has_alpha) image_bleed_transparent_colours(image);
    // The size is stored before the array is tested, so a call with a null array returns false but
    // still reports the picture's size. Earlier failures leave w and h as they were.
    w = image.width;
    h = image.height;
    const int64_t n = int64_t(w) * h;
    if (n <= 0 || !pixels) return false;
    pixels_to_array(image, n, pixels);
    return true;
}

// ---- text ------------------------------------------------------------------------------

void gfx_load_font(const char* file, int font) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    error_code_clear();
    // An empty name only empties the slot, but is range-tested like any other.
    if (!file || !*file) {
        if (font_slot_valid(font))
            g->load_font(font, "");
        else
            error_set(ERROR_OUT_OF_MEMORY);
        return;
    }
    if (!font_slot_valid(font)) {
        error_set(ERROR_OUT_OF_MEMORY);
        // A slot outside the table sets the error, but the picture is still loaded, into the
        // current font. A valid slot instead becomes the current font at scale 1.
        font = g_runtime.current_font;
    } else {
        g_runtime.current_font = font;
        g->font_scale[font] = 1.0f;
    }
    // Tested again because font may now be the current font's number, which has not been checked
    // in this call.
    if (!font_slot_valid(font)) return;
    char name[MEDIA_NAME_MAX];
    if (!resolve_name(file, name) || !g->load_font(font, name)) {
        error_set(ERROR_NO_SUCH_FILE);
        // load_font deletes the slot's picture when it fails. The built-in font takes its place,
        // so later printing still has glyphs; it also sets the slot's scale to 4.
        g->build_default_font(font);
    }
}

void gfx_set_font(int font, double scale) {
    if (!font_slot_valid(font)) {
        error_set(ERROR_OUT_OF_MEMORY);
        return;
    }
    // The choice of font is kept in the runtime record and so holds even without a graphics
    // object; the scale is stored in that object and is dropped when there is none.
    g_runtime.current_font = font;
    if (OpenGLRainbows* g = graphics()) g->font_scale[font] = float(scale);
}

int gfx_get_font() { return g_runtime.current_font; }

int gfx_find_free_font() {
    OpenGLRainbows* g = graphics();
    return g ? g->find_free_font() : -1;
}

void gfx_print(const char* text, double x, double y, int proportional) {
    OpenGLRainbows* g = graphics_flushed();
    if (g && text) g->print_text(g_runtime.current_font, text, float(x), float(y), 0.0f,
                                 proportional != 0, true);
}

int gfx_text_width(const char* text, int proportional) {
    OpenGLRainbows* g = graphics();
    return g && text ? g->text_width(g_runtime.current_font, text, proportional != 0) : 0;
}

int gfx_text_width_alt(const char* text, int proportional) {
    return gfx_text_width(text, proportional);
}

void gfx_get_font_size_d(double& w, double& h) {
    w = h = 0.0;
    OpenGLRainbows* g = graphics();
    const int font = g_runtime.current_font;
    if (!g || !font_slot_valid(font)) return;
    int cw = 0, ch = 0;
    g->get_font_cell_size(font, cw, ch);
    // The size is that of the scaled cell, not of a measured glyph: a cell 8 wide at scale 4 gives
    // 32. Proportional text can be narrower, and gfx_text_width is the call for that.
    w = double(float(cw) * g->font_scale[font]);
    h = double(float(ch) * g->font_scale[font]);
}

void gfx_get_font_size(int& w, int& h) {
    double dw, dh;
    gfx_get_font_size_d(dw, dh);
    // Fractions are cut off, not rounded: a cell of 8 at scale 1.3 is 10.4 and gives 10.
    w = trunc_to_i32(dw);
    h = trunc_to_i32(dh);
}

// ---- primitives --------------------------------------------------------------------

void gfx_set_pixel(int x, int y, uint32_t colour) {
    if (OpenGLRainbows* g = graphics_flushed()) g->set_pixel(x, y, colour);
}

uint32_t gfx_get_pixel(int x, int y) {
    // Reading a pixel also has to draw the queue first, or it would return the colour from before
    // the latest sprites. Mixing many reads with sprite draws therefore breaks the queue into
    // small batches.
    OpenGLRainbows* g = graphics_flushed();
    return g ? g->get_pixel(x, y) : 0;
}

void gfx_draw_line(int x1, int y1, int x2, int y2, uint32_t colour) {
    if (OpenGLRainbows* g = graphics_flushed()) g->draw_line(x1, y1, x2, y2, colour);
}

void gfx_draw_rect(int x, int y, int w, int h, uint32_t colour) {
    if (OpenGLRainbows* g = graphics_flushed()) g->fill_rect(x, y, w, h, colour);
}

// ---- polygon lists -----------------------------------------------------------------

void gfx_poly_start(int sprite, int mode) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    g->poly_start(sprite_slot_valid(sprite) ? sprite : -1, mode);  // outside the table: untextured
}

void gfx_poly_vertex(double x, double y, double u, double v, uint32_t colour) {
    // Vertices are added without drawing the queue. Sprites queued between gfx_poly_start and
    // gfx_poly_end are drawn by the flush in gfx_poly_end, ahead of its own work.
    if (OpenGLRainbows* g = graphics())
        g->poly_add_vertex(float(x), float(y), float(u), float(v), colour);
}

void gfx_poly_new_strip() { poly_new_strip(); }

void gfx_poly_end() {
    if (OpenGLRainbows* g = graphics_flushed()) g->poly_end();
}

// ---- offscreen screens, viewport and orientation -------------------------------------

bool gfx_create_screen(int screen, int sprite, int w, int h) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g || !sprite_slot_valid(sprite)) return false;
    return g->create_screen(screen, sprite, w, h);
}

void gfx_use_screen(int screen) {
    // The queue must be drawn before the target changes, or sprites meant for the old screen would
    // land on the new one. A negative number ends offscreen drawing.
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    if (screen < 0)
        g->end_screen();
    else
        g->use_screen(screen);
}

int gfx_find_free_screen() {
    OpenGLRainbows* g = graphics();
    return g ? g->find_free_screen() : -1;
}

void gfx_get_screen_size(int& w, int& h) {
    w = h = 0;
    OpenGLRainbows* g = graphics();
    if (!g) return;
    // While an offscreen screen is in use its size is that of the sprite behind it, and
    // orientation plays no part. If that sprite's number is outside the table the answer stays 0
    // by 0 and does not fall back to the window's size.
    if (screen_slot_valid(g->current_screen)) {
        const int s = g->screens[g->current_screen].sprite;
        if (sprite_slot_valid(s)) {
            w = g->sprites[s].image_width;
            h = g->sprites[s].image_height;
        }
        return;
    }
    w = g->width;
    h = g->height;
    // Orientations 1 and 3 exchange the sides: a window of 480 by 800 is reported as 800 by 480.
    if (g->orientation == 1 || g->orientation == 3) std::swap(w, h);
}

void gfx_get_screen_size_d(double& w, double& h) {
    int iw, ih;
    gfx_get_screen_size(iw, ih);
    w = iw;
    h = ih;
}

void gfx_set_viewport(int x, int y, int w, int h) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    // A 3D scene is taken out of its 3D mode before the 2D viewport is set, so the new viewport is
    // the last thing applied.
    if (g->scene3d) g->scene3d->leave_3d_mode(0);
    g->set_viewport(x, y, w, h);
}

void gfx_get_viewport(int& x, int& y, int& w, int& h) {
    x = y = w = h = 0;
    OpenGLRainbows* g = graphics();
    if (!g) return;
    x = g->viewport[0];
    y = g->viewport[1];
    w = g->viewport[2];
    h = g->viewport[3];
}

void gfx_get_viewport_d(double& x, double& y, double& w, double& h) {
    int ix, iy, iw, ih;
    gfx_get_viewport(ix, iy, iw, ih);
    x = ix;
    y = iy;
    w = iw;
    h = ih;
}

void gfx_set_orientation(int orientation) {
    OpenGLRainbows* g = graphics_flushed();
    if (!g) return;
    // Values outside 0 to 3 are clamped, not wrapped: 7 becomes 3 and -2 becomes 0. The new value
    // is stored before set_viewport runs, so that call already works with it.
    g->orientation = max_int(0, min_int(3, orientation));
    if (g->scene3d) g->scene3d->leave_3d_mode(0);
    g->set_viewport(0, 0, 0, 0);
}

int gfx_get_orientation() {
    OpenGLRainbows* g = graphics();
    return g ? g->orientation : 0;
}

void gfx_get_desktop_size(int& w, int& h) {
    // Taken from the runtime record, so the desktop size can be asked for when there is no
    // graphics object.
    w = g_runtime.desktop_width;
    h = g_runtime.desktop_height;
}

void gfx_get_desktop_size_d(double& w, double& h) {
    w = g_runtime.desktop_width;
    h = g_runtime.desktop_height;
}

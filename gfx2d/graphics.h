// The single 2D graphics object of the runtime, `OpenGLRainbows`: it owns the
// game window, the GL context, the sprite table, fonts, offscreen screens,
// backgrounds, collision masks, viewport, orientation and the pacing clock.
// Its operations are spread over the gfx2d/ files named for them; each
// section below lists one file's methods, so helpers can add their own.
#pragma once

#include <cstdint>

#include "core/grow_list.h"
#include "gfx2d/sprite_table.h"  // SpriteEntry, FontSlot, BackgroundSlot, AlphaMask
#include "platform/window.h"

class SceneLink;

// One corner of a glyph quad or sprite billboard (text_vertices).
struct TextVertex {
    float x, y, z;
    float u, v;
};

// An offscreen screen: a framebuffer whose colour attachment is a sprite's
// texture. Free while width is 0 or sprite is negative.
struct ScreenEntry {
    uint32_t framebuffer = 0;
    uint32_t depth_renderbuffer = 0;
    int32_t saved_binding = -1;  // binding current before this one; -1 = not bound
    int32_t width = 0;
    int32_t height = 0;
    int32_t sprite = -1;
};

inline constexpr int SCREEN_COUNT = 32;

// Whether a handle names an entry of the screen table.
constexpr bool screen_slot_valid(int screen) { return screen >= 0 && screen < SCREEN_COUNT; }

// The platform's GL context, opaque here.
using GlContextHandle = void*;

class OpenGLRainbows {
public:
    OpenGLRainbows();
    virtual ~OpenGLRainbows();
    OpenGLRainbows(const OpenGLRainbows&) = delete;
    OpenGLRainbows& operator=(const OpenGLRainbows&) = delete;

    // ---- Fields -----------------------------------------------------------
    GrowList<TextVertex> text_vertices;  // scratch quads of text and billboards
    FontSlot fonts[FONT_COUNT];
    float font_scale[FONT_COUNT] = {};  // written when a font loads
    SpriteEntry* sprites = nullptr;     // SPRITE_TABLE_SIZE records, owned
    float alpha = 0.0f;                 // current drawing alpha
    float alpha_ref = 1.0f;             // alpha-test reference; 1.0 = test off
    uint8_t clear_colour_enabled = 1;   // frame start clears the colour buffer
    uint8_t depth_clear_pending = 1;    // next frame start clears depth too
    uint8_t bgra_supported = 0;
    ScreenEntry screens[SCREEN_COUNT];
    int32_t current_screen = -1;                        // -1 = the window's back buffer
    AlphaMask* alpha_masks[SPRITE_TABLE_SIZE];          // owned collision masks, null = none
    BackgroundSlot backgrounds[BACKGROUND_SLOT_COUNT];  // slot 0 drawn behind every frame
    uint8_t smoothing = 1;                              // 1 GL_LINEAR, 0 GL_NEAREST
    WindowHandle window = 0;                            // the game window; 0 = none
    int32_t width = 0, height = 0;                      // picture size in window pixels
    int32_t colour_bits = 0;
    uint8_t fullscreen = 0;    // 1 while the display mode is changed
    int32_t viewport[4] = {};  // x, y, w, h in game coordinates
    int32_t orientation = 0;   // 0 upright, 1 cw, 2 upside down, 3 ccw
    uint32_t sprite_colour_key = DEFAULT_SPRITE_COLOUR_KEY;
    uint32_t font_colour_key = DEFAULT_FONT_COLOUR_KEY;
    SceneLink* scene3d = nullptr;  // stored by the 3D scene's constructor
    // The pair and texture choice of the last bind_sprite_texture: mesh drawing
    // binds them again on its own units (-1 = none).
    int32_t bound_texture_a = -1, bound_texture_b = -1;
    uint8_t bound_mipmapped = 0;
    double next_due_ms = 0.0;  // when the next frame is due (runtime clock)
    double frame_time_ms = 2.0;
    GlContextHandle gl_context = nullptr;

    // ---- Window and GL context (gfx2d/window.cpp, gfx2d/gl_context.cpp) -----
    // Makes the hidden window and its context, loads the extension entry
    // points and sets the 2D state. False when no window or no context.
    bool create_window(int width, int height, int colour_bits, int fps, int samples);
    void destroy_window();
    void set_default_gl_state();

    // ---- Window procedure and message pump (gfx2d/message_pump.cpp) ---------
    // Handles every waiting event, offering each first to `callback`. True.
    bool pump_messages(void (*callback)());

    // ---- Presentation and pacing (gfx2d/present.cpp) ------------------------
    bool present_frame(void (*callback)());
    void set_frame_rate(int fps, bool vsync);
    void clear_frame();
    void clear_to_colour(int64_t colour);  // 0x00BBGGRR, or -1: stop clearing colour
    void set_smoothing(uint8_t flag);
    void apply_texture_filter();
    void set_alpha_test(float reference);

    // ---- Windowed and fullscreen modes (gfx2d/screen_modes.cpp) -------------
    bool enter_windowed_mode();
    bool enter_fullscreen();
    bool set_screen_mode(int width, int height, int colour_bits, int fullscreen);
    bool hide_window();
    // Returns the display to its desktop mode when fullscreen; the window stays.
    void leave_fullscreen();

    // ---- Viewport and orientation (gfx2d/viewport.cpp) ----------------------
    void set_viewport(int x, int y, int w, int h);  // w or h <= 0: the whole target
    const int32_t* get_viewport();                  // one static copy, overwritten per call
    void orient_point(int x, int y, int& wx, int& wy) const;
    void unorient_point(int wx, int wy, int& x, int& y) const;
    void orient_delta(int dx, int dy, int& odx, int& ody) const;
    void orient_rect(int x, int y, int w, int h, int& ox, int& oy, int& ow, int& oh) const;
    void orient_rect_copy(int x, int y, int w, int h, int& ox, int& oy, int& ow, int& oh) const;
    void reset_viewport(int width, int height);

    // ---- Sprites, images, fonts, backgrounds (images helper files) ----------
    // Declared here because the window code calls them.
    void delete_sprite(int sprite);  // gfx2d/sprite_table.cpp
    // blended: keep the alpha mode's blending and colour (the cross-fade), else drawn opaque.
    void draw_background(int slot, bool blended = false);  // gfx2d/background*.cpp
    // Sprite table (gfx2d/sprite_table.cpp): uploads, loads, free-slot searches.
    bool set_sprite_image(int sprite, const ImageBuffer& image, bool normal_map);
    bool load_sprite(int sprite, const char* file, uint32_t colour_key, bool normal_map);
    void delete_all_sprites();
    void get_sprite_size(int sprite, int& w, int& h) const;
    int find_free_sprite() const;  // 65503 down to 0; -1 when none
    int find_free_font() const;    // 31 down to 0; -1 when none
    int find_free_screen() const;  // 31 down to 0; -1 when none
    void get_font_cell_size(int font, int& cw, int& ch) const;
    // Image writing (gfx2d/image_save.cpp).
    bool read_sprite_pixels(int sprite, ImageBuffer& out);
    bool save_sprite(int sprite, const char* file);
    bool save_screen(const char* file);
    // Fonts (gfx2d/font_load.cpp).
    bool load_font(int font, const char* file);
    void build_default_font(int font);
    // Collision (gfx2d/collision.cpp). Samples outside a mask count as transparent.
    bool sprite_collision(int a, int b, int xa, int ya, int xb, int yb);
    bool anim_collision(int a, int frame_a, int xa, int ya, int b, int frame_b, int xb, int yb);
    bool alpha_masks_overlap(int a, int xa, int ya, int b, int xb, int yb, int left, int top, int right, int bottom);
    void cache_alpha_mask(int sprite);
    void free_alpha_mask(int sprite);  // grabs call it when they refill a sprite
    // Backgrounds (gfx2d/background.cpp).
    bool load_background(int slot, const char* file);
    void delete_background(int slot);
    // Texture backup to a temporary file and back (gfx2d/texture_backup.cpp).
    bool backup_textures(bool restore);

    // ---- Drawing and offscreen screens (draw helper files) ------------------
    // Declared here because the window code calls them.
    void bind_sprite_texture(int sprite, int second, bool mipmapped, const uint32_t* names);  // gfx2d/sprite_draw.cpp
    void end_screen();                                                                        // gfx2d/screens.cpp

    // Sprite and animation drawing (gfx2d/sprite_draw.cpp)
    void draw_sprite(int sprite, int x, int y);
    void stretch_sprite(int sprite, int x, int y, int w, int h);
    void rotozoom_sprite(int sprite, int x, int y, float angle, float zoom);
    void set_anim_frame_size(int sprite, uint16_t frame_w, uint16_t frame_h);
    void draw_anim(int sprite, int frame, int x, int y);
    void stretch_anim(int sprite, int frame, int x, int y, int w, int h);
    void rotozoom_anim(int sprite, int frame, int x, int y, float angle, float zoom);
    void draw_sprite_billboard(int sprite, float x, float y, float z, float size);
    void set_transparent_colour(uint32_t colour);
    // Text printing (gfx2d/text_print.cpp)
    void print_text(int font, const char* text, float x, float y, float z, bool proportional, bool scaled);
    int text_width(int font, const char* text, bool proportional);
    void print_text_overlay(int font, const char* text, float x, float y, float z, float size, bool proportional);
    // 2D primitives (gfx2d/primitives.cpp)
    void set_pixel(int x, int y, uint32_t colour);
    uint32_t get_pixel(int x, int y);
    void draw_line(int x1, int y1, int x2, int y2, uint32_t colour);
    void fill_rect(int x, int y, int w, int h, uint32_t colour);
    bool grab_sprite(int sprite, int x, int y, int w, int h);
    void copy_screen_to_background(int slot);
    uint32_t pixel_readback_test();
    // Polygon lists (gfx2d/polygon_list.cpp)
    void poly_start(int sprite, int mode);
    void poly_add_vertex(float x, float y, float u, float v, uint32_t colour);
    void poly_end();
    // Offscreen screens (gfx2d/screens.cpp)
    bool create_screen(int screen, int sprite, int w, int h);
    void use_screen(int screen);
};

// Framebuffer-object support of offscreen screens (gfx2d/screens.cpp).
void fbo_load_entry_points();
void fbo_destroy(ScreenEntry& entry);
bool fbo_create(ScreenEntry& entry, int width, int height, uint32_t texture, bool with_depth);

// The multiply of glOrtho, in single precision, applied with glMultMatrixf.
void gl_mult_ortho_matrix(float left, float right, float bottom, float top, float near_z, float far_z);

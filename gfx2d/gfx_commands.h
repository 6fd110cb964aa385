// The 2D commands a program calls: free functions over the one graphics object that
// start-up made. They convert the program's numbers, supply the current font and colour
// key, resolve media names and turn failures into error codes; the drawing is the object's.
#pragma once

#include <cstdint>

#include "core/rt_array.h"

// Every draw, load and query below ignores a sprite, screen or font number outside its
// table (draws do nothing, queries answer 0, loads store error 7).

// --- frame and state ----------------------------------------------------------------
void gfx_clear_screen(uint32_t colour);          // drop background 0, clear to colour
void gfx_set_alpha_mode(double mode);            // 0 off, >0 additive, <0 normal; |mode| capped at 1
void gfx_set_alpha_test(double value);           // below 1.0 turns the alpha test on
void gfx_set_smoothing(int flag);                // 1 linear, 0 nearest filtering
void gfx_set_transparency(uint32_t colour);      // colour key of later loads
void gfx_limit_fps(double fps, int vsync);
bool gfx_is_fullscreen();
double gfx_get_last_frame_ms();                  // 1.0 before the first frame

// --- backgrounds ---------------------------------------------------------------------
void gfx_load_background(const char* file);
void gfx_use_screen_as_background();

// --- sprites and animations ----------------------------------------------------------
void gfx_load_sprite(const char* file, int sprite);
void gfx_load_anim(const char* file, int sprite, int frame_w, int frame_h);
void gfx_load_normal_map_sprite(const char* file, int sprite);
void gfx_set_anim_frame_size(int sprite, int frame_w, int frame_h);
void gfx_draw_sprite(int sprite, int x, int y);
void gfx_stretch_sprite(int sprite, int x, int y, int w, int h);
void gfx_rotate_sprite(int sprite, int x, int y, double angle);
void gfx_rotozoom_sprite(int sprite, int x, int y, double angle, double zoom);
void gfx_zoom_sprite(int sprite, int x, int y, double zoom_x, double zoom_y);
void gfx_draw_anim(int sprite, int frame, int x, int y);
void gfx_stretch_anim(int sprite, int frame, int x, int y, int w, int h);
void gfx_rotozoom_anim(int sprite, int frame, int x, int y, double angle, double zoom);
bool gfx_grab_sprite(int sprite, int x, int y, int w, int h);
int gfx_find_free_sprite();
void gfx_get_sprite_size(int sprite, int& w, int& h);
void gfx_get_sprite_size_d(double sprite, double& w, double& h);
uint32_t gfx_get_sprite_texture(int sprite);
bool gfx_sprite_collision(int a, int xa, int ya, int b, int xb, int yb);
bool gfx_anim_collision(int a, int frame_a, int xa, int ya, int b, int frame_b, int xb, int yb);
bool gfx_save_screen(const char* file);
bool gfx_save_sprite(const char* file, int sprite);

// Pixel arrays: 32-bit integers, one a pixel, red in the low byte and alpha in the high byte.
bool gfx_pixels_to_sprite(RtArray<int32_t>* pixels, int sprite, int w, int h);
bool gfx_sprite_to_pixels(RtArray<int32_t>* pixels, int sprite);
bool gfx_load_image_pixels(const char* file, RtArray<int32_t>* pixels, int& w, int& h);

// --- text ------------------------------------------------------------------------------
void gfx_load_font(const char* file, int font);
void gfx_set_font(int font, double scale);
int gfx_get_font();
int gfx_find_free_font();
void gfx_print(const char* text, double x, double y, int proportional);
int gfx_text_width(const char* text, int proportional);
int gfx_text_width_alt(const char* text, int proportional);
void gfx_get_font_size(int& w, int& h);
void gfx_get_font_size_d(double& w, double& h);

// --- primitives --------------------------------------------------------------------
void gfx_set_pixel(int x, int y, uint32_t colour);
uint32_t gfx_get_pixel(int x, int y);
void gfx_draw_line(int x1, int y1, int x2, int y2, uint32_t colour);
void gfx_draw_rect(int x, int y, int w, int h, uint32_t colour);

// --- polygon lists -----------------------------------------------------------------
void gfx_poly_start(int sprite, int mode);      // mode 0 fan, 1 triangles, 2 strip
void gfx_poly_vertex(double x, double y, double u, double v, uint32_t colour);
void gfx_poly_new_strip();
void gfx_poly_end();

// --- offscreen screens, viewport and orientation -------------------------------------
bool gfx_create_screen(int screen, int sprite, int w, int h);
void gfx_use_screen(int screen);                 // -1 or below: back to the window
int gfx_find_free_screen();
void gfx_get_screen_size(int& w, int& h);
void gfx_get_screen_size_d(double& w, double& h);
void gfx_set_viewport(int x, int y, int w, int h);
void gfx_get_viewport(int& x, int& y, int& w, int& h);
void gfx_get_viewport_d(double& x, double& y, double& w, double& h);
void gfx_set_orientation(int orientation);       // clamped to 0..3
int gfx_get_orientation();
void gfx_get_desktop_size(int& w, int& h);
void gfx_get_desktop_size_d(double& w, double& h);

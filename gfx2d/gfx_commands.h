// The 2D commands a program calls: free functions over the one graphics object that
// start-up made. They convert the program's numbers, supply the current font and colour
// key, resolve media names and turn failures into error codes; the drawing is the object's.
#pragma once

#include <cstdint>

#include "core/rt_array.h"

// Every draw, load and query below ignores a sprite, screen or font number outside its
// table (draws do nothing, queries answer 0, loads store error 7).

// Colours, here and in every command below, are 0xBBGGRR: red in the low byte, blue in the high
// one, so 0x0000FF is red and 0xFF0000 blue (the reverse of the web's #RRGGBB).

// --- frame and state ----------------------------------------------------------------
// Drops background 0 and clears every later frame to colour (0x00BBGGRR; 0xFFFFFFFF: no clearing).
void gfx_clear_screen(uint32_t colour);
// Blending of later draws: 0 off, above 0 additive, below 0 normal; |mode| (at most 1) is the opacity.
void gfx_set_alpha_mode(double mode);
// Draws only texels whose alpha passes value (0..1); 1.0 or above turns the test off.
void gfx_set_alpha_test(double value);
// Texture filtering of later draws: non-zero linear, 0 nearest.
void gfx_set_smoothing(int flag);
// The colour key (0x00BBGGRR) that later sprite loads make transparent.
void gfx_set_transparency(uint32_t colour);
// Paces show_screen to fps frames a second (0 or less: as fast as 500); vsync non-zero waits for the display.
void gfx_limit_fps(double fps, int vsync);
// Whether the window covers the screen in a full-screen mode.
bool gfx_is_fullscreen();
// Milliseconds between the last two presented frames; 1.0 before the first frame.
double gfx_get_last_frame_ms();

// --- backgrounds ---------------------------------------------------------------------
// Loads a BMP, PNG or JPEG (disk first, then the media archive) as background 0, drawn behind every
// frame; a missing or unreadable picture stores error 2 and clears to black instead.
void gfx_load_background(const char* file);
// Makes what is on the screen now background 0.
void gfx_use_screen_as_background();

// --- sprites and animations ----------------------------------------------------------
// Sprites are numbered 0..65502. Positions are the top-left corner in screen pixels, angles are
// degrees clockwise, zooms are factors (1.0 the picture's own size).

// Loads a BMP, PNG or JPEG into a sprite, keying out the transparent colour; an empty name only
// empties the slot. Error 7 for a number outside the table, 2 for a missing or unreadable file.
void gfx_load_sprite(const char* file, int sprite);
// Loads a sprite sheet and splits it into frame_w x frame_h frames, numbered left to right, top down.
void gfx_load_anim(const char* file, int sprite, int frame_w, int frame_h);
// Loads a picture of surface normals (for the 3D scene's bump mapping) into a sprite; errors as a load.
void gfx_load_normal_map_sprite(const char* file, int sprite);
// Splits a loaded sprite into frames of frame_w x frame_h pixels for the animation draws.
void gfx_set_anim_frame_size(int sprite, int frame_w, int frame_h);
// Draws a sprite at its own size.
void gfx_draw_sprite(int sprite, int x, int y);
// Draws a sprite stretched to w x h pixels.
void gfx_stretch_sprite(int sprite, int x, int y, int w, int h);
// Draws a sprite turned by angle degrees about its centre.
void gfx_rotate_sprite(int sprite, int x, int y, double angle);
// Draws a sprite turned about its centre and scaled by zoom.
void gfx_rotozoom_sprite(int sprite, int x, int y, double angle, double zoom);
// Draws a sprite scaled by zoom_x and zoom_y about its centre.
void gfx_zoom_sprite(int sprite, int x, int y, double zoom_x, double zoom_y);
// Draws frame number frame of an animation sprite; nothing when the sprite has no frame size.
void gfx_draw_anim(int sprite, int frame, int x, int y);
// Draws one frame of an animation stretched to w x h pixels.
void gfx_stretch_anim(int sprite, int frame, int x, int y, int w, int h);
// Draws one frame of an animation turned about its centre and scaled by zoom.
void gfx_rotozoom_anim(int sprite, int frame, int x, int y, double angle, double zoom);
// Copies the w x h pixels at (x, y) of the screen into a sprite; false when it cannot.
bool gfx_grab_sprite(int sprite, int x, int y, int w, int h);
// The highest free sprite number, or -1 when every slot holds a picture.
int gfx_find_free_sprite();
// The picture's width and height in pixels (0, 0 for an empty slot); _d takes and gives doubles.
void gfx_get_sprite_size(int sprite, int& w, int& h);
void gfx_get_sprite_size_d(double sprite, double& w, double& h);
// The GL texture name that holds the sprite, 0 for none (for drawing with GL directly).
uint32_t gfx_get_sprite_texture(int sprite);
// Whether two sprites drawn at these positions overlap in a pixel that is solid in both.
bool gfx_sprite_collision(int a, int xa, int ya, int b, int xb, int yb);
// Whether two animation frames drawn at these positions overlap in a pixel solid in both.
bool gfx_anim_collision(int a, int frame_a, int xa, int ya, int b, int frame_b, int xb, int yb);
// Writes the screen to a file: PNG or JPEG by the name's ending, else BMP. False and error 2 on failure.
bool gfx_save_screen(const char* file);
// Writes a sprite's picture to a file as gfx_save_screen does. False and error 2 on failure.
bool gfx_save_sprite(const char* file, int sprite);

// Pixel arrays: 32-bit integers, one a pixel, red in the low byte and alpha in the high byte.
// Makes a sprite of a w x h array (its count must be w * h); false on a size mismatch.
bool gfx_pixels_to_sprite(RtArray<int32_t>* pixels, int sprite, int w, int h);
// Fills the array with a sprite's pixels, rows top down; false for an empty slot.
bool gfx_sprite_to_pixels(RtArray<int32_t>* pixels, int sprite);
// Reads a picture file straight into an array and its size, keyed as a sprite load; false and error 2
// for a missing file, false for an unreadable one.
bool gfx_load_image_pixels(const char* file, RtArray<int32_t>* pixels, int& w, int& h);

// --- text ------------------------------------------------------------------------------
// Fonts are numbered 0..31; the current font and its scale serve every print.

// Loads a bitmap font (16 x 16 character cells in one picture) and makes it current; a missing
// file stores error 2 and builds the built-in font there, a number outside 0..31 stores error 7.
void gfx_load_font(const char* file, int font);
// Makes a font current and sets its scale (1.0 its own size); error 7 outside 0..31.
void gfx_set_font(int font, double scale);
// The current font's number.
int gfx_get_font();
// The highest font number without a font, or -1 when all are loaded.
int gfx_find_free_font();
// Prints text with the current font at (x, y), the top-left of its first cell; proportional
// non-zero spaces characters by their inked width, 0 by the whole cell.
void gfx_print(const char* text, double x, double y, int proportional);
// The width in pixels that gfx_print would give the text; the _alt form is the same measure.
int gfx_text_width(const char* text, int proportional);
int gfx_text_width_alt(const char* text, int proportional);
// The current font's cell size in pixels after its scale; 0, 0 when there is none.
void gfx_get_font_size(int& w, int& h);
void gfx_get_font_size_d(double& w, double& h);

// --- primitives --------------------------------------------------------------------
// Colours are 0x00BBGGRR; positions are screen pixels from the top left.

// Sets one pixel of the screen.
void gfx_set_pixel(int x, int y, uint32_t colour);
// Reads one pixel of the screen as drawn so far; 0 outside it.
uint32_t gfx_get_pixel(int x, int y);
// Draws a one-pixel line between two points, both ends included.
void gfx_draw_line(int x1, int y1, int x2, int y2, uint32_t colour);
// Fills a w x h rectangle.
void gfx_draw_rect(int x, int y, int w, int h, uint32_t colour);

// --- polygon lists -----------------------------------------------------------------
// A polygon list is started, given vertices, and drawn at its end, textured with a sprite (a
// number outside the table draws untextured).
void gfx_poly_start(int sprite, int mode);      // mode 0 fan, 1 triangles, 2 strip
// Adds a vertex at (x, y) with texture coordinates u, v (0..1 over the picture) and a colour.
void gfx_poly_vertex(double x, double y, double u, double v, uint32_t colour);
// Starts a new fan or strip within the same list.
void gfx_poly_new_strip();
// Draws the list and ends it.
void gfx_poly_end();

// --- offscreen screens, viewport and orientation -------------------------------------
// Screens are numbered 0..31; each draws into a sprite that can then be drawn like any other.

// Makes screen number screen a w x h drawing surface held by sprite; false when it cannot.
bool gfx_create_screen(int screen, int sprite, int w, int h);
// Sends later drawing to a screen; -1 or below sends it back to the window.
void gfx_use_screen(int screen);
// The highest unused screen number, or -1 when all are made.
int gfx_find_free_screen();
// The size of what is drawn into now (the screen in use, else the window as oriented).
void gfx_get_screen_size(int& w, int& h);
void gfx_get_screen_size_d(double& w, double& h);
// Limits drawing to a rectangle of the window; w or h 0 means the whole window. Leaves 3D mode.
void gfx_set_viewport(int x, int y, int w, int h);
// The viewport rectangle in force.
void gfx_get_viewport(int& x, int& y, int& w, int& h);
void gfx_get_viewport_d(double& x, double& y, double& w, double& h);
// Turns the whole picture by orientation quarter turns (clamped to 0..3) and resets the viewport.
void gfx_set_orientation(int orientation);
// The orientation in force, 0..3.
int gfx_get_orientation();
// The desktop's size in pixels when the runtime started.
void gfx_get_desktop_size(int& w, int& h);
void gfx_get_desktop_size_d(double& w, double& h);

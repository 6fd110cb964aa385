// The textured-draw plumbing every 2D and 3D draw passes through: binding a sprite's texture,
// the four-corner fan, the text/billboard vertex array, and the sprite batch. Plain draws of
// whole sprites and animation frames are queued and drawn together per texture, because the
// game draws hundreds of them a frame; anything else flushes the queue first.
#pragma once

#include <cstdint>

class OpenGLRainbows;

// One corner of a quad: position in pixels of the 2D projection and texture coordinates.
struct QuadCorner {
    float x, y, u, v;
};
struct Quad {
    QuadCorner corners[4];
};

// Draws the four corners as one triangle fan. Texture coordinates are given only while a
// sprite is bound; the bound texture's wrap becomes GL_CLAMP_TO_EDGE.
void draw_quad_fan(const Quad& quad);

// Draws the graphics object's text_vertices with the given GL primitive.
void draw_vertex_array(OpenGLRainbows& graphics, unsigned primitive);

// The sprite last bound on texture unit 0 (-1: texturing off). Kept in the polygon list.
int bound_sprite_get();
// Forget the binding (a sprite's textures were deleted): the next bind reaches GL.
void bound_sprite_reset();

// Draws whatever sprite quads are still queued. Every path that changes GL state, reads
// pixels, switches the draw target or presents must call it first; the drawing code of this
// folder does so itself.
void draw_batch_flush();
// Queuing can be switched off; pictures must be the same either way.
void draw_batch_set_enabled(bool enabled);
bool draw_batch_enabled();

// Debug markers drawn into the 3D scene: axes, a point, a line, a wire sphere
// and a wire box. Each routine leaves GL at rest for the scene's own drawing:
// lighting back when the scene has lights, smoothing and colour material off,
// width and point size 1, the colour white with the graphics alpha.
#include <GL/gl.h>

#include <cmath>

#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"
#include "scene3d/debug_shapes.h"
#include "scene3d/rainbows3d.h"

namespace {
void set_colour(uint32_t colour) {
    gl_colour_cache.set(float(colour & 255) / 255.0f, float((colour >> 8) & 255) / 255.0f,
                        float((colour >> 16) & 255) / 255.0f, 1.0f);
}
void restore_colour(const OpenGLRainbows* g) { gl_colour_cache.set(1.0f, 1.0f, 1.0f, g ? g->alpha : 1.0f); }
// A size that is not a number would leave GL's old one; draw at 1 instead.
float usable_size(float s) { return std::isnan(s) ? 1.0f : s; }

void unbind_textures(OpenGLRainbows* g) {
    if (g) g->bind_sprite_texture(-1, -1, false, nullptr);
}
// Lighting is paused only when the scene has lights, so a scene without them
// keeps whatever lighting state the program left.
void pause_lighting(uint8_t light_mask) {
    if (light_mask) gl_cache_disable(GLC_LIGHTING);
}
void resume_lighting(uint8_t light_mask) {
    if (light_mask) gl_cache_enable(GLC_LIGHTING);
}

// The state the wire shapes draw in: no texture, blending or lighting, the
// colour as material, lines of the given width; end_wire puts it back.
void begin_wire(OpenGLRainbows* g, uint8_t light_mask, uint32_t colour, int16_t width) {
    draw_batch_flush();
    pause_lighting(light_mask);
    unbind_textures(g);
    gl_cache_disable(GLC_BLEND);
    gl_cache_enable(GLC_COLOR_MATERIAL);
    glLineWidth(float(width));
    glPushMatrix();
    set_colour(colour);
}
void end_wire(const OpenGLRainbows* g, uint8_t light_mask) {
    glLineWidth(1.0f);
    gl_cache_disable(GLC_COLOR_MATERIAL);
    glPopMatrix();
    resume_lighting(light_mask);
    restore_colour(g);
}
}  // namespace

void Rainbows3D::draw_axes(float x, float y, float z) {
    draw_batch_flush();
    glPushMatrix();
    glLoadMatrixf(view_matrix);
    gl_cache_enable(GLC_LINE_SMOOTH);
    const bool bound = graphics && bound_sprite_get() >= 0;
    if (bound) glDisable(GL_TEXTURE_2D);
    pause_lighting(light_mask);
    glTranslatef(x, y, z);
    glScalef(20.0f, 20.0f, 20.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    static constexpr uint32_t colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int axis = 0; axis < 3; ++axis) {
        set_colour(colours[axis]);
        glVertexPointer(3, GL_FLOAT, 0, axis_arrow_strip(axis));
        glDrawArrays(GL_LINE_STRIP, 0, 8);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    resume_lighting(light_mask);
    gl_cache_disable(GLC_LINE_SMOOTH);
    gl_cache_disable(GLC_COLOR_MATERIAL);
    if (bound) glEnable(GL_TEXTURE_2D);
    restore_colour(graphics);
    glPopMatrix();
}

void Rainbows3D::draw_point_3d(const float point[3], uint32_t colour, float size) {
    draw_batch_flush();
    glPushMatrix();
    gl_cache_enable(GLC_COLOR_MATERIAL);
    set_colour(colour);
    gl_cache_enable(GLC_POINT_SMOOTH);
    pause_lighting(light_mask);
    unbind_textures(graphics);
    glPointSize(usable_size(size));
    glBegin(GL_POINTS);
    glVertex3f(point[0], point[1], point[2]);
    glEnd();
    glPointSize(1.0f);
    gl_cache_disable(GLC_POINT_SMOOTH);
    restore_colour(graphics);
    gl_cache_disable(GLC_COLOR_MATERIAL);
    resume_lighting(light_mask);
    glPopMatrix();
}

void Rainbows3D::draw_line_3d(const float start[3], const float end[3], uint32_t colour, float width) {
    draw_batch_flush();
    glPushMatrix();
    gl_cache_enable(GLC_COLOR_MATERIAL);
    set_colour(colour);
    pause_lighting(light_mask);
    unbind_textures(graphics);
    glLineWidth(usable_size(width));
    gl_cache_enable(GLC_LINE_SMOOTH);
    glBegin(GL_LINES);
    glVertex3f(start[0], start[1], start[2]);
    glVertex3f(end[0], end[1], end[2]);
    glEnd();
    glLineWidth(1.0f);
    gl_cache_disable(GLC_LINE_SMOOTH);
    restore_colour(graphics);
    gl_cache_disable(GLC_COLOR_MATERIAL);
    resume_lighting(light_mask);
    glPopMatrix();
}

void Rainbows3D::draw_wire_sphere(const float centre[3], float radius, uint32_t colour, int16_t width) {
    begin_wire(graphics, light_mask, colour, width);
    const std::vector<float> loops = wire_sphere_loops(centre, radius);
    for (size_t i = 0; i + 9 <= loops.size(); i += 9) {
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; ++k) glVertex3fv(&loops[i + 3 * k]);
        glEnd();
    }
    end_wire(graphics, light_mask);
}

void Rainbows3D::draw_wire_box(const float centre[3], const float a[3], const float b[3], const float c[3],
                               uint32_t colour, int16_t width) {
    begin_wire(graphics, light_mask, colour, width);
    const std::vector<float> edges = wire_box_edges(centre, a, b, c);
    glBegin(GL_LINES);
    for (size_t i = 0; i + 3 <= edges.size(); i += 3) glVertex3fv(&edges[i]);
    glEnd();
    end_wire(graphics, light_mask);
}

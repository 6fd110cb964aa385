// The eight fixed-function GL lights and the effect light. A light's kind
// follows from its vectors and cut-off; positions are given to GL in the
// current model-view space, so a light set after the camera sits in the world.
#include <GL/gl.h>

#include <cmath>

#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/sprite_draw.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/scene_math.h"

// Sets up one light per call, taking either the effect-light path or the GL path by the sign of n.
// Negative numbers only store the effect light's state and mode, which this code does not pass to
// GL. The others update a GL light and light_mask, whose last cleared bit also turns lighting off.
// GL transforms positions as they are given, so set_camera has to run before the lights are set.
void Rainbows3D::set_light(int32_t n, uint32_t colour, float x, float y, float z, float dx, float dy, float dz,
                           float cutoff, bool marker) {
    if (n < 0) {
        effect_light_on = std::fabs(cutoff) >= 0.00001f ? 1 : 0;
        if (effect_light_on) {
            shadow_colour = colour;
            effect_light_position[0] = x;
            effect_light_position[1] = y;
            effect_light_position[2] = z;
        }
        if (n == -1) {
            effect_mode = 1;
        } else if (n == -3) {
            effect_mode = 3;
            leave_3d_mode(effect_light_on);
        } else {
            effect_mode = 2;
        }
        return;
    }
    draw_batch_flush();
    // Numbers above 7 wrap round, so 10 addresses light 2.
    const int i = n & 7;
    const GLenum light = GL_LIGHT0 + i;
    if (cutoff == 0.0f) {
        glDisable(light);
        light_mask = uint8_t(light_mask & ~(1u << i));
        if (light_mask == 0) gl_cache_disable(GLC_LIGHTING);
        return;
    }
    gl_cache_enable(GLC_LIGHTING);
    glEnable(light);
    light_mask = uint8_t(light_mask | (1u << i));
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Red sits in the lowest byte: 0x80C8FF becomes about 1.0, 0.78, 0.50.
    const GLfloat c4[4] = {float(colour & 255) / 255.0f, float((colour >> 8) & 255) / 255.0f,
                           float((colour >> 16) & 255) / 255.0f, 1.0f};
    const GLfloat black[4] = {0, 0, 0, 1};
    float dir[3] = {dx, dy, dz};
    // With all six numbers zero this case wins over any non-zero cut-off, and no marker is drawn.
    const bool is_default = x == 0.0f && y == 0.0f && z == 0.0f && dx == 0.0f && dy == 0.0f && dz == 0.0f;
    if (is_default) {
        const GLfloat pos[4] = {0, 0, 1, 0};
        glLightfv(light, GL_POSITION, pos);
        glLightfv(light, GL_DIFFUSE, c4);
        glLightfv(light, GL_SPECULAR, black);
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
    } else if (cutoff == 180.0f) {
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        // With w = 0 GL reads the position as the direction towards the light, the reverse of the
        // way it shines, hence the negation.
        float d[3] = {-dx, -dy, -dz};
        vec3_normalise_if_long(d);
        const GLfloat pos[4] = {d[0], d[1], d[2], 0.0f};
        glLightfv(light, GL_POSITION, pos);
        glLightfv(light, GL_DIFFUSE, c4);
        glLightfv(light, GL_SPECULAR, black);
    } else if (cutoff > 90.0f) {
        // In GL 180 means no cone, so this light shines all round and dx, dy, dz go unused.
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        const GLfloat pos[4] = {x, y, z, 1.0f};
        glLightfv(light, GL_POSITION, pos);
        glLightfv(light, GL_DIFFUSE, c4);
        glLightfv(light, GL_SPECULAR, c4);
    } else {
        // GL refuses a cut-off outside 0..90 (leaving an error pending and the
        // old cut-off in place), so such a value is not sent at all.
        if (cutoff >= 0.0f && cutoff <= 90.0f) glLightf(light, GL_SPOT_CUTOFF, cutoff);
        vec3_normalise_if_long(dir);
        const GLfloat pos[4] = {x, y, z, 1.0f};
        glLightfv(light, GL_POSITION, pos);
        glLightfv(light, GL_SPOT_DIRECTION, dir);
        glLightfv(light, GL_DIFFUSE, c4);
        glLightfv(light, GL_SPECULAR, c4);
    }
    glPopMatrix();
    if (marker && !is_default) {
        const float p[3] = {x, y, z};
        draw_point_3d(p, 0x80C8FFu, 40.0f);
        if (cutoff <= 90.0f) {
            float d[3] = {dx, dy, dz};
            vec3_normalise_if_long(d);
            const float e[3] = {x + 500.0f * d[0], y + 500.0f * d[1], z + 500.0f * d[2]};
            draw_line_3d(p, e, 0x6CAAE1u, 3.0f);
        }
    }
}

// Shines from the eye towards the origin: an eye at (0, 0, 10) gives GL the position (0, 0, 1, 0).
// An eye at the origin makes every vector zero and lands in set_light's default case.
void Rainbows3D::set_light_default(int32_t n, uint32_t colour) {
    set_light(n, colour, eye[0], eye[1], eye[2], -eye[0], -eye[1], -eye[2], 180.0f, false);
}

// The render state of a 3D frame: entering it (viewport, projection, fixed GL
// state, camera), the stencil shadow pass opened and resolved by
// leave_3d_mode, culling, depth test, fog and the texture offset. GL
// capabilities go through the shared enable cache and colours through the
// shared colour cache, so 2D and 3D never disagree about what GL holds.
#include <GL/gl.h>

#include <cmath>

#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"
#include "scene3d/rainbows3d.h"

void frustum_matrix(float l, float r, float b, float t, float n, float f, float out[16]) {
    make_frustum_matrix(l, r, b, t, n, f, out);
    glMultMatrixf(out);
}

void ortho_matrix(float l, float r, float b, float t, float n, float f, float out[16]) {
    make_ortho_matrix(l, r, b, t, n, f, out);
    glMultMatrixf(out);
}

namespace {
// The projection's quarter turn for each screen orientation, column-major.
void orientation_turn(int o, float m[16]) {
    mat4_identity(m);
    if (o == 1) {
        m[0] = 0, m[1] = -1, m[4] = 1, m[5] = 0;
    } else if (o == 2) {
        m[0] = -1, m[5] = -1;
    } else if (o == 3) {
        m[0] = 0, m[1] = 1, m[4] = -1, m[5] = 0;
    }
}
}  // namespace

void Rainbows3D::begin_3d(float near_z, float far_z, float fov) {
    draw_batch_flush();
    if (graphics) graphics->depth_clear_pending = 1;
    leave_3d_mode(0);
    const float angle = fov + 5.0f > 89.0f ? SCENE_ANGLE_89 : (fov + 5.0f) * SCENE_DEG_TO_RAD;
    view_cone_tangent = std::tan(angle);
    near_plane = near_z;
    far_plane = far_z;
    set_camera_up(0.0f, 1.0f, 0.0f);

    int32_t vp[4] = {0, 0, 1, 1};
    if (graphics)
        for (int i = 0; i < 4; ++i) vp[i] = graphics->viewport[i];
    const int vx = vp[0], vy = vp[1], vw = vp[2], vh = vp[3];
    glMatrixMode(GL_PROJECTION);
    const bool on_screen = graphics && graphics->current_screen >= 0 && graphics->current_screen < SCREEN_COUNT;
    if (on_screen) {
        const int s = graphics->screens[graphics->current_screen].sprite;
        const int h = graphics->sprites && s >= 0 && s < SPRITE_TABLE_SIZE ? graphics->sprites[s].image_height : vh;
        glViewport(vx, h - vh - vy, vw, vh);
        glLoadIdentity();
    } else {
        const int o = graphics && graphics->orientation >= 0 && graphics->orientation <= 3 ? graphics->orientation : 0;
        float turn[16];
        orientation_turn(o, turn);
        glLoadMatrixf(turn);
        // The window rectangle the 2D viewport uses for this orientation, so
        // the 3D picture is the upright one turned, not a rejected negative size.
        const int ww = graphics ? graphics->width : vw, wh = graphics ? graphics->height : vh;
        int left = vx, top = vy, rw = vw, rh = vh;
        switch (o) {
            case 1: left = ww - vy - vh; top = vx; rw = vh; rh = vw; break;
            case 2: left = ww - vx - vw; top = wh - vy - vh; break;
            case 3: left = vy; top = wh - vx - vw; rw = vh; rh = vw; break;
            default: break;
        }
        glViewport(left, wh - rh - top, rw, rh);
    }
    const float aspect = float(vw) / float(vh);
    if (fov > 0.0f) {
        const float t = near_z * tangent_polynomial(fov * SCENE_PI / 360.0f);
        frustum_matrix(-t * aspect, t * aspect, -t, t, near_z, far_z, projection_matrix);
    } else {
        const float t = 100.0f * near_z * tangent_polynomial(-fov * SCENE_PI / 360.0f);
        ortho_matrix(-t * aspect, t * aspect, -t, t, near_z, far_z, projection_matrix);
        view_cone_tangent = std::tan(SCENE_ANGLE_89);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    gl_cache_enable(GLC_CULL_FACE);
    glFrontFace(GL_CCW);
    for (int c : {GLC_FOG, GLC_LINE_SMOOTH, GLC_POINT_SMOOTH, GLC_POLYGON_SMOOTH, GLC_POLYGON_OFFSET_POINT,
                  GLC_AUTO_NORMAL})
        gl_cache_disable(c);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_FOG_HINT, GL_NICEST);
    for (int c : {GLC_STENCIL_TEST, GLC_NORMALIZE, GLC_LIGHTING}) gl_cache_disable(c);
    glShadeModel(GL_SMOOTH);
    gl_cache_enable(GLC_DITHER);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    // Colour material must track the diffuse colour only before anything
    // enables it: at GL's default (ambient and diffuse) Mesa latches the
    // current colour into the ambient material and lit pictures would depend
    // on the order of calls.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    gl_cache_enable(GLC_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    sphere_mapping = 0;
    effect_light_on = 0;
    transforms.reset();
    set_cull_mode(0);
    texture_offset[0] = texture_offset[1] = 0.0f;
    if (graphics) graphics->bind_sprite_texture(-1, -1, false, nullptr);
    eye[0] = eye[1] = eye[2] = 0.0f;
    target[0] = target[1] = 0.0f;
    target[2] = -1.0f;
    load_look_at(eye[0], eye[1], eye[2], target[0], target[1], target[2], camera_up[0], camera_up[1], camera_up[2],
                 view_matrix);
    transforms.reset();
    update_frustum();
}

void Rainbows3D::leave_3d_mode(int mode) {
    if (pass_flag == mode) return;
    pass_flag = mode;
    draw_batch_flush();
    if (mode != 0) {
        glShadeModel(GL_FLAT);
        glColorMask(0, 0, 0, 0);
        gl_cache_enable(GLC_STENCIL_TEST);
        glDepthMask(0);
        glStencilFunc(GL_ALWAYS, 0, 0);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        return;
    }
    glCullFace(GL_BACK);
    glDepthMask(1);
    glDepthFunc(GL_LEQUAL);
    glColorMask(1, 1, 1, 1);
    if (graphics) {
        GLint stencil_bits = 0, gl_viewport[4];
        glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
        glGetIntegerv(GL_VIEWPORT, gl_viewport);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        graphics->set_default_gl_state();
        gl_cache_enable(GLC_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        graphics->alpha = 0.5f;
        gl_colour_cache.set(1.0f, 1.0f, 1.0f, 0.5f);
        // Without stencil bits the test passes everywhere and the fill would
        // darken the whole viewport, so such a target gets nothing.
        if (stencil_bits > 0) {
            gl_cache_enable(GLC_STENCIL_TEST);
            glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            graphics->fill_rect(0, 0, graphics->viewport[2], graphics->viewport[3], shadow_colour);
            draw_batch_flush();
        }
        gl_cache_disable(GLC_BLEND);
        graphics->alpha = 1.0f;
        gl_colour_cache.set(1.0f, 1.0f, 1.0f, 1.0f);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // The 2D state took the whole target; a 3D frame going on after the
        // pass keeps its own rectangle, as it keeps its matrices.
        glViewport(gl_viewport[0], gl_viewport[1], gl_viewport[2], gl_viewport[3]);
    }
    glShadeModel(GL_SMOOTH);
    gl_cache_enable(GLC_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    gl_cache_disable(GLC_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    gl_cache_enable(GLC_CULL_FACE);
    glCullFace(GL_BACK);
    set_cull_mode(cull_mode);
}

void Rainbows3D::leave_3d_clear_depth() {
    leave_3d_mode(0);
    draw_batch_flush();
    glClear(GL_DEPTH_BUFFER_BIT);
}

void Rainbows3D::set_cull_mode(int mode) {
    cull_mode = static_cast<int8_t>(mode);
    draw_batch_flush();
    if (cull_mode == 0) {
        gl_cache_disable(GLC_CULL_FACE);
    } else if (cull_mode == 1) {
        glFrontFace(GL_CW);
        gl_cache_enable(GLC_CULL_FACE);
    } else if (cull_mode == -1) {
        gl_cache_enable(GLC_CULL_FACE);
        glFrontFace(GL_CCW);
    }
}

void Rainbows3D::set_depth_test(bool on) {
    draw_batch_flush();
    if (on) {
        gl_cache_enable(GLC_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    } else {
        gl_cache_disable(GLC_DEPTH_TEST);
    }
}

void Rainbows3D::set_fog(uint32_t colour, int mode, float a, float b) {
    draw_batch_flush();
    if (colour == 0xFFFFFFFFu) {
        gl_cache_disable(GLC_FOG);
        return;
    }
    gl_cache_enable(GLC_FOG);
    if (mode != 0) {
        glFogf(GL_FOG_MODE, GL_EXP);
        glFogf(GL_FOG_DENSITY, a);
    } else {
        glFogf(GL_FOG_MODE, GL_LINEAR);
        if (a == 0.0f && b == 0.0f) {
            a = near_plane;
            b = far_plane;
        }
        glFogf(GL_FOG_START, a);
        glFogf(GL_FOG_END, b);
    }
    const GLfloat c[4] = {float(colour & 255) / 255.0f, float((colour >> 8) & 255) / 255.0f,
                          float((colour >> 16) & 255) / 255.0f, 0.0f};
    glFogfv(GL_FOG_COLOR, c);
}

void Rainbows3D::set_texture_offset(float u, float v) {
    texture_offset[0] = u;
    texture_offset[1] = v;
}

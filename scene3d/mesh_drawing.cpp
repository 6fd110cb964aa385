// Drawing scene objects with GL vertex arrays straight from the 92-byte
// mesh records: two frames blended, culled against the camera's planes,
// textures on two units, and the effect light's DOT3 bump mapping, cel
// shading with outlines, or stencil shadow volume. An unanimated object at
// frame 0 without effects draws from a static buffer made once, so the
// common case uploads nothing.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "gfx2d/gl_context.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"
#include "scene3d/mesh_draw_rules.h"
#include "scene3d/mesh_normals.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/scene_math.h"

namespace {

constexpr GLsizei STRIDE = sizeof(MeshVertex);

// Word offsets of the record fields GL reads.
constexpr size_t AT_POSITION = offsetof(MeshVertex, x);
constexpr size_t AT_NORMAL = offsetof(MeshVertex, nx);
constexpr size_t AT_UV = offsetof(MeshVertex, u);
constexpr size_t AT_EFFECT = offsetof(MeshVertex, effect_colour);
constexpr size_t AT_RAMP = offsetof(MeshVertex, bitangent);
constexpr size_t AT_COLOUR = offsetof(MeshVertex, r);

bool have_buffers() { return gl_ext.glBindBufferARB && gl_ext.glGenBuffersARB && gl_ext.glBufferDataARB; }

const GLvoid* at(const unsigned char* base, size_t offset) { return base + offset; }

void unit_tex_coords(GLenum unit, const unsigned char* base, size_t offset) {
    if (gl_ext.glClientActiveTextureARB) gl_ext.glClientActiveTextureARB(unit);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, STRIDE, at(base, offset));
}

void active_unit(GLenum unit) {
    if (gl_ext.glActiveTextureARB) gl_ext.glActiveTextureARB(unit);
    if (gl_ext.glClientActiveTextureARB) gl_ext.glClientActiveTextureARB(unit);
}

// Uploads n records into a buffer (made when its name is 0); a static
// buffer that exists is only bound.
void fill_buffer(uint32_t* name, const MeshVertex* src, int32_t n, bool is_static) {
    const bool fresh = *name == 0;
    if (fresh) {
        GLuint b = 0;
        gl_ext.glGenBuffersARB(1, &b);
        *name = b;
    }
    gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, *name);
    if (fresh || !is_static)
        gl_ext.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(n) * STRIDE, src,
                               is_static ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
}

void disable_arrays() {
    for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
        if (!gl_ext.glClientActiveTextureARB && unit != GL_TEXTURE0_ARB) continue;
        if (gl_ext.glClientActiveTextureARB) gl_ext.glClientActiveTextureARB(unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    if (gl_ext.glBindBufferARB) gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// What the steps of one mesh draw share: the blended pair, the level matrix,
// the vertex count and, with the effect light on, the light in object space.
struct MeshDraw {
    TweenFrames pick;
    float matrix[16];
    float alpha = 1.0f;
    bool effect = false;
    bool direct = false;  // drawn straight from the frame's records, nothing blended
    int32_t n = 0;
    float light[3] = {0, 0, 0};
    float inverse[16];
};

bool casts_shadow_volume(const Rainbows3D& scene) { return scene.effect_light_on && scene.effect_mode == 3; }

// A shadow volume reaches past its object, so an object that casts one is
// drawn even when its bounding sphere lies outside the view.
bool outside_view(const Rainbows3D& scene, const MeshFrame& f, const float matrix[16]) {
    const float c[3] = {f.centre_x, f.centre_y, f.centre_z};
    float w[3];
    transform_point(matrix, c, w);
    const float radius = f.radius * matrix_column_scale(matrix);
    bool outside = false;
    for (const auto& p : scene.frustum_planes)
        if (p[0] * w[0] + p[1] * w[1] + p[2] * w[2] + p[3] < -radius) outside = true;
    return outside && !casts_shadow_volume(scene);
}

void begin_mesh_colour(const Rainbows3D& scene, MeshDraw& d) {
    d.alpha = scene.graphics ? scene.graphics->alpha : 1.0f;
    gl_colour_cache.set(1.0f, 1.0f, 1.0f, d.alpha);
    gl_cache_enable(GLC_COLOR_MATERIAL);
}

// Normals, ramp texture or edge table, whichever the effect light's mode reads.
void make_effect_data(Rainbows3D& scene, MeshObjectX& mesh) {
    if (!scene.effect_light_on) return;
    if (scene.effect_mode == 1) {
        mesh_generate_normals(&mesh, true, scene.normal_mode == 2, true);
    } else if (scene.effect_mode == 2) {
        mesh_generate_normals(&mesh, true, false, false);
        scene.create_mesh_textures(&mesh, scene.graphics && scene.graphics->bgra_supported);
    } else if (scene.effect_mode == 3) {
        mesh_generate_normals(&mesh, true, false, false);
        if (mesh.frames[0].triangles.count == 0) mesh.compile();
        scene.weld_vertices(mesh);
    }
}

void plan_mesh_draw(const Rainbows3D& scene, const MeshObjectX& mesh, MeshDraw& d) {
    const MeshFrame& main = mesh.frames[d.pick.main];
    const MeshFrame& other = mesh.frames[d.pick.other];
    d.effect = scene.effect_light_on != 0;
    d.n = drawn_vertex_count(mesh.draw_list.count, main.triangles.count, other.triangles.count);
    d.direct = !d.effect && d.pick.factor == 0.0f && scene.texture_offset[0] == 0.0f &&
               scene.texture_offset[1] == 0.0f;
    if (!d.effect) return;
    if (!invert_gauss_jordan(d.matrix, d.inverse)) std::memcpy(d.inverse, d.matrix, sizeof d.inverse);
    transform_point(d.inverse, scene.effect_light_position, d.light);
}

// The draw list: the two frames blended, shifted by the texture offset, and
// for bump mapping or cel shading each vertex's light term.
void blend_and_shade_vertices(const Rainbows3D& scene, MeshObjectX& mesh, const MeshDraw& d) {
    const float tween = d.pick.factor;
    MeshVertex* out = mesh.draw_list.data;
    const MeshVertex* a = mesh.frames[d.pick.other].triangles.data;
    const MeshVertex* b = mesh.frames[d.pick.main].triangles.data;
    const bool shade =
        d.effect && gl_ext.glMultiTexCoord2fARB && (scene.effect_mode == 1 || scene.effect_mode == 2);
    for (int32_t j = 0; j < d.n; ++j) {
        MeshVertex& r = out[j];
        if (tween != 0.0f) {
            const float* pa = &a[j].x;
            const float* pb = &b[j].x;
            float* pr = &r.x;
            for (int k = 0; k < 6; ++k) pr[k] = pa[k] + (pb[k] - pa[k]) * tween;
        } else {
            r = a[j];
        }
        if (shade) {
            float l[3] = {d.light[0] - r.x, d.light[1] - r.y, d.light[2] - r.z};
            vec3_normalise_any_length(l);  // a small model's light may be near
            const float normal[3] = {r.nx, r.ny, r.nz};
            if (scene.effect_mode == 1) {
                r.effect_colour[0] = 0.5f + 0.5f * dot(a[j].tangent, l);
                r.effect_colour[1] = 0.5f + 0.5f * dot(a[j].bitangent, l);
                r.effect_colour[2] = 0.5f + 0.5f * dot(normal, l);
            } else {
                r.bitangent[1] = (float(r.colour_index) + 0.5f) * mesh.ramp_row_height;
                r.bitangent[0] = cel_shade(normal, l);
            }
        }
        r.u += scene.texture_offset[0];
        r.v += scene.texture_offset[1];
    }
}

void draw_mesh_shadow_volume(Rainbows3D& scene, MeshObjectX& mesh, const MeshDraw& d) {
    glPushMatrix();
    glMultMatrixf(d.matrix);
    scene.mark_shadow_faces(mesh, mesh.frames[d.pick.main].triangles, d.light);
    if (scene.graphics) scene.graphics->bind_sprite_texture(-1, -1, false, nullptr);
    scene.draw_shadow_volume(mesh, mesh.draw_list.data, d.n, d.light, true);
    glPopMatrix();
}

// Points GL's vertex array at the records drawn, through a buffer where GL
// has them; the base the other arrays are offsets from (null in a buffer).
const unsigned char* bind_vertex_array(MeshObjectX& mesh, const MeshDraw& d) {
    const MeshVertex* source = d.direct ? mesh.frames[d.pick.other].triangles.data : mesh.draw_list.data;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(source);
    if (have_buffers()) {
        const bool use_static = d.direct && d.pick.other == 0;
        fill_buffer(use_static ? &mesh.static_buffer : &mesh.stream_buffer, source, d.n, use_static);
        base = nullptr;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, STRIDE, at(base, AT_POSITION));
    return base;
}

// The GL texture of a sprite number: from the object's own names when it has
// them, else the sprite's (its mipmapped one when the pair was bound so).
GLuint texture_name(const Rainbows3D& scene, const uint32_t* names, int32_t sprite) {
    if (names) return names[sprite];
    const OpenGLRainbows* g = scene.graphics;
    if (!g || !g->sprites || !sprite_slot_valid(sprite)) return 0;
    return g->bound_mipmapped ? g->sprites[sprite].mip_texture : g->sprites[sprite].texture;
}

bool multitexture() { return gl_ext.glClientActiveTextureARB && gl_ext.glActiveTextureARB; }

// Without an effect: the bound pair on units 0 and 1, and the mesh's own
// vertex colours; true when a colour array was enabled.
bool set_up_plain_units(const Rainbows3D& scene, const MeshObjectX& mesh, const unsigned char* base,
                        const uint32_t* names) {
    const int32_t tex_a = scene.graphics ? scene.graphics->bound_texture_a : -1;
    const int32_t tex_b = scene.graphics ? scene.graphics->bound_texture_b : -1;
    if (tex_a >= 0) {
        if (tex_b != -1 && multitexture()) {
            active_unit(GL_TEXTURE1_ARB);
            glBindTexture(GL_TEXTURE_2D, texture_name(scene, names, tex_b));
            glEnable(GL_TEXTURE_2D);
            unit_tex_coords(GL_TEXTURE1_ARB, base, AT_UV);
            active_unit(GL_TEXTURE0_ARB);
        }
        glBindTexture(GL_TEXTURE_2D, texture_name(scene, names, tex_a));
        glEnable(GL_TEXTURE_2D);
        unit_tex_coords(GL_TEXTURE0_ARB, base, AT_UV);
    }
    if (mesh.has_real_colours != 1) return false;
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, STRIDE, at(base, AT_COLOUR));
    return true;
}

// DOT3 bump mapping: unit 0 combines the per-vertex light colour with the
// normal map, unit 1 modulates by the surface texture.
void set_up_bump_units(const unsigned char* base) {
    active_unit(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    unit_tex_coords(GL_TEXTURE1_ARB, base, AT_UV);
    active_unit(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGB_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    unit_tex_coords(GL_TEXTURE0_ARB, base, AT_UV);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, STRIDE, at(base, AT_EFFECT));
}

// Cel shading: the ramp on unit 1 indexed by each vertex's shade, the
// surface texture on unit 0.
void set_up_cel_units(const Rainbows3D& scene, const MeshObjectX& mesh, const unsigned char* base,
                      const uint32_t* names) {
    active_unit(GL_TEXTURE1_ARB);
    if (mesh.ramp_texture) {
        glBindTexture(GL_TEXTURE_2D, mesh.ramp_texture);
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    unit_tex_coords(GL_TEXTURE1_ARB, base, AT_RAMP);
    active_unit(GL_TEXTURE0_ARB);
    const int32_t tex_a = scene.graphics ? scene.graphics->bound_texture_a : -1;
    if (tex_a != -1) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture_name(scene, names, tex_a));
        unit_tex_coords(GL_TEXTURE0_ARB, base, AT_UV);
    }
}

// The effects need two units; without them a mesh draws plain. True when a
// colour array was enabled.
bool set_up_texture_units(const Rainbows3D& scene, const MeshObjectX& mesh, const unsigned char* base,
                          const uint32_t* names, const MeshDraw& d) {
    if (!d.effect || !multitexture()) return set_up_plain_units(scene, mesh, base, names);
    if (scene.effect_mode == 1) {
        set_up_bump_units(base);
        return true;
    }
    if (scene.effect_mode == 2) set_up_cel_units(scene, mesh, base, names);
    return false;
}

void draw_triangles(const Rainbows3D& scene, const unsigned char* base, int32_t n, bool colour_array) {
    if (scene.light_mask != 0 || scene.sphere_mapping) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, STRIDE, at(base, AT_NORMAL));
    }
    if (scene.sphere_mapping) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        gl_cache_enable(GLC_TEXTURE_GEN_S);
        gl_cache_enable(GLC_TEXTURE_GEN_T);
    }
    glDrawArrays(GL_TRIANGLES, 0, n);
    gl_cache_disable(GLC_TEXTURE_GEN_S);
    gl_cache_disable(GLC_TEXTURE_GEN_T);
    disable_arrays();
    // GL leaves the current colour undefined after a colour array.
    if (colour_array) gl_colour_cache = GlColourCache{};
}

void restore_texture_env() {
    if (!gl_ext.glActiveTextureARB) return;
    gl_ext.glActiveTextureARB(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void end_mesh_colour(const MeshDraw& d) {
    gl_cache_disable(GLC_COLOR_MATERIAL);
    gl_colour_cache.set(1.0f, 1.0f, 1.0f, d.alpha);
}

}  // namespace

void Rainbows3D::draw_object(int32_t object, int32_t frame_a, int32_t frame_b, float tween, bool range_flag) {
    SceneObject* slot = object_slot(object);
    if (!slot) return;
    if (!slot->multi_mesh) {
        if (slot->meshes.count > 0) draw_mesh(slot->meshes[0], frame_a, frame_b, tween, range_flag, nullptr);
        return;
    }
    const int32_t named = slot->textures.count;
    const uint32_t* names = named > 0 ? slot->textures.data : nullptr;
    for (MeshObjectX& mesh : slot->meshes) {
        if (graphics) {
            // A texture number past the object's list would read beyond it.
            const int32_t a = names && mesh.texture_a < named ? mesh.texture_a : -1;
            const int32_t b = names && mesh.texture_b < named ? mesh.texture_b : -1;
            graphics->bind_sprite_texture(a, b, false, names);
        }
        draw_mesh(mesh, frame_a, frame_b, tween, range_flag, names);
    }
}

// The road of one mesh: each step one call. A shadow volume is the whole
// draw of its mesh, so that branch leaves before the surface is set up.
void Rainbows3D::draw_mesh(MeshObjectX& mesh, int32_t frame_a, int32_t frame_b, float tween, bool range_flag,
                           const uint32_t* names) {
    if (mesh.frames.count == 0 || mesh.frames[0].source.count == 0) return;
    draw_batch_flush();
    MeshDraw d;
    d.pick = choose_tween_frames(frame_a, frame_b, tween, range_flag, mesh.frames.count);
    std::memcpy(d.matrix, transforms.matrix(), sizeof d.matrix);
    if (outside_view(*this, mesh.frames[d.pick.main], d.matrix)) return;
    begin_mesh_colour(*this, d);
    make_effect_data(*this, mesh);
    if (mesh.draw_list.count == 0) mesh.compile();
    plan_mesh_draw(*this, mesh, d);
    if (!d.direct) blend_and_shade_vertices(*this, mesh, d);
    if (d.effect && effect_mode == 3) {
        draw_mesh_shadow_volume(*this, mesh, d);
        return;
    }
    const unsigned char* base = bind_vertex_array(mesh, d);
    const bool colour_array = set_up_texture_units(*this, mesh, base, names, d);
    glPushMatrix();
    glMultMatrixf(d.matrix);
    draw_triangles(*this, base, d.n, colour_array);
    if (d.effect && effect_mode == 2 && cull_mode != 0)
        draw_cel_outline(mesh, mesh.frames[d.pick.main], d.inverse, d.n);
    restore_texture_env();
    glPopMatrix();
    end_mesh_colour(d);
}

void Rainbows3D::draw_cel_outline(MeshObjectX& mesh, const MeshFrame& main, const float inverse[16], int32_t n) {
    float e[3];
    transform_point(inverse, eye, e);
    // The eye's distance whatever it is: a small model seen from near has
    // an outline in proportion.
    const Vec3 to_eye = vec3_load(e) - Vec3{main.centre_x, main.centre_y, main.centre_z};
    const float d = std::sqrt(dot(to_eye, to_eye));
    float w = d * view_cone_tangent * 0.003f;
    for (int level = 0; level <= transforms.level_index && level < TRANSFORM_LEVELS; ++level) {
        const float s = matrix_mean_scale(transforms.levels[level].matrix);
        w /= s * s;
    }
    if (w > 0.5f * main.radius) return;
    if (w < 1e-7f) w = 1e-7f;

    const int restore_cull = cull_mode;
    set_cull_mode(-cull_mode);
    for (int32_t j = 0; j < n; ++j) {
        MeshVertex& r = mesh.draw_list[j];
        r.x += r.nx * w;
        r.y += r.ny * w;
        r.z += r.nz * w;
    }
    const unsigned char* base = reinterpret_cast<const unsigned char*>(mesh.draw_list.data);
    if (have_buffers()) {
        fill_buffer(&mesh.stream_buffer, mesh.draw_list.data, n, false);
        base = nullptr;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, STRIDE, at(base, AT_POSITION));
    if (gl_ext.glActiveTextureARB) {
        gl_ext.glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisable(GL_TEXTURE_2D);
    gl_cache_disable(GLC_LIGHTING);
    gl_cache_enable(GLC_COLOR_MATERIAL);
    gl_colour_cache.set(0.0f, 0.0f, 0.0f, 1.0f);
    glDepthFunc(GL_LEQUAL);
    glDrawArrays(GL_TRIANGLES, 0, n);
    glDepthFunc(GL_LESS);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The lights stay on for the objects drawn after this one.
    if (light_mask != 0) gl_cache_enable(GLC_LIGHTING);
    if (graphics)
        graphics->bind_sprite_texture(graphics->bound_texture_a, graphics->bound_texture_b,
                                      graphics->bound_mipmapped != 0, nullptr);
    set_cull_mode(restore_cull);
    if (gl_ext.glBindBufferARB) gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

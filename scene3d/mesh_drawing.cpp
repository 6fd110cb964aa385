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

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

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

void Rainbows3D::draw_mesh(MeshObjectX& mesh, int32_t frame_a, int32_t frame_b, float tween, bool range_flag,
                           const uint32_t* names) {
    if (mesh.frames.count == 0 || mesh.frames[0].source.count == 0) return;
    draw_batch_flush();
    const TweenFrames pick = choose_tween_frames(frame_a, frame_b, tween, range_flag, mesh.frames.count);
    tween = pick.factor;

    float M[16];
    std::memcpy(M, transforms.matrix(), sizeof M);
    {
        const MeshFrame& f = mesh.frames[pick.main];
        const float c[3] = {f.centre_x, f.centre_y, f.centre_z};
        float w[3];
        transform_point(M, c, w);
        const float radius = f.radius * matrix_column_scale(M);
        bool outside = false;
        for (const auto& p : frustum_planes)
            if (p[0] * w[0] + p[1] * w[1] + p[2] * w[2] + p[3] < -radius) outside = true;
        if (outside && !(effect_light_on && effect_mode == 3)) return;
    }

    const float alpha = graphics ? graphics->alpha : 1.0f;
    gl_colour_cache.set(1.0f, 1.0f, 1.0f, alpha);
    gl_cache_enable(GLC_COLOR_MATERIAL);

    const bool effect = effect_light_on != 0;
    if (effect) {
        if (effect_mode == 1) {
            mesh_generate_normals(&mesh, true, normal_mode == 2, true);
        } else if (effect_mode == 2) {
            mesh_generate_normals(&mesh, true, false, false);
            create_mesh_textures(&mesh, graphics && graphics->bgra_supported);
        } else if (effect_mode == 3) {
            mesh_generate_normals(&mesh, true, false, false);
            if (mesh.frames[0].triangles.count == 0) mesh.compile();
            weld_vertices(mesh);
        }
    }
    if (mesh.draw_list.count == 0) mesh.compile();

    const MeshFrame& main = mesh.frames[pick.main];
    const MeshFrame& other = mesh.frames[pick.other];
    const int32_t n = drawn_vertex_count(mesh.draw_list.count, main.triangles.count, other.triangles.count);
    const bool direct = !effect && tween == 0.0f && texture_offset[0] == 0.0f && texture_offset[1] == 0.0f;

    float light[3] = {0, 0, 0};
    float inverse[16];
    if (effect && !invert_gauss_jordan(M, inverse)) std::memcpy(inverse, M, sizeof inverse);
    if (effect) transform_point(inverse, effect_light_position, light);

    if (!direct) {
        MeshVertex* out = mesh.draw_list.data;
        const MeshVertex* a = other.triangles.data;
        const MeshVertex* b = main.triangles.data;
        const bool shade = effect && gl_ext.glMultiTexCoord2fARB && (effect_mode == 1 || effect_mode == 2);
        for (int32_t j = 0; j < n; ++j) {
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
                float l[3] = {light[0] - r.x, light[1] - r.y, light[2] - r.z};
                vec3_normalise_if_long(l);
                const float normal[3] = {r.nx, r.ny, r.nz};
                if (effect_mode == 1) {
                    r.effect_colour[0] = 0.5f + 0.5f * dot3(a[j].tangent, l);
                    r.effect_colour[1] = 0.5f + 0.5f * dot3(a[j].bitangent, l);
                    r.effect_colour[2] = 0.5f + 0.5f * dot3(normal, l);
                } else {
                    r.bitangent[1] = (float(r.colour_index) + 0.5f) * mesh.ramp_row_height;
                    r.bitangent[0] = cel_shade(normal, l);
                }
            }
            r.u += texture_offset[0];
            r.v += texture_offset[1];
        }
    }

    if (effect && effect_mode == 3) {
        glPushMatrix();
        glMultMatrixf(M);
        mark_shadow_faces(mesh, main.triangles, light);
        if (graphics) graphics->bind_sprite_texture(-1, -1, false, nullptr);
        draw_shadow_volume(mesh, mesh.draw_list.data, n, light, true);
        glPopMatrix();
        return;
    }

    const MeshVertex* source = direct ? other.triangles.data : mesh.draw_list.data;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(source);
    if (have_buffers()) {
        const bool use_static = direct && pick.other == 0;
        fill_buffer(use_static ? &mesh.static_buffer : &mesh.stream_buffer, source, n, use_static);
        base = nullptr;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, STRIDE, at(base, AT_POSITION));

    const int32_t tex_a = graphics ? graphics->bound_texture_a : -1;
    const int32_t tex_b = graphics ? graphics->bound_texture_b : -1;
    auto name_of = [&](int32_t s) -> GLuint {
        if (names) return names[s];
        if (!graphics || !graphics->sprites || !sprite_slot_valid(s)) return 0;
        return graphics->bound_mipmapped ? graphics->sprites[s].mip_texture : graphics->sprites[s].texture;
    };
    const bool multi = gl_ext.glClientActiveTextureARB && gl_ext.glActiveTextureARB;
    bool colour_array = false;
    if (!effect || !multi) {
        if (tex_a >= 0) {
            if (tex_b != -1 && multi) {
                active_unit(GL_TEXTURE1_ARB);
                glBindTexture(GL_TEXTURE_2D, name_of(tex_b));
                glEnable(GL_TEXTURE_2D);
                unit_tex_coords(GL_TEXTURE1_ARB, base, AT_UV);
                active_unit(GL_TEXTURE0_ARB);
            }
            glBindTexture(GL_TEXTURE_2D, name_of(tex_a));
            glEnable(GL_TEXTURE_2D);
            unit_tex_coords(GL_TEXTURE0_ARB, base, AT_UV);
        }
        if (mesh.has_real_colours == 1) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, STRIDE, at(base, AT_COLOUR));
            colour_array = true;
        }
    } else if (effect_mode == 1) {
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
        colour_array = true;
    } else if (effect_mode == 2) {
        active_unit(GL_TEXTURE1_ARB);
        if (mesh.ramp_texture) {
            glBindTexture(GL_TEXTURE_2D, mesh.ramp_texture);
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        unit_tex_coords(GL_TEXTURE1_ARB, base, AT_RAMP);
        active_unit(GL_TEXTURE0_ARB);
        if (tex_a != -1) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, name_of(tex_a));
            unit_tex_coords(GL_TEXTURE0_ARB, base, AT_UV);
        }
    }

    glPushMatrix();
    glMultMatrixf(M);
    if (light_mask != 0 || sphere_mapping) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, STRIDE, at(base, AT_NORMAL));
    }
    if (sphere_mapping) {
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

    if (effect && effect_mode == 2 && cull_mode != 0) draw_cel_outline(mesh, main, inverse, n);

    if (gl_ext.glActiveTextureARB) {
        gl_ext.glActiveTextureARB(GL_TEXTURE1_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glPopMatrix();
    gl_cache_disable(GLC_COLOR_MATERIAL);
    gl_colour_cache.set(1.0f, 1.0f, 1.0f, alpha);
}

void Rainbows3D::draw_cel_outline(MeshObjectX& mesh, const MeshFrame& main, const float inverse[16], int32_t n) {
    float e[3];
    transform_point(inverse, eye, e);
    const float to_centre[3] = {e[0] - main.centre_x, e[1] - main.centre_y, e[2] - main.centre_z};
    const float d2 = dot3(to_centre, to_centre);
    const float d = d2 > 1e-7f ? std::sqrt(d2) : 0.0f;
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

// The ramp texture of cel shading: levels in columns, the mesh's colours in
// rows, uploaded as RGBA or (when the driver takes it) BGRA data. Setting a
// new ramp drops every built ramp texture so the next draw rebuilds it.
#include "scene3d/mesh_textures.h"

#include <cmath>
#include <new>
#include <vector>

#include "gfx2d/sprite_draw.h"
#include "platform/gl.h"
#include "scene3d/mesh_gl_release.h"
#include "scene3d/rainbows3d.h"

#include <GL/gl.h>
#include <GL/glext.h>

GrowList<std::uint8_t> cel_ramp{128, 512};

const std::uint8_t DEFAULT_CEL_RAMP[DEFAULT_CEL_RAMP_LEVELS] = {100, 160, 160, 160, 160, 160, 160, 207,
                                                                255, 255, 255, 255, 255, 255, 255, 255};

RampLayout ramp_layout(std::int32_t colour_count, std::int32_t level_count) {
    RampLayout layout;
    while (layout.rows < colour_count && layout.rows < RAMP_MAX_ROWS) layout.rows *= 2;
    layout.row_height = 1.0f / float(layout.rows);
    if (level_count > 16) {
        layout.width = 128;
        while (layout.width < 4 * int64_t(level_count) && layout.width < 512) layout.width *= 2;
    }
    return layout;
}

void ramp_texels(const std::uint32_t* colours, std::int32_t colour_count, const std::uint8_t* levels,
                 std::int32_t level_count, const RampLayout& layout, std::uint8_t* rgba) {
    for (std::int32_t r = 0; r < layout.rows; ++r) {
        // A mesh without colours draws white: its one row has nothing else to show.
        const std::uint32_t c = colour_count <= 0 ? 0x00FFFFFFu : colours[r < colour_count ? r : 0];
        const bool command = c >= 0xFFFFFFFCu;
        for (std::int32_t x = 0; x < layout.width; ++x) {
            const unsigned k = level_count > 0 ? levels[int64_t(x) * level_count / layout.width] : 255u;
            std::uint8_t* t = rgba + (size_t(r) * size_t(layout.width) + size_t(x)) * 4;
            t[0] = std::uint8_t(command ? k : (c & 255) * k / 255);
            t[1] = std::uint8_t(command ? k : ((c >> 8) & 255) * k / 255);
            t[2] = std::uint8_t(command ? k : ((c >> 16) & 255) * k / 255);
            t[3] = 255;
        }
    }
}

std::uint8_t cel_level_from_number(double value) {
    const double product = value * 255.0;
    // Outside the 16-bit range (NaN included) the conversion gives -32768,
    // whose low byte is 0.
    const std::int32_t whole =
        (product > -32769.0 && product < 32768.0) ? std::int32_t(std::trunc(product)) : -32768;
    return std::uint8_t(whole & 0xFF);
}

void Rainbows3D::create_mesh_textures(MeshObjectX* mesh, bool bgra) {
    if (!mesh || mesh->ramp_texture != 0) return;
    if (cel_ramp.count == 0) {
        if (!growlist_reserve(&cel_ramp, DEFAULT_CEL_RAMP_LEVELS)) return;
        for (std::uint8_t level : DEFAULT_CEL_RAMP) cel_ramp[cel_ramp.count++] = level;
    }
    const RampLayout layout = ramp_layout(mesh->colours.count, cel_ramp.count);
    mesh->ramp_row_height = layout.row_height;
    std::vector<std::uint8_t> texels;
    try {
        texels.resize(size_t(layout.width) * size_t(layout.rows) * 4);
    } catch (const std::bad_alloc&) {
        return;  // no texels, no texture: the mesh draws without its ramp
    }
    ramp_texels(mesh->colours.data, mesh->colours.count, cel_ramp.data, cel_ramp.count, layout, texels.data());
    if (bgra)
        for (size_t i = 0; i < texels.size(); i += 4) std::swap(texels[i], texels[i + 2]);

    draw_batch_flush();  // queued sprites must draw with the texture they were queued with
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, bgra ? GL_RGBA8 : GL_RGBA, layout.width, layout.rows, 0, bgra ? GL_BGRA : GL_RGBA,
                 GL_UNSIGNED_BYTE, texels.data());
    mesh->ramp_texture = name;
    // The sprite code remembers what it bound last; this bind replaced it.
    bound_sprite_reset();
}

void Rainbows3D::set_cel_ramp(const std::uint8_t* levels, std::int32_t n) {
    if (n < 1 || !levels) {
        if (growlist_reserve(&cel_ramp, 1)) {
            cel_ramp[0] = 255;
            cel_ramp.count = 1;
        }
        return;
    }
    if (!growlist_reserve(&cel_ramp, n)) return;
    for (std::int32_t i = 0; i < n; ++i) cel_ramp[i] = levels[i];
    cel_ramp.count = n;
    for (SceneObject& slot : objects)
        for (MeshObjectX& mesh : slot.meshes)
            if (mesh.ramp_texture) {
                gl_delete_texture_names(&mesh.ramp_texture, 1);
                mesh.ramp_texture = 0;
            }
}

void scene3d_set_cel_ramp(const RtArray<double>* values) {
    if (!values) return;
    // An empty array fails here like any program access past its end.
    if (values->count < 1) (void)values->at(0);
    std::vector<std::uint8_t> levels(size_t(values->count));
    for (std::int32_t i = 0; i < values->count; ++i) levels[size_t(i)] = cel_level_from_number(values->data[i]);
    if (Rainbows3D* scene = scene3d_current()) scene->set_cel_ramp(levels.data(), values->count);
}

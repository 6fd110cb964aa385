// The scene object's life and the shader choice the 2D reset makes on it:
// selecting a shader hands the slot's program to GL (loading: shaders.cpp).
#include "scene3d/rainbows3d.h"

#include "gfx2d/gl_context.h"
#include "gfx2d/graphics.h"

namespace {
int g_texture_mode = 0;
Rainbows3D* g_current_scene = nullptr;
}

Rainbows3D::Rainbows3D(OpenGLRainbows* g) : graphics(g) {
    for (int i = 0; i < 16; i += 5) view_matrix[i] = projection_matrix[i] = 1.0f;
    if (growlist_reserve(&objects, SCENE_OBJECT_COUNT)) objects.count = SCENE_OBJECT_COUNT;
    if (graphics) graphics->scene3d = this;
    g_current_scene = this;
}

Rainbows3D::~Rainbows3D() {
    for (int slot = 0; slot < SCENE_SHADER_SLOTS; ++slot) delete_shader_slot(std::uint32_t(slot));
    if (graphics && graphics->scene3d == this) graphics->scene3d = nullptr;
    if (g_current_scene == this) g_current_scene = nullptr;
}

Rainbows3D* scene3d_current() { return g_current_scene; }

void Rainbows3D::use_shader(int slot) {
    if (!gl_ext.glUseProgramObjectARB) return;
    // A slot that failed or was never loaded has program 0: fixed function.
    const bool in_range = slot >= 0 && slot < SCENE_SHADER_SLOTS;
    current_shader = in_range ? slot : -1;
    gl_ext.glUseProgramObjectARB(in_range ? shader_slots[slot].program : 0);
}

void Rainbows3D::reset_for_2d() {
    scene3d_set_texture_mode(0);
    use_shader(-1);
}

void scene3d_set_texture_mode(int mode) { g_texture_mode = mode; }
int scene3d_texture_mode() { return g_texture_mode; }

// Texture commands: they keep the pair the draw commands bind and forward
// the binding to the graphics object, which owns the sprite textures.
#include "scene3d/texture_commands.h"

#include "gfx2d/graphics.h"
#include "scene3d/frame_commands.h"
#include "scene3d/rainbows3d.h"

void scene3d_point_samplers() {
    Rainbows3D* scene = scene3d_current();
    if (!scene || scene->current_shader < 0) return;
    scene->set_uniform_int("TextureID1", 0, nullptr);
    scene->set_uniform_int("TextureID2", 1, nullptr);
}

void scene3d_set_textures(std::int32_t sprite_a, std::int32_t sprite_b) {
    scene3d_command_state().textures[0] = sprite_a;
    scene3d_command_state().textures[1] = sprite_b;
    Rainbows3D* scene = scene3d_current();
    if (scene && scene->graphics) {
        scene->graphics->bind_sprite_texture(sprite_a, sprite_b, scene3d_texture_mode() != 0, nullptr);
        scene->graphics->apply_texture_filter();
    }
    scene3d_point_samplers();
}

void scene3d_set_sphere_mapping(std::int32_t on) {
    if (Rainbows3D* scene = scene3d_current()) scene->sphere_mapping = on != 0;
}

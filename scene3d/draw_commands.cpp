// Object draw commands of the 3D frame: they bind the texture pair the
// program chose, narrow its numbers and hand the drawing to the scene.
#include "scene3d/draw_commands.h"

#include "gfx2d/graphics.h"
#include "scene3d/frame_commands.h"
#include "scene3d/rainbows3d.h"

namespace {

// The scene when the object names a slot; the pair is bound on the way.
Rainbows3D* scene_for_object(int32_t object) {
    Rainbows3D* s = scene3d_current();
    if (!s || !s->object_slot(object)) return nullptr;
    if (s->graphics) {
        const Scene3dCommandState& state = scene3d_command_state();
        s->graphics->bind_sprite_texture(state.textures[0], state.textures[1], scene3d_texture_mode() != 0, nullptr);
    }
    return s;
}

}  // namespace

void scene3d_draw_object(int32_t object, int32_t frame) {
    if (Rainbows3D* s = scene_for_object(object)) s->draw_object(object, frame, frame, 0.0f, false);
}

void scene3d_draw_object_tween(int32_t object, int32_t frame_a, int32_t frame_b, double tween, int32_t flag) {
    if (Rainbows3D* s = scene_for_object(object))
        s->draw_object(object, frame_a, frame_b, static_cast<float>(tween), flag != 0);
}

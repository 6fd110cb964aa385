// Sprites and text at 3D points: the commands narrow the program's numbers
// and hand the drawing to the graphics object, which owns sprites and fonts.
#include "scene3d/scene_sprite_commands.h"

#include "gfx2d/gfx_commands.h"
#include "gfx2d/graphics.h"
#include "scene3d/frame_commands.h"
#include "scene3d/rainbows3d.h"

void scene3d_draw_billboard(int32_t sprite, double x, double y, double z, double scale) {
    Rainbows3D* scene = scene3d_current();
    if (!scene || !scene->graphics || sprite < 0 || sprite > INT16_MAX) return;
    // The quad is wound to face the camera, so culling keeps it and drops
    // only what would show its back.
    scene->set_cull_mode(-1);
    scene->graphics->draw_sprite_billboard(sprite, static_cast<float>(x), static_cast<float>(y),
                                           static_cast<float>(z), static_cast<float>(scale));
    scene->set_cull_mode(scene3d_command_state().cull_mode);
}

void scene3d_print_text_at(const RtString* text, double x, double y, double z, double size, int32_t flags) {
    Rainbows3D* scene = scene3d_current();
    if (!scene || !scene->graphics || !text) return;
    scene->graphics->print_text_overlay(gfx_get_font(), text->data, static_cast<float>(x), static_cast<float>(y),
                                        static_cast<float>(z), static_cast<float>(size), flags != 0);
}

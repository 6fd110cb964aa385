// The shader commands narrow the program's values and forward to the
// current scene with the debug-mode print callback.
#include "scene3d/shader_commands.h"

#include <string>

#include "core/error.h"
#include "scene3d/rainbows3d.h"

void scene3d_print_shader_message(const char* text) {
    const Rainbows3D* scene = scene3d_current();
    if (!scene || !scene->debug_drawing || !text) return;
    debug_print_cstr((std::string(text) + "\n").c_str());
}

int32_t scene3d_load_shader(int32_t slot, const RtString* vertex_file, const RtString* fragment_file) {
    Rainbows3D* scene = scene3d_current();
    if (!scene) return 0;
    // A negative slot becomes a number far above 254 and is refused.
    return scene->load_shader(static_cast<uint32_t>(slot), vertex_file ? vertex_file->data : "",
                              fragment_file ? fragment_file->data : "", scene3d_print_shader_message)
               ? 1
               : 0;
}

void scene3d_use_shader(int32_t slot) {
    if (Rainbows3D* scene = scene3d_current()) scene->use_shader(slot);
}

void scene3d_set_uniform(const RtString* name, double value) {
    if (Rainbows3D* scene = scene3d_current())
        scene->set_uniform_float(name ? name->data : "", static_cast<float>(value), scene3d_print_shader_message);
}

// The scene's object slots as the model code uses them: finding a slot by
// number (anything outside 0..4095 is no slot), loading a model file or an
// object set into one, saving its first mesh and stripping its meshes.
#include <cstring>

#include "files/file_stream.h"
#include "gfx2d/graphics.h"
#include "scene3d/mesh_reshape.h"
#include "scene3d/object_set_loader.h"
#include "scene3d/rainbows3d.h"

namespace {
ObjectSetLoader g_set_loader = scene3d_load_object_set;

// The first bytes of an object-set file.
constexpr char OBJECT_SET_MARK[4] = {';', 'D', 'D', 'W'};

// Whether the file starts with the set mark. The bytes are read through the
// stream like any model, so a "mem://" name is only ever a registered block.
bool names_object_set(const char* name, bool* opened) {
    FileStream s{};
    *opened = s.open_read(name);
    if (!*opened) return false;
    char head[4] = {};
    const bool whole = s.file_size() >= 4 && s.read(head, 4);
    s.close();
    return whole && std::memcmp(head, OBJECT_SET_MARK, 4) == 0;
}
}  // namespace

void scene3d_set_object_set_loader(ObjectSetLoader loader) {
    g_set_loader = loader ? loader : scene3d_load_object_set;
}

SceneObject* Rainbows3D::object_slot(int32_t object) {
    if (object < 0 || object >= SCENE_OBJECT_COUNT || object >= objects.count) return nullptr;
    return &objects[object];
}

bool Rainbows3D::load_object(const char* file_name, int32_t object) {
    SceneObject* slot = object_slot(object);
    if (!slot) return false;
    slot->release();
    if (!file_name || !*file_name) return false;
    bool opened = false;
    if (names_object_set(file_name, &opened)) {
        return g_set_loader(file_name, object, graphics ? graphics->sprite_colour_key : DEFAULT_SPRITE_COLOUR_KEY);
    }
    if (!opened) return false;
    if (!growlist_reserve(&slot->meshes, 1)) return false;
    slot->meshes.count = 1;
    MeshObjectX& mesh = slot->meshes[0];
    if (!mesh.load_ddd(file_name) || mesh.frames.count == 0 || mesh.frames[0].source.count == 0) {
        slot->release();
        return false;
    }
    slot->in_use = 1;
    slot->multi_mesh = 0;
    mesh.compile();
    mesh_compute_frame_bounds(&mesh);
    return true;
}

bool Rainbows3D::save_object_ddd(const char* file_name, int32_t object) {
    SceneObject* slot = object_slot(object);
    if (!slot || slot->meshes.count == 0) return false;
    return slot->meshes[0].save_ddd(file_name);
}

void Rainbows3D::strip_object(int32_t object) {
    SceneObject* slot = object_slot(object);
    if (!slot) return;
    for (MeshObjectX& mesh : slot->meshes) mesh_strip(&mesh);
}

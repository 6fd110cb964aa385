// The model commands: each narrows the program's numbers and forwards to the
// current scene, plus the little logic of their own (free-slot search,
// triangle counting, the media-archive lookup before a load).
#include "scene3d/model_commands.h"

#include "files/media_archive.h"
#include "scene3d/mesh_reshape.h"
#include "scene3d/rainbows3d.h"

namespace {
// Null both without a current scene and for a number the scene has no slot for, so callers need a
// single test.
SceneObject* slot_of(int32_t object) {
    Rainbows3D* scene = scene3d_current();
    return scene ? scene->object_slot(object) : nullptr;
}
}  // namespace

void scene3d_begin_object(int32_t object) {
    // Type 1 is what command_of_type turns into a strip marker, so the object opens with a strip.
    if (Rainbows3D* s = scene3d_current()) s->begin_build_object(object, 1);
}

void scene3d_select_frame(int32_t frame) {
    if (Rainbows3D* s = scene3d_current()) s->select_build_frame(frame);
}

void scene3d_set_normal(double x, double y, double z) {
    if (Rainbows3D* s = scene3d_current())
        s->set_build_normal(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void scene3d_add_vertex(double x, double y, double z, double u, double v, int32_t colour) {
    if (Rainbows3D* s = scene3d_current())
        s->add_build_vertex(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                            static_cast<float>(u), static_cast<float>(v), static_cast<uint32_t>(colour));
}

void scene3d_begin_strip() {
    if (Rainbows3D* s = scene3d_current()) s->begin_build_primitive(1);
}

void scene3d_end_object() {
    if (Rainbows3D* s = scene3d_current()) s->end_build_object();
}

void scene3d_set_draw_mode(int32_t n) {
    // The remainder keeps the sign of n: 5 gives 2, 4 gives 1, -4 gives -1. Only 1 and 2 make
    // end_build_object generate normals, and the mode is read there, so it can still change while
    // an object is being built.
    if (Rainbows3D* s = scene3d_current()) s->normal_mode = n % 3;
}

int32_t scene3d_find_free_object() {
    Rainbows3D* scene = scene3d_current();
    if (!scene) return -1;
    // The search runs downwards and reserves nothing, so calling twice gives the same slot. An
    // object under construction still counts as free, because in_use stays 0 until
    // end_build_object sets it.
    for (int32_t i = SCENE_OBJECT_COUNT - 1; i >= 0; --i) {
        const SceneObject* slot = scene->object_slot(i);
        if (slot && !slot->in_use) return i;
    }
    return -1;
}

void scene3d_load_object(const RtString* file, int32_t object) {
    Rainbows3D* scene = scene3d_current();
    if (!scene || !scene->object_slot(object)) return;
    scene->load_object("", object);
    char resolved[MEDIA_NAME_MAX];
    // A null file goes in as an empty name instead of being dereferenced, and the buffer is read
    // only after resolve has succeeded.
    if (MediaArchive::resolve(media_archive_memory, file ? file->data : "", resolved, true))
        scene->load_object(resolved, object);
}

int32_t scene3d_save_object(const RtString* file, int32_t object) {
    Rainbows3D* scene = scene3d_current();
    return scene && file && scene->save_object_ddd(file->data, object) ? 1 : 0;
}

void scene3d_strip_object(int32_t object) {
    if (Rainbows3D* s = scene3d_current()) s->strip_object(object);
}

void scene3d_scale_object(int32_t object, double sx, double sy, double sz) {
    SceneObject* slot = slot_of(object);
    if (!slot) return;
    // Scaling multiplies the stored vertices in place, so calls add up: by 2 and then by 3 leaves
    // the object six times its size.
    for (MeshObjectX& mesh : slot->meshes)
        mesh_scale(&mesh, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz));
}

int32_t scene3d_count_triangles(int32_t object) {
    SceneObject* slot = slot_of(object);
    if (!slot) return 0;
    // Triangle lists hold three records per triangle. The records of all meshes are summed in 64
    // bits and divided once: meshes of 6 and 9 records give 15 / 3 = 5. A stripped mesh that had
    // frames still counts as one, since its stub keeps three records.
    int64_t vertices = 0;
    for (const MeshObjectX& mesh : slot->meshes)
        if (mesh.frames.count > 0) vertices += mesh.frames[0].triangles.count;
    return static_cast<int32_t>(vertices / 3);
}

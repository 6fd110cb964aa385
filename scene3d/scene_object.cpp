// Releasing a scene object's meshes and textures. Moving one first releases
// what the target held, so every GL name keeps exactly one owner.
#include "scene3d/scene_object.h"

#include <utility>

#include "scene3d/mesh_gl_release.h"

SceneObject& SceneObject::operator=(SceneObject&& other) noexcept {
    if (this == &other) return *this;
    release();
    in_use = other.in_use;
    multi_mesh = other.multi_mesh;
    meshes = std::move(other.meshes);
    textures = std::move(other.textures);
    other.in_use = other.multi_mesh = 0;
    return *this;
}

void SceneObject::drop_textures() {
    gl_delete_texture_names(textures.data, textures.count);
    textures.count = 0;
}

void SceneObject::release() {
    for (MeshObjectX& mesh : meshes) mesh.free_buffers(true);
    growlist_clear(&meshes, true);
    in_use = 0;
    multi_mesh = 0;
    drop_textures();
    growlist_clear(&textures, true);
    meshes.step = meshes.min = 1;
    textures.step = textures.min = 1;
}

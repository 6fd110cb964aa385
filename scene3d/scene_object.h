// SceneObject: one of the scene's 4096 object slots, holding the meshes of one
// 3D object and the GL textures that came with it. It owns GL names, so it
// moves but never copies.
#pragma once

#include <cstdint>

#include "core/grow_list.h"
#include "scene3d/mesh_containers.h"

inline constexpr int32_t SCENE_OBJECT_COUNT = 4096;

struct SceneObject {
    uint8_t in_use = 0;      // 1 while the slot holds a usable object
    uint8_t multi_mesh = 0;  // 1: every mesh drawn with its own textures (object sets)
    GrowList<MeshObjectX> meshes{1, 1};
    GrowList<uint32_t> textures{1, 1};  // GL texture names the object owns

    SceneObject() = default;
    ~SceneObject() { release(); }
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    SceneObject(SceneObject&&) noexcept = default;
    SceneObject& operator=(SceneObject&& other) noexcept;

    // Frees every mesh with its GL objects and the textures; the slot is then
    // empty and not in use, its lists growing one element at a time.
    void release();
    // Deletes the textures' GL names and empties the list.
    void drop_textures();
};

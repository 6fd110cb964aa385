// Helpers of the model tests and the model fuzz target: a little-endian byte
// writer for .ddd fixtures, a valid two-frame .ddd and DDDA model to cut and
// damage, and vertices and meshes made from a few numbers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scene3d/ddd_file.h"
#include "scene3d/mesh_containers.h"
#include "scene3d/rainbows3d.h"

// Appends little-endian numbers and raw bytes.
struct Bytes {
    std::string data;
    Bytes& u8(uint8_t v) {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }
    Bytes& header(double version, uint32_t frames, uint32_t colours, uint32_t uvs) {
        return u32(DDD_MAGIC).f64(version).u32(frames).u32(colours).u32(uvs);
    }
};

// A version 2.0 file: two frames of a fan marker and three corners, colours
// {0xFF0000 blue, the fan command}, uvs (0,0) (0,0.5) (1,0.25) (0,1).
inline std::string two_frame_ddd() {
    Bytes b;
    b.header(2.0, 2, 2, 4).u32(0x00FF0000u).u32(0xFFFFFFFDu);
    b.f32(0).f32(0).f32(0).f32(0.5f).f32(1).f32(0.25f).f32(0).f32(1);
    for (int f = 0; f < 2; ++f) {
        b.u32(4);
        b.f32(0).f32(0).f32(0).u8(0).u8(1);
        b.f32(0).f32(0).f32(float(f)).u8(5).u8(0);
        b.f32(1).f32(0).f32(float(f)).u8(52).u8(0);
        b.f32(0).f32(1).f32(float(f)).u8(5).u8(0);
    }
    return b.data;
}

// The same model as text: a blue triangle over two frames, with a comment.
inline std::string two_frame_ddda() {
    return "DDDA 1.1 # a two-frame triangle\n"
           "3  0 0  1 0  0 1\n"
           "1  0 0 255 3  0 0  1 1  2 2\n"
           "2\n"
           "3  0 0 0 0 0 1  1 0 0 0 0 1  0 1 0 0 0 1\n"
           "3  0 0 1 0 0 1  1 0 1 0 0 1  0 1 1 0 0 1\n";
}

// A vertex at a position with a colour (markers: a command value).
inline MeshVertex vtx(float x, float y, float z, uint32_t colour = 0x00FFFFFFu, float u = 0, float v = 0) {
    MeshVertex m{};
    m.x = x;
    m.y = y;
    m.z = z;
    m.u = u;
    m.v = v;
    mesh_vertex_set_colour(&m, colour);
    return m;
}

inline MeshVertex marker(uint32_t command) { return vtx(0, 0, 0, command); }

// A mesh of one frame per list of source vertices, colours built.
template <class Mesh>
void fill_mesh(Mesh* mesh, const std::vector<std::vector<MeshVertex>>& frames) {
    mesh->clear(true);
    for (const auto& source : frames) {
        MeshFrame f;
        for (const MeshVertex& v : source) vertex_list_append(&f.source, v);
        growlist_append(&mesh->frames, std::move(f));
    }
    mesh_build_colour_list(mesh);
}

// Object `object` of the scene emptied and made of one empty mesh, in use: to
// be filled with frames by hand and then finished with finish_mesh.
inline MeshObjectX& single_mesh_object(Rainbows3D* scene, int object) {
    SceneObject* slot = scene->object_slot(object);
    slot->release();
    growlist_reserve(&slot->meshes, 1);
    slot->meshes.count = 1;
    slot->in_use = 1;
    return slot->meshes[0];
}

// What a mesh filled by hand needs before it draws: its colour list, its GL
// buffers and its frame bounds.
inline void finish_mesh(MeshObjectX* mesh) {
    mesh_build_colour_list(mesh);
    mesh->compile();
    mesh_compute_frame_bounds(mesh);
}

// Positions of a triangle list, for comparing with the expected corners.
inline std::vector<std::vector<float>> positions(const VertexList& list) {
    std::vector<std::vector<float>> out;
    for (const MeshVertex& v : list) out.push_back({v.x, v.y, v.z});
    return out;
}

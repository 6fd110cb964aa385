// The containers every 3D model lives in: MeshVertex records grouped into
// animation frames (MeshFrame) of a MeshObject, and MeshObjectX, which adds the
// GL-side data drawing keeps per mesh. Also the packed-colour rule, the frame
// bounding spheres and the per-mesh colour table.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/grow_list.h"

// Packed colours at and above this value are primitive commands, not colours.
inline constexpr uint32_t MESH_COMMAND_FIRST = 0xFFFFFFFCu;
inline constexpr uint32_t MESH_COMMAND_TRIANGLES = 0xFFFFFFFFu;
inline constexpr uint32_t MESH_COMMAND_STRIP = 0xFFFFFFFEu;
inline constexpr uint32_t MESH_COMMAND_FAN = 0xFFFFFFFDu;
inline constexpr uint32_t MESH_WHITE = 0x00FFFFFFu;

inline bool mesh_is_command(uint32_t colour) { return colour >= MESH_COMMAND_FIRST; }

// One vertex, copied as raw memory (GL reads it with a 92-byte stride).
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float effect_colour[3];
    float tangent[3];
    float bitangent[3];
    uint32_t colour;       // 0x00BBGGRR, or a command value
    uint8_t colour_index;  // position of colour in the mesh's colour table (low 8 bits)
    float r, g, b, a;
};
static_assert(sizeof(MeshVertex) == 92, "drawing and files rely on the 92-byte record");
static_assert(offsetof(MeshVertex, colour) == 68 && offsetof(MeshVertex, r) == 76);

// A position that is a point: no coordinate NaN or infinite (a loaded file
// may hold any bits).
inline bool mesh_vertex_is_finite(const MeshVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Sets colour and r, g, b, a: commands give white, a colour its three low
// bytes / 255; the top byte never reaches a, which is always 1.
void mesh_vertex_set_colour(MeshVertex* v, uint32_t colour);

using VertexList = GrowList<MeshVertex>;

// One animation frame: the vertices as read or built (command markers
// between runs) and the triangle list compile makes of them.
struct MeshFrame {
    VertexList source{128, 512};
    VertexList triangles{128, 512};
    float radius = 0.0f;
    float centre_x = 0.0f, centre_y = 0.0f, centre_z = 0.0f;
};

// Copies both lists and the bounds; the copy's lists grow one element at a
// time, since a copied frame is rarely appended to.
void meshframe_assign(MeshFrame* to, const MeshFrame* from);

class MeshObject {
public:
    MeshObject() = default;
    ~MeshObject() = default;
    MeshObject(const MeshObject&) = delete;
    MeshObject& operator=(const MeshObject&) = delete;
    MeshObject(MeshObject&&) noexcept = default;
    MeshObject& operator=(MeshObject&&) noexcept = default;

    // Empties the mesh; with free_memory the lists give their storage back,
    // otherwise it stays for the next fill.
    void clear(bool free_memory);
    // Rebuilds triangle lists and draw list; nothing for a bare mesh.
    virtual void compile() {}
    // Copies frames, draw list, colours and the two ready flags.
    MeshObject& assign(const MeshObject& from);

    // The .ddd and DDDA model files (ddd_reader.cpp, ddd_writer.cpp).
    bool load_ddd(const char* file_name);
    bool save_ddd(const char* file_name) const;

    GrowList<MeshFrame> frames{128, 512};
    VertexList draw_list{128, 512};
    GrowList<uint32_t> colours{128, 512};
    int32_t normals_ready = 0;
    int32_t tangents_ready = 0;
};

// One record of the shadow-volume edge table.
struct MeshEdge {
    int32_t neighbour = -1;
    uint8_t silhouette = 0;
};

// The mesh of a scene object. It owns GL names, so it moves but never copies:
// a copy would let two records delete the same name.
class MeshObjectX : public MeshObject {
public:
    MeshObjectX() = default;
    ~MeshObjectX();
    MeshObjectX(MeshObjectX&& other) noexcept;
    MeshObjectX& operator=(MeshObjectX&& other) noexcept;

    void compile() override;
    // Releases the GL objects and empties the mesh (mesh_gl_release.cpp).
    void free_buffers(bool free_memory);
    // Deletes only the static vertex buffer, so the next draw uploads anew.
    void drop_static_buffer();
    MeshObjectX& assign(const MeshObjectX& from);

    int32_t has_real_colours = 0;
    uint32_t static_buffer = 0;
    uint32_t stream_buffer = 0;
    uint32_t ramp_texture = 0;
    float ramp_row_height = 0.0f;
    GrowList<MeshEdge> edge_table{128, 512};
    GrowList<uint8_t> facing_list{128, 512};
    int32_t texture_a = 0;
    int32_t texture_b = 0;

private:
    // The moves' share beyond the base mesh: this record's own fields, and
    // the GL names, which leave `other` holding none.
    void take_own_parts(MeshObjectX& other);
};

// Bounding sphere of every frame over the finite vertices of its triangle
// list; a list without one gives centre 0 and radius 0.
void mesh_compute_frame_bounds(MeshObject* mesh);
// Fills colours with the distinct packed values of all source vertices
// (commands included) in order of first use, and each vertex's colour_index.
void mesh_build_colour_list(MeshObject* mesh);

// Appends one vertex; false when the list could not grow (then it is empty).
inline bool vertex_list_append(VertexList* list, const MeshVertex& v) { return growlist_append(list, v); }
// Makes the list hold exactly n records (new ones zeroed); false when the
// storage cannot be had.
bool vertex_list_resize(VertexList* list, int32_t n);

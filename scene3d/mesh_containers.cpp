// Construction, clearing and copying of the mesh containers, the packed-colour
// rule, the frame bounding spheres and the colour table. Vertex lists are raw
// records, so they are copied as memory blocks.
#include "scene3d/mesh_containers.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

void mesh_vertex_set_colour(MeshVertex* v, uint32_t colour) {
    v->colour = colour;
    if (mesh_is_command(colour)) {
        v->r = v->g = v->b = v->a = 1.0f;
        return;
    }
    v->r = static_cast<float>(colour & 255) / 255.0f;
    v->g = static_cast<float>((colour >> 8) & 255) / 255.0f;
    v->b = static_cast<float>((colour >> 16) & 255) / 255.0f;
    v->a = 1.0f;
}

bool vertex_list_resize(VertexList* list, int32_t n) {
    if (n < 0) n = 0;
    if (n > list->count) {
        if (!growlist_reserve(list, n)) return false;
        std::memset(static_cast<void*>(list->data + list->count), 0,
                    sizeof(MeshVertex) * static_cast<size_t>(n - list->count));
    }
    list->count = n;
    return true;
}

namespace {

// Replaces a list's contents with n raw records; the list grows one record at
// a time afterwards (the copy is sized to what it holds).
void copy_exact(VertexList* to, const VertexList& from) {
    to->count = 0;
    to->step = 1;
    to->min = 1;
    if (!growlist_reserve(to, from.count)) return;
    if (from.count) std::memcpy(static_cast<void*>(to->data), from.data, sizeof(MeshVertex) * static_cast<size_t>(from.count));
    to->count = from.count;
}

// A list holding the same records with the same growth rules.
template <class T>
void copy_list(GrowList<T>* to, const GrowList<T>& from) {
    GrowList<T> fresh(from.step, from.min);
    if (growlist_reserve(&fresh, from.count)) {
        for (int32_t i = 0; i < from.count; ++i) fresh.data[i] = from.data[i];
        fresh.count = from.count;
    }
    *to = std::move(fresh);
}

}  // namespace

void meshframe_assign(MeshFrame* to, const MeshFrame* from) {
    if (to == from) return;
    copy_exact(&to->source, from->source);
    copy_exact(&to->triangles, from->triangles);
    to->radius = from->radius;
    to->centre_x = from->centre_x;
    to->centre_y = from->centre_y;
    to->centre_z = from->centre_z;
}

void MeshObject::clear(bool free_memory) {
    growlist_clear(&colours, free_memory);
    growlist_clear(&draw_list, free_memory);
    if (free_memory) {
        growlist_clear(&frames, true);
    } else {
        for (MeshFrame& f : frames) {
            f.source.count = 0;
            f.triangles.count = 0;
        }
        frames.count = 0;
    }
    normals_ready = 0;
    tangents_ready = 0;
}

MeshObject& MeshObject::assign(const MeshObject& from) {
    if (this == &from) return *this;
    GrowList<MeshFrame> fresh(from.frames.step, from.frames.min);
    if (growlist_reserve(&fresh, from.frames.count)) {
        for (int32_t i = 0; i < from.frames.count; ++i) {
            copy_list(&fresh.data[i].source, from.frames[i].source);
            copy_list(&fresh.data[i].triangles, from.frames[i].triangles);
            fresh.data[i].radius = from.frames[i].radius;
            fresh.data[i].centre_x = from.frames[i].centre_x;
            fresh.data[i].centre_y = from.frames[i].centre_y;
            fresh.data[i].centre_z = from.frames[i].centre_z;
        }
        fresh.count = from.frames.count;
    }
    frames = std::move(fresh);
    copy_list(&draw_list, from.draw_list);
    copy_list(&colours, from.colours);
    normals_ready = from.normals_ready;
    tangents_ready = from.tangents_ready;
    return *this;
}

// ---- MeshObjectX: GL names move with the record, never copy ---------------

MeshObjectX::~MeshObjectX() { free_buffers(true); }

MeshObjectX::MeshObjectX(MeshObjectX&& other) noexcept : MeshObject(std::move(other)) { take_own_parts(other); }

MeshObjectX& MeshObjectX::operator=(MeshObjectX&& other) noexcept {
    if (this == &other) return *this;
    free_buffers(true);
    MeshObject::operator=(std::move(other));
    take_own_parts(other);
    return *this;
}

void MeshObjectX::take_own_parts(MeshObjectX& other) {
    has_real_colours = other.has_real_colours;
    ramp_row_height = other.ramp_row_height;
    edge_table = std::move(other.edge_table);
    facing_list = std::move(other.facing_list);
    texture_a = other.texture_a;
    texture_b = other.texture_b;
    static_buffer = std::exchange(other.static_buffer, 0u);
    stream_buffer = std::exchange(other.stream_buffer, 0u);
    ramp_texture = std::exchange(other.ramp_texture, 0u);
}

// The copy gets the geometry only: GL names stay with their one owner, and
// the copy uploads its own buffers when it is first drawn.
MeshObjectX& MeshObjectX::assign(const MeshObjectX& from) {
    if (this == &from) return *this;
    MeshObject::assign(from);
    has_real_colours = from.has_real_colours;
    ramp_row_height = from.ramp_row_height;
    copy_list(&edge_table, from.edge_table);
    copy_list(&facing_list, from.facing_list);
    texture_a = from.texture_a;
    texture_b = from.texture_b;
    return *this;
}

// ---- bounds and colour table ----------------------------------------------

void mesh_compute_frame_bounds(MeshObject* mesh) {
    for (MeshFrame& f : mesh->frames) {
        // Only finite vertices count: one NaN would make the bound NaN and
        // every volume test would reject the whole model on it.
        long double sx = 0, sy = 0, sz = 0;
        int32_t finite = 0;
        for (const MeshVertex& v : f.triangles) {
            if (!mesh_vertex_is_finite(v)) continue;
            sx += v.x;
            sy += v.y;
            sz += v.z;
            ++finite;
        }
        if (finite == 0) {
            f.centre_x = f.centre_y = f.centre_z = 0.0f;
            f.radius = 0.0f;
            continue;
        }
        const long double inv = 1.0L / finite;
        f.centre_x = static_cast<float>(sx * inv);
        f.centre_y = static_cast<float>(sy * inv);
        f.centre_z = static_cast<float>(sz * inv);
        float radius = 0.0f;
        for (const MeshVertex& v : f.triangles) {
            if (!mesh_vertex_is_finite(v)) continue;
            const float dx = v.x - f.centre_x, dy = v.y - f.centre_y, dz = v.z - f.centre_z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            // Every distance counts, however short: a model smaller than a
            // millimetre still has a size to cull, collide and outline by.
            const float d = std::sqrt(d2);
            if (d > radius) radius = d;
        }
        f.radius = std::fabs(radius);
    }
}

void mesh_build_colour_list(MeshObject* mesh) {
    GrowList<uint32_t>& colours = mesh->colours;
    colours.count = 0;
    // Entries are distinct, so a map from value to position gives what a
    // search from position 0 would, without a pass over the table per vertex.
    std::unordered_map<uint32_t, int32_t> position;
    uint32_t last_colour = 0;
    int32_t last = -1;  // runs of one colour skip the map
    for (MeshFrame& f : mesh->frames) {
        for (MeshVertex& v : f.source) {
            int32_t found;
            if (last >= 0 && v.colour == last_colour) {
                found = last;
            } else {
                auto [it, fresh] = position.try_emplace(v.colour, colours.count);
                if (fresh && !growlist_append(&colours, v.colour)) {
                    // The table could not grow and is now empty: start over.
                    position.clear();
                    last = -1;
                    v.colour_index = 0;
                    continue;
                }
                found = it->second;
            }
            v.colour_index = static_cast<uint8_t>(found);
            last = found;
            last_colour = v.colour;
        }
    }
}

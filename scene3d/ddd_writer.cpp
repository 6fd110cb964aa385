// MeshObject::save_ddd: writes a mesh as a version 2.0 .ddd file. Every write
// and the close are checked and the file is replaced whole (files/
// file_replacement.h), so a failed save leaves the old file whole and the
// file keeps its mode, owner and links.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_replacement.h"
#include "files/memory_block.h"
#include "scene3d/ddd_file.h"
#include "scene3d/ddd_normals.h"
#include "scene3d/mesh_containers.h"
#include "scene3d/scene_math.h"

static_assert(std::endian::native == std::endian::little);

uint8_t ddd_normal_index(float nx, float ny, float nz) {
    float n[3] = {nx, ny, nz};
    vec3_normalise_if_long(n);
    float best = 10000.0f;
    uint8_t index = 0;
    for (int i = 0; i < DDD_NORMAL_COUNT; ++i) {
        const float dx = n[0] - DDD_NORMALS[i][0], dy = n[1] - DDD_NORMALS[i][1], dz = n[2] - DDD_NORMALS[i][2];
        const float d2 = std::fabs(dx * dx + dy * dy + dz * dz);
        if (d2 <= best) {
            best = d2;
            index = static_cast<uint8_t>(i);
        }
        if (d2 == 0.0f) break;
    }
    return index;
}

namespace {

template <class T>
void put(std::vector<uint8_t>* out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), p, p + sizeof value);
}

// What a reader can take back: no frame longer than frame 0 (the shared uv
// table holds frame 0's; a shorter frame uses its first entries), colour
// indices that fit one byte and name an entry of the table.
bool writable(const MeshObject& mesh) {
    if (mesh.frames.count == 0 || mesh.colours.count > DDD_COLOURS_MAX) return false;
    const int32_t length = mesh.frames[0].source.count;
    for (const MeshFrame& f : mesh.frames) {
        if (f.source.count > length) return false;
        for (const MeshVertex& v : f.source)
            if (v.colour_index >= mesh.colours.count) return false;
    }
    return true;
}

std::vector<uint8_t> encode(const MeshObject& mesh) {
    std::vector<uint8_t> out;
    const VertexList& first = mesh.frames[0].source;
    size_t bytes = DDD_HEADER_BYTES + 4u * static_cast<size_t>(mesh.colours.count) + 8u * static_cast<size_t>(first.count);
    for (const MeshFrame& f : mesh.frames) bytes += 4 + size_t{DDD_VERTEX_BYTES} * static_cast<size_t>(f.source.count);
    out.reserve(bytes);
    put(&out, DDD_MAGIC);
    put(&out, DDD_VERSION_WRITTEN);
    put(&out, static_cast<uint32_t>(mesh.frames.count));
    put(&out, static_cast<uint32_t>(mesh.colours.count));
    put(&out, static_cast<uint32_t>(first.count));
    for (uint32_t c : mesh.colours) put(&out, c);
    for (const MeshVertex& v : first) {
        put(&out, v.u);
        put(&out, v.v);
    }
    for (const MeshFrame& f : mesh.frames) {
        put(&out, static_cast<uint32_t>(f.source.count));
        for (const MeshVertex& v : f.source) {
            put(&out, v.x);
            put(&out, v.y);
            put(&out, v.z);
            out.push_back(ddd_normal_index(v.nx, v.ny, v.nz));
            out.push_back(v.colour_index);
        }
    }
    return out;
}

}  // namespace

bool MeshObject::save_ddd(const char* file_name) const {
    if (frames.count == 0 || !file_name || is_memory_name(file_name)) return false;
    if (std::strlen(file_name) > static_cast<size_t>(DDD_NAME_MAX) || !writable(*this)) return false;
    const std::vector<uint8_t> bytes = encode(*this);

    // A temporary of this writer's own: two programs saving one model at once
    // each publish a whole file, never a mix.
    FileReplacement file;
    if (!file_replacement_begin(&file, file_name)) return false;
    const bool ok = file.out.write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return file_replacement_finish(&file, ok);
}

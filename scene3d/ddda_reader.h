// The "DDDA" text model: faces given once by indices into per-frame vertex
// lists and one uv table. ddda_read parses a file (disk or "mem://") into a
// DddaModel; ddda_convert_to_mesh expands every face of every frame into a
// triangle-fan run of mesh vertices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MeshObject;

struct DddaVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
};

struct DddaUv {
    float u = 0, v = 0;
};

struct DddaFace {
    int32_t r = 0, g = 0, b = 0;
    std::vector<int32_t> vertex_indices;
    std::vector<int32_t> uv_indices;
};

struct DddaModel {
    float version = 0;
    std::vector<DddaFace> faces;
    std::vector<DddaUv> uvs;
    std::vector<std::vector<DddaVertex>> frames;
};

// The newest version read; from it on vertices carry normals.
inline constexpr float DDDA_VERSION_MAX = 1.1f;
// Bytes a token may take together with the separators read before it.
inline constexpr int DDDA_TOKEN_MAX = 1023;
// Mesh vertices a model may expand to (frames times corners and markers):
// a few text bytes can describe a product far beyond memory.
inline constexpr int64_t DDDA_MESH_VERTICES_MAX = int64_t{1} << 23;

// Empties the model and parses the file; true when the whole structure was
// read and every index is valid. False leaves the model partly filled.
bool ddda_read(DddaModel* model, const char* file_name);
// Replaces the mesh's content: one fan marker and the corners per face and
// frame, colours and colour indices built, normals_ready 1.
void ddda_convert_to_mesh(const DddaModel& model, MeshObject* mesh);

// The value of a token: optional sign, digits with an optional point, an
// optional exponent; it stops at the first other character, and a token not
// starting with a number is 0. No hexadecimal, infinity or NaN forms, and the
// decimal point is "." whatever the locale.
float ddda_number_value(const char* text, size_t length);

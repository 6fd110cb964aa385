// Smooth vertex normals and tangent frames made from a mesh's own triangles.
// Vertices are grouped by their place in the frame or by a quantised position,
// so neighbouring primitives share one smooth vector.
#pragma once

#include <cstdint>
#include <optional>

class MeshObject;
struct MeshVertex;

// Fills the normals (while normals_ready is 0) and tangents and bitangents
// (while tangents_ready is 0) of every frame, then recompiles the mesh. A
// request whose flag is already set is dropped; with none left nothing runs.
// A vertex with a coordinate that is not a finite number, or with position
// keys a position that has no key, gets zero vectors, and the faces it is a
// corner of give none to their other corners. A face weighs in a vertex's sum
// by its area: one with no area gives nothing, whatever its length.
void mesh_generate_normals(MeshObject* mesh, bool normals, bool position_keys, bool tangents);

// How vertex groups are found. Keys are unique in the group list, so both
// give the same groups; the linear search stays as the reference the hashed
// one is checked against.
enum class NormalGroupSearch { hashed, linear };
void mesh_generate_normals_with(MeshObject* mesh, bool normals, bool position_keys, bool tangents,
                                NormalGroupSearch search);

// The group key of a vertex with position keys on: the low 32 bits of
// trunc(x * 256 + y * 65536 + z * 16777216) computed in double. A position
// whose sum is not a number or does not fit 64 bits (|y| over about 1.4e14,
// |z| over about 5.5e11) has none: giving all of them one key joined them
// with the origin.
std::optional<uint32_t> normal_position_key(float x, float y, float z);

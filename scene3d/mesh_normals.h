// Smooth vertex normals and tangent frames made from a mesh's own triangles.
// Vertices are grouped by their place in the frame or by a quantised position,
// so neighbouring primitives share one smooth vector.
#pragma once

#include <cstdint>

class MeshObject;
struct MeshVertex;

// Fills the normals (while normals_ready is 0) and tangents and bitangents
// (while tangents_ready is 0) of every frame, then recompiles the mesh. A
// request whose flag is already set is dropped; with none left nothing runs.
// A vertex with a coordinate that is not a finite number gets zero vectors,
// and the faces it is a corner of give none to their other corners.
void mesh_generate_normals(MeshObject* mesh, bool normals, bool position_keys, bool tangents);

// How vertex groups are found. Keys are unique in the group list, so both
// give the same groups; the linear search stays as the reference the hashed
// one is checked against.
enum class NormalGroupSearch { hashed, linear };
void mesh_generate_normals_with(MeshObject* mesh, bool normals, bool position_keys, bool tangents,
                                NormalGroupSearch search);

// The group key of a vertex with position keys on: the low 32 bits of
// trunc(x * 256 + y * 65536 + z * 16777216) computed in double. Positions
// that are not numbers or whose sum does not fit 64 bits share one key.
uint32_t normal_position_key(float x, float y, float z);
inline constexpr uint32_t NORMAL_KEY_UNREPRESENTABLE = 0;

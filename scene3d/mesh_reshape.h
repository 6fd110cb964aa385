// Reshaping a mesh in place: scaling every frame, and stripping a mesh down to
// a three-vertex stub that frees its working lists.
#pragma once

class MeshObjectX;

// Positions times (sx, sy, sz); normals follow the inverse transpose (n / s)
// and tangents and bitangents the scale itself (t * s), each renormalised,
// since drawing does not renormalise. The static buffer is dropped so the
// next draw uploads the scaled vertices; bounds are recomputed.
void mesh_scale(MeshObjectX* mesh, float sx, float sy, float sz);

// Keeps only frame 0 with three source and three triangle records and a draw
// list of three zeroed records (a draw reads three); frees the colour table
// and the shadow lists and drops the static buffer.
void mesh_strip(MeshObjectX* mesh);

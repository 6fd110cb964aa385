// Which triangles of a mesh share an edge, found once before its first
// stencil shadow: corners closer than 1e-5 on every axis are welded, then
// edges with the same welded corners are paired. Both steps run in near-
// linear time through hashing; the quadratic searches stay as the reference
// the fast ones must equal entry for entry.
#pragma once

#include <cstdint>

struct MeshVertex;
struct MeshEdge;

// weld[i] := the smallest j < i whose position differs from vertex i's by
// less than 1e-5 on each axis (compared in double), else i.
void weld_positions(const MeshVertex* vertices, int32_t count, int32_t* weld);
void weld_positions_quadratic(const MeshVertex* vertices, int32_t count, int32_t* weld);

// Neighbours of the 3T edges (edge e of triangle t joins corners e and
// (e + 1) mod 3) from the welded corners: for the first triangle holding an
// edge, the last later triangle holding the same edge (either direction);
// for every later one, that first triangle; -1 when no other triangle holds
// it. Silhouette flags are cleared.
void build_edge_neighbours(const int32_t* weld, int32_t triangles, MeshEdge* edges);
void build_edge_neighbours_quadratic(const int32_t* weld, int32_t triangles, MeshEdge* edges);

// facing[t] := 1 when the triangle's normal (P0 - P1) x (P2 - P1) has a
// non-negative dot product with light - centroid, for the first `triangles`
// triangles of the records; silhouette flags of their edges follow. Edges of
// triangles past that count are no silhouette.
void mark_facing_triangles(const MeshVertex* records, int32_t triangles, const float light[3], uint8_t* facing,
                           MeshEdge* edges, int32_t edge_triangles);

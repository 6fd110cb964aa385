// Welding and edge pairing for shadow volumes. The welds come from a grid of
// 1e-5 cells: a partner within tolerance lies in the vertex's cell or one of
// its 26 neighbours, and each cell keeps one entry per exact position with
// its smallest index, so the scan finds the same smallest j the all-pairs
// search does. Edges are paired through a map from welded corner pairs to the
// first and last triangle holding them.
#include "scene3d/shadow_adjacency.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "scene3d/mesh_containers.h"

namespace {

constexpr double WELD_TOLERANCE = 1e-5;

bool within(const MeshVertex& a, const MeshVertex& b) {
    return std::fabs(double(a.x) - double(b.x)) < WELD_TOLERANCE &&
           std::fabs(double(a.y) - double(b.y)) < WELD_TOLERANCE &&
           std::fabs(double(a.z) - double(b.z)) < WELD_TOLERANCE;
}

// The grid cell of one coordinate; positions beyond the int64 range (and
// NaN) share the outermost cells, where only exact equals can match anyway.
int64_t cell_of(float v) {
    const double c = std::floor(double(v) / WELD_TOLERANCE);
    if (!(c > -4.0e18)) return INT64_MIN / 2;
    if (c > 4.0e18) return INT64_MAX / 2;
    return static_cast<int64_t>(c);
}

struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellHash {
    size_t operator()(const Cell& c) const {
        uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= uint64_t(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return size_t(h ^ (h >> 31));
    }
};

uint64_t pair_key(int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    return uint64_t(uint32_t(a)) << 32 | uint32_t(b);
}

}  // namespace

void weld_positions_quadratic(const MeshVertex* v, int32_t count, int32_t* weld) {
    for (int32_t i = 0; i < count; ++i) {
        weld[i] = i;
        for (int32_t j = 0; j < i; ++j)
            if (within(v[j], v[i])) {
                weld[i] = j;
                break;
            }
    }
}

void weld_positions(const MeshVertex* v, int32_t count, int32_t* weld) {
    if (count <= 0) return;
    // Per cell: the first entry of a chain of distinct positions.
    std::unordered_map<Cell, int32_t, CellHash> cells;
    cells.reserve(size_t(count));
    struct Entry {
        int32_t index;  // smallest vertex index with this exact position
        int32_t next;   // next entry of the same cell, -1 at the end
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const Cell home{cell_of(v[i].x), cell_of(v[i].y), cell_of(v[i].z)};
        int32_t best = i;
        bool exact_seen = false;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find(Cell{home.x + dx, home.y + dy, home.z + dz});
                    if (it == cells.end()) continue;
                    for (int32_t e = it->second; e >= 0; e = entries[size_t(e)].next) {
                        const MeshVertex& other = v[entries[size_t(e)].index];
                        if (dx == 0 && dy == 0 && dz == 0 && other.x == v[i].x && other.y == v[i].y &&
                            other.z == v[i].z)
                            exact_seen = true;
                        if (entries[size_t(e)].index < best && within(other, v[i])) best = entries[size_t(e)].index;
                    }
                }
        weld[i] = best;
        if (exact_seen) continue;  // an earlier, smaller index already stands for this position
        auto [it, fresh] = cells.try_emplace(home, -1);
        (void)fresh;
        entries.push_back(Entry{i, it->second});
        it->second = int32_t(entries.size() - 1);
    }
}

void build_edge_neighbours_quadratic(const int32_t* weld, int32_t triangles, MeshEdge* edges) {
    for (int32_t k = 0; k < 3 * triangles; ++k) edges[k] = MeshEdge{};
    auto corner = [&](int32_t t, int e) { return weld[3 * t + e % 3]; };
    for (int32_t t = 0; t + 1 < triangles; ++t)
        for (int e = 0; e < 3; ++e) {
            if (edges[3 * t + e].neighbour != -1) continue;
            const int32_t a = corner(t, e), b = corner(t, e + 1);
            for (int32_t u = t + 1; u < triangles; ++u)
                for (int f = 0; f < 3; ++f) {
                    const int32_t c = corner(u, f), d = corner(u, f + 1);
                    if ((a == c && b == d) || (a == d && b == c)) {
                        edges[3 * t + e].neighbour = u;
                        edges[3 * u + f].neighbour = t;
                    }
                }
        }
}

void build_edge_neighbours(const int32_t* weld, int32_t triangles, MeshEdge* edges) {
    struct Span {
        int32_t first, last;  // first and last triangle holding the edge
    };
    std::unordered_map<uint64_t, Span> spans;
    spans.reserve(size_t(triangles) * 2);
    for (int32_t t = 0; t < triangles; ++t)
        for (int e = 0; e < 3; ++e) {
            const uint64_t key = pair_key(weld[3 * t + e], weld[3 * t + (e + 1) % 3]);
            auto [it, fresh] = spans.try_emplace(key, Span{t, t});
            if (!fresh) it->second.last = t;
        }
    for (int32_t t = 0; t < triangles; ++t)
        for (int e = 0; e < 3; ++e) {
            const Span& s = spans[pair_key(weld[3 * t + e], weld[3 * t + (e + 1) % 3])];
            MeshEdge& edge = edges[3 * t + e];
            edge.silhouette = 0;
            // The first triangle's edges take the last partner; the scan of
            // an edge never looks inside its own triangle, so a first
            // triangle without later partners keeps -1.
            if (t == s.first)
                edge.neighbour = s.last > t ? s.last : -1;
            else
                edge.neighbour = s.first;
        }
}

void mark_facing_triangles(const MeshVertex* r, int32_t triangles, const float light[3], uint8_t* facing,
                           MeshEdge* edges, int32_t edge_triangles) {
    for (int32_t t = 0; t < edge_triangles; ++t) {
        if (t >= triangles) {
            facing[t] = 0;
            continue;
        }
        const MeshVertex &p0 = r[3 * t], &p1 = r[3 * t + 1], &p2 = r[3 * t + 2];
        const float a[3] = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
        const float b[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
        const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const float k = -0.33333334f;
        const float d[3] = {light[0] + (p0.x + p1.x + p2.x) * k, light[1] + (p0.y + p1.y + p2.y) * k,
                            light[2] + (p0.z + p1.z + p2.z) * k};
        facing[t] = n[0] * d[0] + n[1] * d[1] + n[2] * d[2] >= 0.0f ? 1 : 0;
    }
    for (int32_t k = 0; k < 3 * edge_triangles; ++k) {
        const int32_t nb = edges[k].neighbour;
        edges[k].silhouette =
            facing[k / 3] == 1 && (nb == -1 || (nb >= 0 && nb < edge_triangles && facing[nb] == 0)) ? 1 : 0;
    }
}

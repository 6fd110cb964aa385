// Shadow-volume adjacency: the hashed weld and edge pairing equal the all-
// pairs searches on random meshes built to share corners, nearly share them
// and repeat edges; the weld tolerance's edges; and the facing and
// silhouette flags of a single triangle, an edge-on triangle and a closed
// tetrahedron lit on one face.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "scene3d/mesh_containers.h"
#include "scene3d/shadow_adjacency.h"
#include "tests/support/model_test_support.h"

namespace {

std::vector<MeshEdge> edges_of(const std::vector<MeshVertex>& v, bool fast) {
    const int32_t n = int32_t(v.size());
    std::vector<int32_t> weld(v.size());
    std::vector<MeshEdge> edges(v.size());
    if (fast) {
        weld_positions(v.data(), n, weld.data());
        build_edge_neighbours(weld.data(), n / 3, edges.data());
    } else {
        weld_positions_quadratic(v.data(), n, weld.data());
        build_edge_neighbours_quadratic(weld.data(), n / 3, edges.data());
    }
    return edges;
}

TEST(ShadowAdjacency, HashedSearchEqualsQuadraticOnRandomMeshes) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        // A few corner positions on a coarse grid, each vertex one of them,
        // sometimes nudged by less or more than the weld tolerance.
        const int corners = 4 + int(rng() % 40);
        std::vector<MeshVertex> pool;
        for (int i = 0; i < corners; ++i)
            pool.push_back(vtx(float(rng() % 5) * 1e-5f * (rng() % 3), float(rng() % 4), float(rng() % 3) * 0.5f));
        const int triangles = 1 + int(rng() % 300);
        std::vector<MeshVertex> v;
        for (int i = 0; i < 3 * triangles; ++i) {
            MeshVertex p = pool[rng() % pool.size()];
            const int nudge = int(rng() % 6);
            if (nudge == 0) p.x += 0.000009f;
            if (nudge == 1) p.y -= 0.00002f;
            if (nudge == 2) p.z += 4e-6f;
            v.push_back(p);
        }
        std::vector<int32_t> w1(v.size()), w2(v.size());
        weld_positions(v.data(), int32_t(v.size()), w1.data());
        weld_positions_quadratic(v.data(), int32_t(v.size()), w2.data());
        ASSERT_EQ(w1, w2) << "round " << round;
        const auto fast = edges_of(v, true), slow = edges_of(v, false);
        for (size_t k = 0; k < v.size(); ++k)
            ASSERT_EQ(fast[k].neighbour, slow[k].neighbour) << "round " << round << " edge " << k;
    }
}

TEST(ShadowAdjacency, WeldTolerance) {
    struct Case {
        float dx, dy, dz;
        bool shared;
    };
    const Case cases[] = {{0.000009f, 0.000009f, 0.000009f, true},
                          {0.00002f, 0, 0, false},
                          {0, 0, -0.00002f, false},
                          {0, 0, 0, true}};
    for (const Case& c : cases) {
        // Two triangles on the edge (0,0,0)-(1,0,0); the second's copy nudged.
        std::vector<MeshVertex> v = {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0),
                                     vtx(1 + c.dx, c.dy, c.dz), vtx(c.dx, c.dy, c.dz), vtx(0, -1, 0)};
        for (bool fast : {true, false}) {
            const auto e = edges_of(v, fast);
            EXPECT_EQ(e[0].neighbour, c.shared ? 1 : -1) << c.dx << " " << c.dz;
            EXPECT_EQ(e[3].neighbour, c.shared ? 0 : -1) << c.dx << " " << c.dz;
        }
    }
}

TEST(ShadowAdjacency, LastMatchAndPointBack) {
    // Three triangles on one edge: the first takes the last, both later ones
    // point back to the first.
    std::vector<MeshVertex> v = {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0), vtx(1, 0, 0), vtx(0, 0, 0),
                                 vtx(0, -1, 0), vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 0, 1)};
    for (bool fast : {true, false}) {
        const auto e = edges_of(v, fast);
        EXPECT_EQ(e[0].neighbour, 2);
        EXPECT_EQ(e[3].neighbour, 0);
        EXPECT_EQ(e[6].neighbour, 0);
    }
}

TEST(ShadowAdjacency, FacingAndSilhouettes) {
    const float light[3] = {0, 0, 10};
    {
        // One triangle facing the light: every edge is a silhouette.
        std::vector<MeshVertex> v = {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)};
        auto e = edges_of(v, true);
        uint8_t facing[1];
        mark_facing_triangles(v.data(), 1, light, facing, e.data(), 1);
        // (P0 - P1) x (P2 - P1) = (-1,0,0) x (-1,1,0) = (0,0,-1): this winding faces away.
        EXPECT_EQ(facing[0], 0);
        std::swap(v[1], v[2]);
        mark_facing_triangles(v.data(), 1, light, facing, e.data(), 1);
        EXPECT_EQ(facing[0], 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e[k].silhouette, 1);
    }
    {
        // Edge-on (N . D = 0) counts as facing.
        std::vector<MeshVertex> v = {vtx(0, 0, 0), vtx(0, 1, 0), vtx(0, 0, 1)};
        auto e = edges_of(v, true);
        uint8_t facing[1];
        const float side[3] = {0, 5, 0};
        mark_facing_triangles(v.data(), 1, side, facing, e.data(), 1);
        EXPECT_EQ(facing[0], 1);
    }
    {
        // A closed tetrahedron lit from above its top face: that face's
        // three edges are the silhouette, nothing else.
        const MeshVertex a = vtx(0, 0, 0), b = vtx(1, 0, 0), c = vtx(0, 1, 0), d = vtx(0, 0, -1);
        std::vector<MeshVertex> v = {a, c, b,   // top (z = 0), normal +z by (P0-P1)x(P2-P1)
                                     a, b, d, b, c, d, c, a, d};
        auto e = edges_of(v, true);
        std::vector<uint8_t> facing(4);
        const float above[3] = {0.2f, 0.2f, 10};
        mark_facing_triangles(v.data(), 4, above, facing.data(), e.data(), 4);
        EXPECT_EQ(facing[0], 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e[k].silhouette, 1) << k;
        int total = 0;
        for (const MeshEdge& x : e) total += x.silhouette;
        EXPECT_EQ(total, 3);
        // A shorter record list marks only its triangles: the rest face nothing.
        mark_facing_triangles(v.data(), 1, above, facing.data(), e.data(), 4);
        EXPECT_EQ(facing[3], 0);
    }
}

}  // namespace

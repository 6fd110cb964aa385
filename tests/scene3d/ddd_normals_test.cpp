// The normal table: the printed entries in their places, every entry a unit
// vector, no two alike; and the writer's nearest-entry search.
#include "scene3d/ddd_normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "scene3d/ddd_file.h"

// The places matter because files store indices: a reordered table would still hold valid normals
// but light old models wrongly.
TEST(DddNormals, PrintedEntriesSitInTheirPlaces) {
    struct Case {
        int index;
        float x, y, z;
    };
    for (const Case& c : {Case{0, -0.525731f, 0, 0.850651f}, Case{5, 0, 0, 1}, Case{52, 1, 0, 0},
                          Case{161, -0.688191f, -0.587785f, -0.425325f}}) {
        SCOPED_TRACE(c.index);
        EXPECT_FLOAT_EQ(DDD_NORMALS[c.index][0], c.x);
        EXPECT_FLOAT_EQ(DDD_NORMALS[c.index][1], c.y);
        EXPECT_FLOAT_EQ(DDD_NORMALS[c.index][2], c.z);
    }
}

TEST(DddNormals, EveryEntryIsADistinctUnitVector) {
    std::set<std::tuple<float, float, float>> seen;
    for (const auto& n : DDD_NORMALS) {
        // The tolerance allows for entries given to six decimals, whose squared lengths miss 1 by
        // a small rounding error.
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 2e-6);
        // The set drops exact duplicates, so its final size equals the table size only if no entry
        // repeats.
        seen.insert({n[0], n[1], n[2]});
    }
    EXPECT_EQ(seen.size(), size_t{DDD_NORMAL_COUNT});
}

TEST(DddNormals, WriterPicksTheNearestEntry) {
    struct Case {
        float x, y, z;
        int index;
    };
    // The input need not have unit length: (0, 0, 3) still gives entry 5.
    for (const Case& c : {Case{0, 0, 1, 5}, Case{1, 0, 0, 52}, Case{0, 0, 3, 5}, Case{0.01f, 0.02f, 0.999f, 5},
                          Case{-0.69f, -0.59f, -0.42f, 161}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        EXPECT_EQ(ddd_normal_index(c.x, c.y, c.z), c.index);
    }
    // Each entry must map back to its own index, so loading and saving again does not shift
    // normals.
    for (int i = 0; i < DDD_NORMAL_COUNT; ++i)
        EXPECT_EQ(ddd_normal_index(DDD_NORMALS[i][0], DDD_NORMALS[i][1], DDD_NORMALS[i][2]), i);
}

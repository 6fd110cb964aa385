// The three path commands: one table of hand-traced queries (rows, results and
// what happens to the caller's array), then the weight clamps and the typed
// variants against path_find_on_grid.
#include "pathfind/path_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Rows = std::vector<std::pair<int32_t, int32_t>>;
using Picture = std::vector<std::vector<double>>;  // [y][x]

// Turns a picture written row by row, as [y][x], into the [x][y] array the commands take. The
// width comes from the first row, so the picture needs at least one row and all rows the same
// length.
RtArray<double> cost_array(const Picture& rows) {
    RtArray<double> a;
    int32_t w = int32_t(rows[0].size()), h = int32_t(rows.size());
    array_dim_double(&a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) a.at(x, y) = rows[y][x];
    return a;
}

// Reads a path array of d0 rows by 2 columns. The first dimension runs fastest, so all x values
// come before all y values: with 3 rows, x is at 0..2 and y at 3..5. Working on the raw data lets
// one function serve both int and double paths.
template <class T>
Rows rows_of(const RtArray<T>& a) {
    Rows r;
    for (int32_t i = 0; i < a.d0; ++i) r.push_back({int32_t(a.data[i]), int32_t(a.data[i + a.d0])});
    return r;
}

const Picture kOpen3 = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};

// What a query leaves in the caller's int array: the path, no rows when a search found none, or
// the old contents when the request was refused before any search.
enum class Array { rows, empty, unchanged };

}  // namespace

TEST(PathCommands, HandTracedQueries) {
    struct Case {
        const char* what;
        Picture grid;
        double weight;
        int32_t sx, sy, gx, gy;
        int32_t result;
        Array array;
        Rows path;
    };
    // Costs are divided by the dearest passable cell and raised by 1, so each entered cell costs
    // between 1 and 2. The expected rows depend on these scaled costs, not on the raw ones in the
    // pictures.
    const double inf = INFINITY;
    const Case cases[] = {
        {"adjacent cells", kOpen3, 0, 0, 0, 1, 0, 2, Array::rows, {{0, 0}, {1, 0}}},
        // Right is tried before down; among equal f the first inserted goes first.
        {"diagonal neighbours, w 0", kOpen3, 0, 0, 0, 1, 1, 3, Array::rows, {{0, 0}, {1, 0}, {1, 1}}},
        {"diagonal neighbours, w 0.5", kOpen3, 0.5, 0, 0, 1, 1, 3, Array::rows, {{0, 0}, {1, 0}, {1, 1}}},
        {"diagonal neighbours, w 1", kOpen3, 1, 0, 0, 1, 1, 3, Array::rows, {{0, 0}, {1, 0}, {1, 1}}},
        {"diagonal neighbours backwards", kOpen3, 0, 1, 1, 0, 0, 3, Array::rows, {{1, 1}, {1, 0}, {0, 0}}},
        {"goal costs 0", {{1, 1, 1}, {1, 1, 1}, {1, 1, 0}}, 0, 0, 0, 2, 2, 0, Array::empty, {}},
        {"start equals goal", kOpen3, 0, 1, 1, 1, 1, 0, Array::unchanged, {}},
        {"start left of the grid", kOpen3, 0, -1, 0, 1, 1, 0, Array::unchanged, {}},
        {"goal right of the grid", kOpen3, 0, 0, 0, 3, 0, 0, Array::unchanged, {}},
        {"goal below the grid", kOpen3, 0, 0, 0, 0, 3, 0, Array::unchanged, {}},
        {"no passable cell", {{0, -1, 0}, {0, 0, NAN}}, 0, 0, 0, 2, 1, 0, Array::unchanged, {}},
        {"start walled in", {{1, 0, 1}, {0, 1, 1}, {1, 1, 1}}, 0, 0, 0, 2, 2, 0, Array::empty, {}},
        {"goal walled in", {{1, 1, 1}, {1, 1, 0}, {1, 0, 1}}, 0.5, 0, 0, 2, 2, 0, Array::empty, {}},
        {"the start's own cost is not read", {{0, 1}}, 0, 0, 0, 1, 0, 2, Array::rows, {{0, 0}, {1, 0}}},
        // +inf is the dearest cell (2), every finite cell then costs 1.
        {"an infinite cost is passable", {{1, 1, 1}, {1, inf, 1}, {1, 1, 1}}, 0, 0, 1, 2, 1, 3, Array::rows,
         {{0, 1}, {1, 1}, {2, 1}}},
        {"a cost above the float range", {{1, 1, 1}, {1, 1e300, 1}, {1, 1, 1}}, 0.5, 0, 1, 2, 1, 3, Array::rows,
         {{0, 1}, {1, 1}, {2, 1}}},
        {"NaN and tiny costs block", {{1, 1, 1}, {1, NAN, 1}, {1, 1e-60, 1}}, 0, 0, 1, 2, 1, 5, Array::rows,
         {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}}},
        // Two cells of 10 (raw 20) beat four cells of 1 (raw 4): each entered
        // cell costs c / max + 1, so 2 + 2 + 1.1 < 5 x 1.1.
        {"the short dear path wins", {{1, 1, 1, 1}, {1, 10, 10, 1}, {0, 0, 0, 0}}, 0, 0, 1, 3, 1, 4, Array::rows,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        // At w 0.9 the search first reaches (2,2) the dear way round and
        // reopens it when the cheap way turns up.
        {"a closed cell reopened at w 0.9",
         {{0, 1, 9, 1, 0}, {9, 9, 9, 0, 9}, {9, 9, 9, 0, 1}, {1, 0, 1, 1, 1}}, 0.9, 0, 3, 4, 1, 9, Array::rows,
         {{0, 3}, {0, 2}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {4, 3}, {4, 2}, {4, 1}}},
    };
    for (const Case& c : cases) {
        RtArray<double> costs = cost_array(c.grid);
        RtArray<int32_t> path;
        // Three rows of 7s mark the array as untouched. No expected path contains the cell (7,7),
        // so any write by the command shows up.
        array_dim_int(&path, 3, 2);
        for (int32_t i = 0; i < 6; ++i) path.data[i] = 7;
        int32_t n = path_find_on_grid(&costs, &path, c.weight, c.sx, c.sy, c.gx, c.gy);
        EXPECT_EQ(n, c.result) << c.what;
        switch (c.array) {
            case Array::rows:
                EXPECT_EQ(path.d0, n) << c.what;
                EXPECT_EQ(path.d1, 2) << c.what;
                EXPECT_EQ(rows_of(path), c.path) << c.what;
                break;
            case Array::empty:
                EXPECT_EQ(path.d0, 0) << c.what;
                EXPECT_EQ(path.count, 0) << c.what;
                break;
            // Both the size and the contents are checked, since an array given new dimensions
            // could still have three rows.
            case Array::unchanged:
                EXPECT_EQ(path.d0, 3) << c.what;
                EXPECT_EQ(rows_of(path), Rows(3, {7, 7})) << c.what;
                break;
        }
        // The double-path command gives the same rows, and 0 rows for any 0.
        RtArray<double> dpath;
        // Starts with 4 rows so that a result of 0 has something to clear.
        array_dim_double(&dpath, 4, 2);
        EXPECT_EQ(path_find_double_path_cmd(&costs, &dpath, c.weight, c.sx, c.sy, c.gx, c.gy), c.result)
            << c.what;
        EXPECT_EQ(dpath.d0, c.result) << c.what;
        if (c.result > 0) {
            EXPECT_EQ(rows_of(dpath), c.path) << c.what;
        }
    }
}

// Weights outside 0..1 act as the nearer end, NaN as 0; shown on grids where
// weight 0 and weight 1 take different paths.
TEST(PathCommands, WeightsAreClamped) {
    std::mt19937 rng(8);
    int compared = 0;
    // Draws grids until ten tell the two weights apart, with a cap of 200 so that the loop ends
    // even if too few do.
    for (int attempt = 0; attempt < 200 && compared < 10; ++attempt) {
        RtArray<double> costs;
        array_dim_double(&costs, 12, 12);
        // About one cell in five is blocked and the rest cost 1 to 9, which gives the cheapest
        // path and the goal-directed one room to differ.
        for (int32_t i = 0; i < costs.count; ++i) costs.data[i] = rng() % 5 == 0 ? 0.0 : double(1 + rng() % 9);
        // Each run gets a fresh path array, so rows from an earlier weight cannot leak into the
        // comparison.
        auto run = [&](double w) {
            RtArray<int32_t> p;
            path_find_on_grid(&costs, &p, w, 0, 0, 11, 11);
            return rows_of(p);
        };
        Rows at0 = run(0), at1 = run(1);
        // A grid without a path gives no rows at any weight, and one with equal paths at 0 and 1
        // could not show which end a weight was clamped to.
        if (at0.empty() || at0 == at1) continue;
        ++compared;
        EXPECT_EQ(run(5), at1);
        EXPECT_EQ(run(INFINITY), at1);
        EXPECT_EQ(run(-2), at0);
        EXPECT_EQ(run(NAN), at0);
        EXPECT_EQ(run(-NAN), at0);
    }
    // Fewer than ten would mean that the checks above hardly ran.
    EXPECT_EQ(compared, 10);
}

TEST(PathCommands, IntegerCostsMatchDoubleCosts) {
    std::mt19937 rng(9);
    for (int round = 0; round < 60; ++round) {
        int32_t w = 1 + int32_t(rng() % 20), h = 1 + int32_t(rng() % 20);
        RtArray<int32_t> icosts;
        RtArray<double> dcosts;
        array_dim_int(&icosts, w, h);
        array_dim_double(&dcosts, w, h);
        for (int32_t i = 0; i < w * h; ++i) {
            // Values run from -2 to 9, so about a quarter of the cells (-2, -1 and 0) are blocked.
            int32_t v = int32_t(rng() % 12) - 2;  // some cells <= 0
            // One such cell becomes the maximum and flattens the others: 9 / 2^31 + 1 rounds to 1
            // in float. Both commands must then settle the many ties in the same way.
            if (rng() % 50 == 0) v = INT32_MAX;
            icosts.data[i] = v;
            dcosts.data[i] = v;
        }
        int32_t sx = int32_t(rng() % w), sy = int32_t(rng() % h), gx = int32_t(rng() % w), gy = int32_t(rng() % h);
        // Gives 0, 0.25, 0.5, 0.75 or 1.
        double weight = (rng() % 5) / 4.0;
        RtArray<int32_t> from_int, from_double;
        int32_t a = path_find_int_costs_cmd(&icosts, &from_int, weight, sx, sy, gx, gy);
        int32_t b = path_find_on_grid(&dcosts, &from_double, weight, sx, sy, gx, gy);
        EXPECT_EQ(a, b) << "round " << round;
        // Equal rows, not just equal counts, are required: the type of the costs must not change
        // which of several equally cheap paths is chosen. When start and goal coincide both arrays
        // stay without rows and still match.
        EXPECT_EQ(rows_of(from_int), rows_of(from_double)) << "round " << round;
    }
}

// Arrays that are not [width][height]: a single dimension has no height and
// fails setup; an empty array too; further dimensions are ignored.
TEST(PathCommands, ArraysOfOtherShapes) {
    RtArray<int32_t> path;
    RtArray<double> line;
    // Read as a grid 5 wide and 1 high this would have a path from 0 to 4, so the 0 below shows
    // that a missing height is not taken as 1.
    array_dim_double(&line, 5);
    for (int32_t i = 0; i < 5; ++i) line.data[i] = 1;
    EXPECT_EQ(path_find_on_grid(&line, &path, 0, 0, 0, 4, 0), 0);
    // An array that was never given dimensions; the int command below gets the same case.
    RtArray<double> none;
    EXPECT_EQ(path_find_on_grid(&none, &path, 0, 0, 0, 1, 0), 0);
    RtArray<int32_t> inone;
    EXPECT_EQ(path_find_int_costs_cmd(&inone, &path, 0, 0, 0, 1, 0), 0);

    RtArray<double> cube;
    array_dim_double(&cube, 3, 2, 2);
    // The first two dimensions hold 3 x 2 = 6 cells, so the first six values form the layer at
    // index 0 of the third dimension. Only that layer is passable.
    for (int32_t i = 0; i < cube.count; ++i) cube.data[i] = i < 6 ? 1.0 : 0.0;
    // From (0,0) to (2,1) takes three steps, so four cells, all inside the first layer.
    EXPECT_EQ(path_find_on_grid(&cube, &path, 0, 0, 0, 2, 1), 4);
}

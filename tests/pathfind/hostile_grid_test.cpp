// Hostile grids and requests through the commands: any mix of NaN, infinities,
// denormals, huge and negative costs, odd shapes, weights and cells far off
// the grid. Every query must end, give 0 or a valid path, and give a path
// exactly when the goal can be reached.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <random>

#include "core/rt_array.h"
#include "pathfind/path_commands.h"
#include "tests/pathfind/grid_cases.h"

namespace {

// One draw in four is an ordinary real from -5 to 50, the rest come from the table. Several
// entries sit at the edge of the narrowing to float: 1e-320 becomes 0 and so blocks, 1e-45 becomes
// the smallest float above 0, and 3.4028235e38 lies just above FLT_MAX as a double but rounds to
// it.
double nasty_cost(std::mt19937& rng) {
    static const double kValues[] = {NAN,     -NAN,   INFINITY, -INFINITY, 0.0,     -0.0,     1e-40,
                                     1e-320,  1e-45,  1e300,    -1e300,    FLT_MAX, DBL_MAX,  DBL_MIN,
                                     3.4e38,  1.0,    2.0,      1e-30,     7.5,     -DBL_MAX, 3.4028235e38};
    if (rng() % 4 == 0) return std::uniform_real_distribution<double>(-5.0, 50.0)(rng);
    return kValues[rng() % (sizeof kValues / sizeof kValues[0])];
}

double nasty_weight(std::mt19937& rng) {
    static const double kValues[] = {NAN, -NAN, INFINITY, -INFINITY, 1e300, -1e300, 1e-320, -0.0,
                                     0.0, 0.5,  1.0,      0.999999,  2.0,   -1.0,   0.25,   0.75};
    return kValues[rng() % (sizeof kValues / sizeof kValues[0])];
}

// Four draws in sixteen fall off the grid, two of them by a single cell. With four coordinates per
// query, about 0.75^4 = 32 % of the requests lie wholly on the grid. The size must be positive,
// since it is the divisor.
int32_t nasty_coordinate(std::mt19937& rng, int32_t size) {
    switch (rng() % 16) {
        case 0: return INT32_MIN;
        case 1: return INT32_MAX;
        case 2: return -1;
        case 3: return size;
        default: return int32_t(rng() % uint32_t(size));
    }
}

}  // namespace

TEST(HostileGrids, EveryQueryEndsWithZeroOrAValidPath) {
    std::mt19937 rng(666);
    int paths = 0, zeros = 0;
    for (int round = 0; round < 3000; ++round) {
        int32_t w, h;
        // Half of the rounds use a grid one cell wide or one cell high, where one obstacle between
        // start and goal cuts the only way.
        switch (round % 4) {
            case 0: w = 1, h = 1 + int32_t(rng() % 40); break;
            case 1: w = 1 + int32_t(rng() % 40), h = 1; break;
            default: w = 1 + int32_t(rng() % 24), h = 1 + int32_t(rng() % 24); break;
        }
        CostGrid g{w, h, std::vector<double>(size_t(w) * h)};
        // Half of the rounds draw every cost from nasty_cost; the others mix about one such cell
        // in three with costs 1 to 5, so that longer paths still turn up.
        bool all_nasty = rng() % 2;
        for (double& c : g.costs) c = all_nasty || rng() % 3 == 0 ? nasty_cost(rng) : double(1 + rng() % 5);
        int32_t sx = nasty_coordinate(rng, w), sy = nasty_coordinate(rng, h);
        int32_t gx = nasty_coordinate(rng, w), gy = nasty_coordinate(rng, h);
        double weight = nasty_weight(rng);
        std::string where = "round " + std::to_string(round);

        bool valid = grid_request_valid(g, sx, sy, gx, gy);
        // The check for validity comes first, so the oracle is not run with cells off the grid.
        bool reachable = valid && dijkstra_cost(g, sx, sy, gx, gy, false) != kUnreachable;

        RtArray<double> costs;
        array_dim_double(&costs, w, h);
        std::copy(g.costs.begin(), g.costs.end(), costs.data);
        RtArray<int32_t> path;
        // One row beforehand lets the check below tell an array left alone (1 row) from one that
        // was emptied (0 rows).
        array_dim_int(&path, 1, 2);
        int32_t n = path_find_on_grid(&costs, &path, weight, sx, sy, gx, gy);
        ASSERT_EQ(n > 0, reachable) << where;
        if (n > 0) {
            ++paths;
            std::vector<std::pair<int32_t, int32_t>> rows;
            for (int32_t i = 0; i < n; ++i) rows.push_back({path.at(i, 0), path.at(i, 1)});
            double cost = 0.0;
            ASSERT_EQ(check_path(g, rows, sx, sy, gx, gy, false, &cost), "") << where;
            ASSERT_TRUE(std::isfinite(cost)) << where;
        } else {
            ++zeros;
            EXPECT_EQ(path.d0, valid ? 0 : 1) << where;  // invalid requests leave the array
        }
        RtArray<double> dpath;
        // The double-path command must agree on the count, and its array ends with that many rows
        // even for an invalid request, where the other command leaves its array as it was.
        EXPECT_EQ(path_find_double_path_cmd(&costs, &dpath, weight, sx, sy, gx, gy), n) << where;
        EXPECT_EQ(dpath.d0, n) << where;
    }
    // Both outcomes must be common, or one branch above would hardly be tested.
    EXPECT_GT(paths, 200);
    EXPECT_GT(zeros, 300);
}

TEST(HostileGrids, IntegerExtremesAsCosts) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        int32_t w = 1 + int32_t(rng() % 16), h = 1 + int32_t(rng() % 16);
        RtArray<int32_t> costs;
        array_dim_int(&costs, w, h);
        CostGrid g{w, h, std::vector<double>(size_t(w) * h)};
        for (int32_t i = 0; i < w * h; ++i) {
            // 16777217 is 2^24 + 1, the first whole number a float cannot hold, and INT32_MAX
            // rounds up to 2^31. The oracle's copy in double holds each value exactly.
            static const int32_t kValues[] = {INT32_MIN, INT32_MAX, 0, -1, 1, 2, 16777217, 1000000000};
            costs.data[i] = kValues[rng() % 8];
            g.costs[size_t(i)] = costs.data[i];
        }
        int32_t sx = int32_t(rng() % w), sy = int32_t(rng() % h), gx = int32_t(rng() % w), gy = int32_t(rng() % h);
        RtArray<int32_t> path;
        int32_t n = path_find_int_costs_cmd(&costs, &path, nasty_weight(rng), sx, sy, gx, gy);
        // The cells are drawn on the grid here, so start equal to goal is the one case to rule out
        // before asking the oracle.
        bool valid = !(sx == gx && sy == gy);
        bool reachable = valid && dijkstra_cost(g, sx, sy, gx, gy, false) != kUnreachable;
        ASSERT_EQ(n > 0, reachable) << "round " << round;
    }
}

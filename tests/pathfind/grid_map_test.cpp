// Generated maps of the usual kinds, written in the common text format and
// read back: at uniform cost the planner's cheapest path costs exactly 2 per
// step of a plain breadth-first search, and cost fields meet the Dijkstra
// optimum.
#include <gtest/gtest.h>

#include <random>

#include "core/rt_array.h"
#include "pathfind/path_commands.h"
#include "pathfind/planner.h"
#include "tests/pathfind/grid_map.h"

namespace {

// Runs one query on the planner itself rather than through the commands. The order matters: setup
// takes the request, reset puts the start in the open list, and search runs to the end before the
// cost is read. Fields not set here stay zero from p{}, so diagonal moves are off. A refused setup
// gives -1, the same value the tests expect when no path exists.
float planner_cost(const CostGrid& g, int32_t sx, int32_t sy, int32_t gx, int32_t gy, float w) {
    PlannerParams p{};
    p.start_x = sx, p.start_y = sy, p.goal_x = gx, p.goal_y = gy;
    p.diagonal_sqrt2 = 1;
    p.hash_bits = 8;
    p.weight = w;
    p.width = g.w, p.height = g.h;
    p.costs = g.costs.data();
    AStarPlanner planner;
    if (!planner.setup(p)) return -1.0f;
    planner.reset();
    planner.search();
    return planner.path_cost();
}

// Draws cells until one is passable, so the grid must hold at least one cell above 0 or the loop
// does not end.
std::pair<int32_t, int32_t> random_open_cell(std::mt19937& rng, const CostGrid& g) {
    for (;;) {
        int32_t x = int32_t(rng() % g.w), y = int32_t(rng() % g.h);
        if (g.at(x, y) > 0.0) return {x, y};
    }
}

}  // namespace

TEST(GridMap, ReaderTakesTheFormatAndRefusesBrokenText) {
    CostGrid g;
    std::string error;
    // Height and width may come in either order, as the second read below shows, and a row may end
    // in CR LF. The letters . G S read as cost 1 and @ O T W as 0, stored row by row.
    ASSERT_TRUE(read_grid_map("type octile\nheight 2\nwidth 4\nmap\n.GS@\r\nOTW.\n", &g, &error)) << error;
    EXPECT_EQ(g.w, 4);
    EXPECT_EQ(g.h, 2);
    EXPECT_EQ(g.costs, (std::vector<double>{1, 1, 1, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(read_grid_map("type octile\nwidth 1\nheight 1\nmap\n.\n", &g, &error)) << error;

    const char* broken[] = {
        "",
        "height 2\nwidth 2\nmap\n..\n..\n",
        "type octile\nheight 2\nmap\n..\n..\n",
        "type octile\nheight 0\nwidth 2\nmap\n",
        "type octile\nheight -3\nwidth 2\nmap\n",
        "type octile\nheight 99999\nwidth 99999\nmap\n",
        "type octile\nheight 2\nwidth 2\n..\n..\n",
        "type octile\nheight 2\nwidth 2\nmap\n..\n",
        "type octile\nheight 2\nwidth 2\nmap\n..\n...\n",
        "type octile\nheight 2\nwidth 2\nmap\n..\n.x\n",
    };
    for (const char* text : broken) {
        // Cleared for each text, so that a message left by the previous one cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(read_grid_map(text, &g, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(GridMap, GeneratedMapsCostTwicePerBreadthFirstStep) {
    std::mt19937 rng(2024);
    int found = 0;
    for (int i = 0; i < 24; ++i) {
        int32_t w = 20 + int32_t(rng() % 100), h = 20 + int32_t(rng() % 100);
        CostGrid made = i % 3 == 0   ? random_grid(rng, w, h, 0.35, CostKind::uniform)
                        : i % 3 == 1 ? maze_grid(rng, w, h)
                                     : rooms_grid(rng, w, h, 8 + int32_t(rng() % 8));
        CostGrid g;
        std::string error;
        ASSERT_TRUE(read_grid_map(write_grid_map(made), &g, &error)) << error;
        // Exact equality is possible because these maps survive the text format unchanged, with no
        // rounding of costs.
        ASSERT_EQ(g.costs, made.costs);
        for (int q = 0; q < 6; ++q) {
            auto [sx, sy] = random_open_cell(rng, g);
            auto [gx, gy] = random_open_cell(rng, g);
            // Setup refuses a start equal to the goal, so such a pair has no cost to compare.
            if (sx == gx && sy == gy) continue;
            int64_t steps = bfs_steps(g, sx, sy, gx, gy);
            for (float w : {0.0f, 0.5f}) {
                float cost = planner_cost(g, sx, sy, gx, gy, w);
                if (steps < 0) {
                    EXPECT_EQ(cost, -1.0f) << "map " << i << " query " << q;
                } else {
                    // With a single cost of 1 each entered cell scales to 1 / 1 + 1 = 2, so 10
                    // steps cost exactly 20. These small whole numbers have no rounding in float,
                    // hence no tolerance.
                    EXPECT_EQ(cost, 2.0f * float(steps)) << "map " << i << " query " << q << " w " << w;
                    ++found;
                }
            }
        }
    }
    // At most 24 x 6 x 2 = 288 comparisons can count; the floor keeps the test from passing on
    // unreachable pairs alone.
    EXPECT_GT(found, 100);
}

TEST(GridMap, CostFieldsMeetTheDijkstraOptimum) {
    std::mt19937 rng(31);
    for (int i = 0; i < 8; ++i) {
        CostGrid g = cost_field_grid(rng, 40 + int32_t(rng() % 60), 40 + int32_t(rng() % 60));
        auto [sx, sy] = random_open_cell(rng, g);
        auto [gx, gy] = random_open_cell(rng, g);
        if (sx == gx && sy == gy) continue;
        double opt = dijkstra_cost(g, sx, sy, gx, gy, false);
        RtArray<double> costs;
        array_dim_double(&costs, g.w, g.h);
        std::copy(g.costs.begin(), g.costs.end(), costs.data);
        for (double w : {0.0, 0.5}) {
            RtArray<int32_t> path;
            int32_t n = path_find_on_grid(&costs, &path, w, sx, sy, gx, gy);
            // The count includes the start cell, so even neighbouring cells give 2.
            ASSERT_GT(n, 1);
            std::vector<std::pair<int32_t, int32_t>> rows;
            for (int32_t r = 0; r < n; ++r) rows.push_back({path.at(r, 0), path.at(r, 1)});
            double cost = 0.0;
            ASSERT_EQ(check_path(g, rows, sx, sy, gx, gy, false, &cost), "");
            // Scaled costs are rounded to float, so the path may exceed the optimum by 2^-21 of it
            // per path cell: for 100 cells, about 0.005 %.
            EXPECT_LE(cost, opt * (1 + double(n) * std::ldexp(1.0, -21))) << "field " << i << " w " << w;
        }
    }
}

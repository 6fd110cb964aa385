// The planner against an independent Dijkstra (cost optimal up to the weight's
// bound, 0 exactly when there is no path) and against the reference search
// (identical paths, costs, counts and expansion order), on seeded random
// grids; then small capacities and hostile requests.
#include "pathfind/planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "core/error.h"
#include "core/program_end.h"
#include "core/rt_array.h"
#include "pathfind/path_commands.h"
#include "tests/pathfind/grid_cases.h"
#include "tests/pathfind/reference_search.h"
#include "tests/support/sanitizer_build.h"

namespace {

PlannerParams params_for(const CostGrid& g, int32_t sx, int32_t sy, int32_t gx, int32_t gy, float w) {
    PlannerParams p{};
    p.start_x = sx;
    p.start_y = sy;
    p.goal_x = gx;
    p.goal_y = gy;
    p.diagonal_sqrt2 = 1;
    p.hash_bits = 8;
    p.weight = w;
    p.width = g.w;
    p.height = g.h;
    p.costs = g.costs.data();
    return p;
}

bool any_passable(const CostGrid& g) {
    for (float c : normalised_costs(g))
        if (c > 0.0f) return true;
    return false;
}

bool goal_blocked(const CostGrid& g, int32_t gx, int32_t gy) {
    return normalised_costs(g)[size_t(gy) * g.w + gx] <= 0.0f;
}

void expect_identical(const SearchOutcome& a, const SearchOutcome& ref, bool compare_counts,
                      const std::string& where) {
    ASSERT_EQ(a.set_up, ref.set_up) << where;
    ASSERT_EQ(a.found, ref.found) << where;
    ASSERT_EQ(a.path, ref.path) << where;
    EXPECT_EQ(a.cost, ref.cost) << where;
    if (!compare_counts) return;
    EXPECT_EQ(a.pool_exhausted, ref.pool_exhausted) << where;
    EXPECT_EQ(a.expansions, ref.expansions) << where;
    EXPECT_EQ(a.expanded, ref.expanded) << where;
    EXPECT_EQ(a.open_count, ref.open_count) << where;
    EXPECT_EQ(a.closed_count, ref.closed_count) << where;
}

std::vector<std::pair<int32_t, int32_t>> rows_of(const RtArray<int32_t>& a) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (int32_t i = 0; i < a.d0; ++i) rows.push_back({a.data[i], a.data[i + a.d0]});
    return rows;
}

struct Query {
    CostGrid grid;
    CostKind kind;
    int32_t sx, sy, gx, gy;
};

// Seeded grids 1x1 to 64x64 (and a few 256x256), 0-60 % obstacles, all cost kinds.
std::vector<Query> random_queries(uint32_t seed, int count, int32_t max_side) {
    std::mt19937 rng(seed);
    std::vector<Query> qs;
    const CostKind kinds[] = {CostKind::uniform, CostKind::powers, CostKind::reals, CostKind::hostile};
    for (int i = 0; i < count; ++i) {
        int32_t w = 1 + int32_t(rng() % max_side), h = 1 + int32_t(rng() % max_side);
        CostKind kind = kinds[i % 4];
        double obstacles = 0.6 * (rng() % 7) / 6.0;
        Query q{random_grid(rng, w, h, obstacles, kind), kind, 0, 0, 0, 0};
        q.sx = int32_t(rng() % w), q.sy = int32_t(rng() % h);
        q.gx = int32_t(rng() % w), q.gy = int32_t(rng() % h);
        qs.push_back(std::move(q));
    }
    return qs;
}

// How far a found path may lie above the optimum: nothing for costs that are
// exact in float, a few float ulps per step otherwise.
double tolerance(CostKind kind, double opt, size_t steps) {
    if (kind == CostKind::uniform || kind == CostKind::powers) return 0.0;
    return opt * double(steps + 1) * std::ldexp(1.0, -21);
}

void check_against_oracle(const Query& q, uint32_t seed, int index) {
    const float weights[] = {0.0f, 0.25f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f};
    const CostGrid& g = q.grid;
    bool can_set_up = !(q.sx == q.gx && q.sy == q.gy) && any_passable(g);
    double opt = can_set_up ? dijkstra_cost(g, q.sx, q.sy, q.gx, q.gy, false) : kUnreachable;
    bool counts = can_set_up && !goal_blocked(g, q.gx, q.gy);
    for (float w : weights) {
        std::string where = "seed " + std::to_string(seed) + " query " + std::to_string(index) + " " +
                            std::to_string(g.w) + "x" + std::to_string(g.h) + " " +
                            cost_kind_name(q.kind) + " w " + std::to_string(w);
        RtArray<double> costs;
        array_dim_double(&costs, g.w, g.h);
        std::copy(g.costs.begin(), g.costs.end(), costs.data);
        RtArray<int32_t> path;
        int32_t n = path_find_on_grid(&costs, &path, w, q.sx, q.sy, q.gx, q.gy);
        if (opt == kUnreachable) {
            ASSERT_EQ(n, 0) << where;
        } else {
            ASSERT_GT(n, 0) << where;
            double cost = 0.0;
            auto rows = rows_of(path);
            ASSERT_EQ(check_path(g, rows, q.sx, q.sy, q.gx, q.gy, false, &cost), "") << where;
            double tol = tolerance(q.kind, opt, rows.size());
            if (w <= 0.5f) {
                EXPECT_LE(cost, opt + tol) << where;
            } else if (w < 1.0f) {
                EXPECT_LE(cost, (w / (1.0 - w)) * opt * (1 + 1e-6) + tol) << where;
            }
        }
        PlannerParams p = params_for(g, q.sx, q.sy, q.gx, q.gy, w);
        SearchOutcome mine = run_planner(p);
        ReferenceAStar ref;
        expect_identical(mine, ref.run(p), counts, where);
        if (n > 0) {
            EXPECT_EQ(rows_of(path), mine.path) << where;
        }
    }
}

}  // namespace

TEST(Planner, MatchesOracleAndReferenceOnSmallGrids) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        auto qs = random_queries(seed, cases_for_this_build(400), 64);
        for (size_t i = 0; i < qs.size(); ++i) {
            check_against_oracle(qs[i], seed, int(i));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(Planner, MatchesOracleAndReferenceOnLargeGrids) {
    std::mt19937 rng(77);
    for (int i = 0; i < std::max(3, cases_for_this_build(6)); ++i) {  // every cost kind
        const CostKind kinds[] = {CostKind::uniform, CostKind::powers, CostKind::reals};
        Query q{random_grid(rng, 256, 256, 0.1 * i, kinds[i % 3]), kinds[i % 3], 0, 0, 0, 0};
        q.sx = int32_t(rng() % 256), q.sy = int32_t(rng() % 256);
        q.gx = int32_t(rng() % 256), q.gy = int32_t(rng() % 256);
        check_against_oracle(q, 77, i);
        if (HasFatalFailure()) return;
    }
}

TEST(Planner, DiagonalsGiveValidPathsCheapestAtWeightZero) {
    auto qs = random_queries(11, 300, 48);
    for (size_t i = 0; i < qs.size(); ++i) {
        const Query& q = qs[i];
        bool can_set_up = !(q.sx == q.gx && q.sy == q.gy) && any_passable(q.grid);
        double opt = can_set_up ? dijkstra_cost(q.grid, q.sx, q.sy, q.gx, q.gy, true) : kUnreachable;
        for (float w : {0.0f, 0.5f, 1.0f}) {
            std::string where = "query " + std::to_string(i) + " w " + std::to_string(w);
            PlannerParams p = params_for(q.grid, q.sx, q.sy, q.gx, q.gy, w);
            p.allow_diagonal = 1;
            p.diagonal_sqrt2 = i % 5 ? 1 : 0;
            SearchOutcome mine = run_planner(p);
            ReferenceAStar ref;
            expect_identical(mine, ref.run(p), can_set_up && !goal_blocked(q.grid, q.gx, q.gy), where);
            ASSERT_EQ(mine.found, opt != kUnreachable) << where;
            if (!mine.found) continue;
            double cost = 0.0;
            ASSERT_EQ(check_path(q.grid, mine.path, q.sx, q.sy, q.gx, q.gy, true, &cost), "") << where;
            if (w == 0.0f && p.diagonal_sqrt2) {
                EXPECT_LE(cost, opt + opt * double(mine.path.size() + 1) * std::ldexp(1.0, -21)) << where;
            }
        }
    }
}

// Capacities below width x height: an empty pool ends the search as "no
// path", a node without room in the open list is left out; either way the
// planner and the reference agree, and every path found is valid.
TEST(Planner, SmallCapacitiesMatchReference) {
    auto qs = random_queries(21, 300, 24);
    std::mt19937 rng(5);
    int exhausted = 0, refused = 0;
    for (size_t i = 0; i < qs.size(); ++i) {
        const Query& q = qs[i];
        for (int round = 0; round < 3; ++round) {
            float w = float(rng() % 5) / 4.0f;
            PlannerParams p = params_for(q.grid, q.sx, q.sy, q.gx, q.gy, w);
            p.node_capacity = 1 + rng() % 40;
            p.open_capacity = 1 + rng() % 12;
            p.hash_bits = rng() % 12;
            p.allow_diagonal = rng() % 2;
            std::string where = "query " + std::to_string(i) + " round " + std::to_string(round);
            SearchOutcome mine = run_planner(p);
            ReferenceAStar ref;
            SearchOutcome want = ref.run(p);
            expect_identical(mine, want, !goal_blocked(q.grid, q.gx, q.gy) || !mine.set_up, where);
            exhausted += mine.pool_exhausted;
            refused += mine.set_up && mine.open_count == p.open_capacity;
            if (mine.found) {
                double cost = 0.0;
                EXPECT_EQ(check_path(q.grid, mine.path, q.sx, q.sy, q.gx, q.gy, p.allow_diagonal, &cost), "")
                    << where;
            }
            // One node per cell, never lost: the nodes out are exactly those listed.
            EXPECT_LE(mine.open_count + mine.closed_count, p.node_capacity) << where;
        }
    }
    EXPECT_GT(exhausted, 0) << "no query ran out of nodes";
    EXPECT_GT(refused, 0) << "no query filled its open list";
}

// The class on its own: reuse across setups, reset without clear, and
// requests that must fail.
TEST(Planner, LifecycleAndRequests) {
    std::mt19937 rng(3);
    CostGrid a = random_grid(rng, 20, 10, 0.2, CostKind::reals);
    CostGrid b = random_grid(rng, 7, 30, 0.1, CostKind::powers);
    a.at(0, 0) = a.at(19, 9) = 1.0;
    b.at(0, 0) = b.at(6, 29) = 1.0;
    AStarPlanner planner;
    EXPECT_EQ(planner.finished, 1);
    planner.reset();  // before any setup: nothing to search
    EXPECT_EQ(planner.search(), 1);
    EXPECT_EQ(planner.goal, nullptr);

    for (int pass = 0; pass < 3; ++pass) {
        const CostGrid& g = pass % 2 ? b : a;
        PlannerParams p = params_for(g, 0, 0, g.w - 1, g.h - 1, 0.5f);
        ASSERT_EQ(planner.setup(p), 1);
        EXPECT_EQ(planner.finished, 1);
        ReferenceAStar ref;
        SearchOutcome want = ref.run(p);
        for (int again = 0; again < 2; ++again) {  // a second reset clears the first search
            planner.reset();
            EXPECT_EQ(planner.finished, 0);
            EXPECT_EQ(planner.open_count(), 1u);
            EXPECT_EQ(planner.closed_count(), 0u);
            EXPECT_EQ(planner.search(), 1);
            EXPECT_EQ(planner.finished, 1);
            EXPECT_EQ(planner.path_cost(), want.cost);
            EXPECT_EQ(planner.path_length(), want.path.size());
            EXPECT_EQ(planner.factory.in_use, planner.open_count() + planner.closed_count());
        }
        planner.clear();
        EXPECT_EQ(planner.factory.in_use, 0u);
        EXPECT_EQ(planner.open_count() + planner.closed_count(), 0u);
        EXPECT_EQ(planner.goal, nullptr);
    }

    struct Bad { const char* what; int32_t sx, sy, gx, gy, w, h; bool null_costs; } bad[] = {
        {"start equals goal", 3, 3, 3, 3, 20, 10, false},
        {"start left of the grid", -1, 0, 5, 5, 20, 10, false},
        {"goal below the grid", 0, 0, 5, 10, 20, 10, false},
        {"negative width", 0, 0, 1, 0, -4, 10, false},
        {"no costs", 0, 0, 1, 0, 20, 10, true},
    };
    for (const Bad& c : bad) {
        PlannerParams p = params_for(a, c.sx, c.sy, c.gx, c.gy, 0.0f);
        p.width = c.w;
        p.height = c.h;
        if (c.null_costs) p.costs = nullptr;
        EXPECT_EQ(planner.setup(p), 0) << c.what;
    }
    CostGrid walls{3, 3, std::vector<double>(9, -2.0)};
    EXPECT_EQ(planner.setup(params_for(walls, 0, 0, 2, 2, 0.0f)), 0) << "no passable cell";
    planner.reset();
    planner.search();
    EXPECT_EQ(planner.goal, nullptr);
}

// Weights outside 0..1 and NaN are clamped when the request is copied.
TEST(Planner, WeightIsClampedAtSetup) {
    CostGrid g{4, 4, std::vector<double>(16, 1.0)};
    struct Case { float in, kept; } cases[] = {{5.0f, 1.0f}, {-2.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 1.0f},
                                               {-INFINITY, 0.0f}, {0.3f, 0.3f}};
    for (auto c : cases) {
        AStarPlanner planner;
        ASSERT_EQ(planner.setup(params_for(g, 0, 0, 3, 3, c.in)), 1);
        EXPECT_EQ(planner.params.weight, c.kept) << c.in;
    }
}

// The query of the reopen row in the command table: (2,2) is closed first the
// dear way round and expanded again after its g falls.
TEST(Planner, ReopensAClosedCellReachedCheaperLater) {
    CostGrid g{5, 4, {0, 1, 9, 1, 0, 9, 9, 9, 0, 9, 9, 9, 9, 0, 1, 1, 0, 1, 1, 1}};
    SearchOutcome o = run_planner(params_for(g, 0, 3, 4, 1, 0.9f));
    ASSERT_TRUE(o.found);
    EXPECT_EQ(std::count(o.expanded.begin(), o.expanded.end(), std::make_pair(2, 2)), 2);
    using Cells = std::set<std::pair<int32_t, int32_t>>;
    EXPECT_GT(o.expansions, Cells(o.expanded.begin(), o.expanded.end()).size());
}

// Insertion numbers are 32 bits; when they run out the open nodes are
// numbered afresh, and the expansion order must not change.
TEST(Planner, InsertionNumbersRunningOutKeepTheOrder) {
    std::mt19937 rng(4);
    for (int i = 0; i < 20; ++i) {
        CostGrid g = random_grid(rng, 30, 30, 0.2, i % 2 ? CostKind::powers : CostKind::uniform);
        g.at(0, 0) = g.at(29, 29) = g.at(1, 0) = g.at(0, 1) = 1.0;  // the start is not walled in
        PlannerParams p = params_for(g, 0, 0, 29, 29, 0.25f * float(i % 5));
        ReferenceAStar ref;
        SearchOutcome want = ref.run(p);
        AStarPlanner planner;
        std::vector<std::pair<int32_t, int32_t>> expanded;
        planner.on_expand_context = &expanded;
        planner.on_expand = [](void* ctx, const Node* n) {
            static_cast<std::vector<std::pair<int32_t, int32_t>>*>(ctx)->push_back({n->x, n->y});
        };
        ASSERT_EQ(planner.setup(p), 1);
        planner.reset();
        planner.next_order = UINT32_MAX - 1 - rng() % 3;
        planner.search();
        EXPECT_LT(planner.next_order, 100000u) << "numbers were not renewed";
        EXPECT_EQ(expanded, want.expanded) << i;
        EXPECT_EQ(planner.path_cost(), want.cost) << i;
    }
}

// A grid of more cells than 32-bit counts can hold is a failed allocation
// (error 7 and the program's end), never a pool that wrapped round to a few
// nodes. No costs are read before the sizes are checked.
TEST(PlannerDeath, GridTooLargeForThePoolIsOutOfMemory) {
    static const double one = 1.0;
    EXPECT_EXIT(
        {
            program_end_set_hook([] { std::fprintf(stderr, "code %d", last_error_code); });
            PlannerParams p{};
            p.goal_x = 1;
            p.width = 70000;
            p.height = 70000;  // 4.9e9 cells: 2^32 + 605032704
            p.hash_bits = 8;
            p.costs = &one;
            AStarPlanner planner;
            planner.setup(p);
        },
        testing::ExitedWithCode(1), "code 7");
}

// Setup narrows each cost to float, clamps +inf and overflow to the largest
// float, blocks the rest and scales passable cells to c / max + 1.
TEST(Planner, SetupNormalisesTheGrid) {
    const float b = PLANNER_BLOCKED;
    struct Case {
        const char* what;
        std::vector<double> costs;
        std::vector<float> grid;
    } cases[] = {
        {"uniform costs all become 2", {7, 7, 7, 7}, {2, 2, 2, 2}},
        {"powers of two are exact", {1, 2, 4, 8}, {1.125f, 1.25f, 1.5f, 2}},
        {"blocked: zero, negative, NaN, too small for a float", {3, 0, -3, NAN, 1e-50, -0.0, 3, 6},
         {1.5f, b, b, b, b, b, 1.5f, 2}},
        {"infinity and overflow are the dearest cell", {INFINITY, 1e300, 5, -INFINITY}, {2, 2, 1, b}},
    };
    for (const Case& c : cases) {
        CostGrid g{int32_t(c.costs.size()), 1, c.costs};
        AStarPlanner planner;
        ASSERT_EQ(planner.setup(params_for(g, 0, 0, 1, 0, 0.0f)), 1) << c.what;
        for (size_t i = 0; i < c.grid.size(); ++i) EXPECT_EQ(planner.grid[i], c.grid[i]) << c.what << " cell " << i;
    }
}

TEST(Planner, DiagonalStepsMayCutCorners) {
    CostGrid g{2, 2, {1, 0, 0, 1}};
    PlannerParams p = params_for(g, 0, 0, 1, 1, 0.0f);
    p.allow_diagonal = 1;
    SearchOutcome o = run_planner(p);
    ASSERT_TRUE(o.found);
    EXPECT_EQ(o.path, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    EXPECT_FLOAT_EQ(o.cost, 2.0f * 1.4142137f);
    p.diagonal_sqrt2 = 0;
    EXPECT_EQ(run_planner(p).cost, 2.0f);
    p.allow_diagonal = 0;
    EXPECT_FALSE(run_planner(p).found);
}

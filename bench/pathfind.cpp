// The A* planner on 512x512 and 2048x2048 grids (open, random cost, 20 % and
// 35 % obstacles, mazes, cost fields; long axis-aligned queries and random
// pairs; weights 0, 0.5 and 1) beside a plain Dijkstra and a textbook A* over
// std::priority_queue on the same normalised costs, and, at 512x512, the
// step-by-step reference search. Setup (normalising the grid, sizing the
// tables) is measured apart from the search.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "pathfind/planner.h"
#include "tests/pathfind/grid_cases.h"
#include "tests/pathfind/grid_map.h"
#include "tests/pathfind/reference_search.h"

namespace {

// Times grid searches over a shared set of scenes, so that the planner, the reference search and
// both baselines answer the same queries on the same grids. main() only registers named
// benchmarks; a grid is generated by scene() when the first benchmark that needs it runs, and is
// then kept for the rest of the process. Planner and reference take their input through
// params_for(), while the baselines work on costs normalised beforehand. Each search also reports
// how many cells it expanded, which explains time differences that speed per cell does not.
struct Pair {
    int32_t sx, sy, gx, gy;
};

struct Scene {
    CostGrid grid;
    std::vector<Pair> axis;    // one long query along a row
    std::vector<Pair> random;  // a few random pairs
};

enum class Kind { open, random_cost, obstacles20, obstacles35, maze, cost_field };
// The result becomes part of the benchmark names, so changing a string changes what a name filter
// on the command line matches.
const char* kind_name(Kind k) {
    switch (k) {
        case Kind::open: return "open";
        case Kind::random_cost: return "random_cost";
        case Kind::obstacles20: return "obstacles20";
        case Kind::obstacles35: return "obstacles35";
        case Kind::maze: return "maze";
        case Kind::cost_field: return "cost_field";
    }
    return "?";
}

// Builds a scene once for each kind and size and returns the cached one afterwards. The reference
// stays valid because entries are never erased and each Scene sits behind its own pointer.
const Scene& scene(Kind kind, int32_t n) {
    static std::map<std::pair<int, int32_t>, std::unique_ptr<Scene>> cache;
    auto& slot = cache[{int(kind), n}];
    if (slot) return *slot;
    // The seed depends only on size and kind, so each run gets the same grid and pairs: a 512 maze
    // uses 512 * 7 + 4 = 3588.
    std::mt19937 rng(uint32_t(n) * 7 + uint32_t(kind));
    auto s = std::make_unique<Scene>();
    switch (kind) {
        case Kind::open: s->grid = random_grid(rng, n, n, 0.0, CostKind::uniform); break;
        case Kind::random_cost: s->grid = random_grid(rng, n, n, 0.0, CostKind::reals); break;
        case Kind::obstacles20: s->grid = random_grid(rng, n, n, 0.2, CostKind::uniform); break;
        case Kind::obstacles35: s->grid = random_grid(rng, n, n, 0.35, CostKind::uniform); break;
        case Kind::maze: s->grid = maze_grid(rng, n, n); break;
        case Kind::cost_field: s->grid = cost_field_grid(rng, n, n); break;
    }
    // Ends on odd cells (a maze's corridors) that are passable and joined,
    // so no query ends at once in a walled-in pocket.
    auto joined = [&](const Pair& p) {
        // The cheap cost test comes first, so the breadth-first search runs only when both ends
        // are passable.
        return s->grid.at(p.sx, p.sy) > 0 && s->grid.at(p.gx, p.gy) > 0 &&
               bfs_steps(s->grid, p.sx, p.sy, p.gx, p.gy) > 0;
    };
    // Starts at the middle row, made odd, and moves down two rows at a time until one joins both
    // ends. For n = 512 the first try is row 257, from x = 1 to x = 509.
    for (int32_t row = (n / 2) | 1; row < n && s->axis.empty(); row += 2)
        if (joined({1, row, n - 3, row})) s->axis.push_back({1, row, n - 3, row});
    // Rejected pairs are drawn again, so the loop ends only when four have passed; a new kind of
    // grid must have enough joined odd cells.
    while (s->random.size() < 4) {
        // Doubling and adding one gives odd coordinates inside the grid: for n = 512 they run from
        // 1 to 511.
        Pair p{int32_t(rng() % (n / 2)) * 2 + 1, int32_t(rng() % (n / 2)) * 2 + 1,
               int32_t(rng() % (n / 2)) * 2 + 1, int32_t(rng() % (n / 2)) * 2 + 1};
        if (joined(p)) s->random.push_back(p);
    }
    slot = std::move(s);
    return *slot;
}

PlannerParams params_for(const CostGrid& g, const Pair& q, float w) {
    PlannerParams p{};
    p.start_x = q.sx, p.start_y = q.sy, p.goal_x = q.gx, p.goal_y = q.gy;
    p.diagonal_sqrt2 = 1;
    p.hash_bits = 8;
    p.weight = w;
    p.width = g.w, p.height = g.h;
    // Only a pointer to the grid's costs is passed, so the grid must outlive the parameters;
    // cached scenes do.
    p.costs = g.costs.data();
    return p;
}

// The baselines' setup: the same normalised costs, blocked cells as 0.
std::vector<float> baseline_setup(const CostGrid& g) { return normalised_costs(g); }

// A plain Dijkstra: binary heap of (g, cell), stale entries skipped.
float plain_dijkstra(const std::vector<float>& c, int32_t w, int32_t h, const Pair& q, uint64_t* pops) {
    std::vector<float> dist(c.size(), FLT_MAX);
    using Item = std::pair<float, uint32_t>;
    // std::greater turns the queue into a min-heap; equal distances are ordered by cell index,
    // which keeps the expansion order repeatable.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    uint32_t s = uint32_t(q.sy * w + q.sx), t = uint32_t(q.gy * w + q.gx);
    dist[s] = 0.0f;
    heap.push({0.0f, s});
    const int dx[4] = {0, 1, -1, 0}, dy[4] = {-1, 0, 0, 1};
    while (!heap.empty()) {
        auto [d, i] = heap.top();
        heap.pop();
        // An improved cell is pushed again and its old entry stays in the heap. If a cell was
        // pushed at 5 and later at 3, the 3 is expanded first and the 5 is dropped here,
        // uncounted.
        if (d > dist[i]) continue;
        ++*pops;
        // Every step adds a positive cost, so no later entry can be cheaper and the first live pop
        // of the goal is final.
        if (i == t) return d;
        int32_t x = int32_t(i % uint32_t(w)), y = int32_t(i / uint32_t(w));
        for (int k = 0; k < 4; ++k) {
            int32_t nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            uint32_t j = uint32_t(ny * w + nx);
            if (c[j] <= 0.0f) continue;
            // A step costs what the entered cell costs, so the start cell's own cost is never
            // counted.
            float nd = d + c[j];
            if (nd < dist[j]) {
                dist[j] = nd;
                heap.push({nd, j});
            }
        }
    }
    // Real distances are never negative, so -1 can only mean that the goal was not reached.
    return -1.0f;
}

// A textbook A*: the same f = w h + (1 - w) g on a binary heap of (f, cell),
// a node re-entered whenever its g improves, stale entries skipped.
float textbook_astar(const std::vector<float>& c, int32_t w, int32_t h, const Pair& q, float weight,
                     uint64_t* pops) {
    std::vector<float> g(c.size(), FLT_MAX);
    using Item = std::pair<float, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    // Holds the key of each cell's current heap entry; an entry with a different key is out of
    // date.
    std::vector<float> fkey(c.size(), FLT_MAX);
    uint32_t s = uint32_t(q.sy * w + q.sx), t = uint32_t(q.gy * w + q.gx);
    g[s] = 0.0f;
    // The start's key needs no heuristic, since it is the only entry when it is popped.
    fkey[s] = 0.0f;
    heap.push({0.0f, s});
    const int dx[4] = {0, 1, -1, 0}, dy[4] = {-1, 0, 0, 1};
    while (!heap.empty()) {
        auto [f, i] = heap.top();
        heap.pop();
        if (f != fkey[i]) continue;
        // Live keys are never negative, so -1 matches no entry. This matters at weight 1, where a
        // cell whose g improves is pushed again with the same key: the first copy closes the cell
        // and the second is skipped.
        fkey[i] = -1.0f;  // closed until its g improves
        ++*pops;
        if (i == t) return g[i];
        int32_t x = int32_t(i % uint32_t(w)), y = int32_t(i / uint32_t(w));
        for (int k = 0; k < 4; ++k) {
            int32_t nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            uint32_t j = uint32_t(ny * w + nx);
            if (c[j] <= 0.0f) continue;
            float ng = g[i] + c[j];
            // Open and closed cells are treated alike: only a strictly smaller g gets through, and
            // it reopens a closed cell.
            if (ng >= g[j]) continue;
            g[j] = ng;
            // Manhattan distance fits the four-way moves.
            float hd = float(std::abs(q.gx - nx) + std::abs(q.gy - ny));
            // With hd = 10 and ng = 4, weight 0 gives 4, weight 0.5 gives 7 and weight 1 gives 10.
            // The sum is rounded to float once and that value goes into both fkey and the heap, so
            // the equality test on popping is exact.
            float nf = float((static_cast<long double>(hd) - ng) * weight + ng);
            fkey[j] = nf;
            heap.push({nf, j});
        }
    }
    return -1.0f;
}

const std::vector<Pair>& queries(const Scene& s, bool axis) { return axis ? s.axis : s.random; }

// One iteration runs the whole query set with a single planner. Setup is kept off the clock, while
// reset, search and clear are timed; the goal and the expansion count are read before clear().
void bench_planner(benchmark::State& state, Kind kind, int32_t n, bool axis, float w) {
    const Scene& s = scene(kind, n);
    uint64_t expanded = 0;
    AStarPlanner planner;
    for (auto _ : state) {
        for (const Pair& q : queries(s, axis)) {
            state.PauseTiming();
            planner.setup(params_for(s.grid, q, w));
            state.ResumeTiming();
            planner.reset();
            planner.search();
            benchmark::DoNotOptimize(planner.goal);
            expanded += planner.expansions;
            planner.clear();
        }
    }
    // kAvgIterations divides the total by the iterations, so the figure covers one pass over all
    // queries, not one query.
    state.counters["expanded"] = benchmark::Counter(double(expanded), benchmark::Counter::kAvgIterations);
}

void bench_reference(benchmark::State& state, Kind kind, int32_t n, bool axis, float w) {
    const Scene& s = scene(kind, n);
    uint64_t expanded = 0;
    for (auto _ : state) {
        for (const Pair& q : queries(s, axis)) {
            // A new reference object is made for each query, and both its construction and its
            // destruction are kept out of the timing.
            state.PauseTiming();
            auto ref = std::make_unique<ReferenceAStar>();
            ref->setup(params_for(s.grid, q, w));
            state.ResumeTiming();
            ref->search();
            benchmark::DoNotOptimize(ref->goal);
            expanded += ref->expansions;
            state.PauseTiming();
            ref.reset();
            state.ResumeTiming();
        }
    }
    state.counters["expanded"] = benchmark::Counter(double(expanded), benchmark::Counter::kAvgIterations);
}

void bench_baseline(benchmark::State& state, Kind kind, int32_t n, bool axis, float w, bool astar) {
    const Scene& s = scene(kind, n);
    // The costs are normalised once, before the timed loop, to match the planner's untimed setup.
    std::vector<float> c = baseline_setup(s.grid);
    uint64_t pops = 0;
    for (auto _ : state)
        for (const Pair& q : queries(s, axis))
            benchmark::DoNotOptimize(astar ? textbook_astar(c, n, n, q, w, &pops) : plain_dijkstra(c, n, n, q, &pops));
    state.counters["expanded"] = benchmark::Counter(double(pops), benchmark::Counter::kAvgIterations);
}

// Setup does not depend on a search, so one query at weight 0.5 stands for the rest. The planner
// is kept between iterations, while the baseline builds a new vector each time.
void bench_setup(benchmark::State& state, Kind kind, int32_t n, bool planner_setup) {
    const Scene& s = scene(kind, n);
    AStarPlanner planner;
    for (auto _ : state) {
        if (planner_setup) {
            planner.setup(params_for(s.grid, s.axis[0], 0.5f));
            benchmark::DoNotOptimize(planner.grid);
        } else {
            std::vector<float> c = baseline_setup(s.grid);
            benchmark::DoNotOptimize(c.data());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Kind kinds[] = {Kind::open, Kind::random_cost, Kind::obstacles20, Kind::obstacles35, Kind::maze,
                          Kind::cost_field};
    // Searches run a fixed number of times: their setup is left out of the
    // timing, and a short search would otherwise repeat it without end.
    for (int32_t n : {512, 2048}) {
        const int runs = n == 512 ? 10 : 3;
        for (Kind k : kinds) {
            std::string base = std::string(kind_name(k)) + "/" + std::to_string(n);
            // The lambdas copy their values because they run after these loops have ended.
            benchmark::RegisterBenchmark(("Setup/" + base + "/planner").c_str(),
                                         [=](benchmark::State& st) { bench_setup(st, k, n, true); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Setup/" + base + "/baseline").c_str(),
                                         [=](benchmark::State& st) { bench_setup(st, k, n, false); })
                ->Unit(benchmark::kMillisecond);
            for (bool axis : {true, false}) {
                std::string qbase = base + (axis ? "/axis" : "/random4");
                // Dijkstra has no weight, so it is registered once for each query set, outside the
                // weight loop.
                benchmark::RegisterBenchmark(("Search/" + qbase + "/dijkstra").c_str(),
                                             [=](benchmark::State& st) { bench_baseline(st, k, n, axis, 0, false); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(runs);
                for (float w : {0.0f, 0.5f, 1.0f}) {
                    // Builds names such as Search/maze/512/axis/w0.5/planner.
                    std::string wbase = qbase + "/w" + (w == 0.0f ? "0" : w == 1.0f ? "1" : "0.5");
                    benchmark::RegisterBenchmark(("Search/" + wbase + "/planner").c_str(),
                                                 [=](benchmark::State& st) { bench_planner(st, k, n, axis, w); })
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(runs);
                    benchmark::RegisterBenchmark(("Search/" + wbase + "/textbook_astar").c_str(),
                                                 [=](benchmark::State& st) { bench_baseline(st, k, n, axis, w, true); })
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(runs);
                    // The step-by-step reference is limited to the small grids, weights below 1
                    // and a single iteration.
                    if (n == 512 && w < 1.0f)
                        benchmark::RegisterBenchmark(("Search/" + wbase + "/reference").c_str(),
                                                     [=](benchmark::State& st) { bench_reference(st, k, n, axis, w); })
                            ->Unit(benchmark::kMillisecond)
                            ->Iterations(1);
                }
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// libFuzzer target over the path commands and the planner class with arbitrary
// grids, weights, ends, capacities and diagonals. Besides crashes, sanitizer
// reports and hangs, a finding is any answer that disagrees with an
// independent Dijkstra (path found exactly when the goal can be reached, every
// path valid) or with the step-by-step reference search (identical paths and
// costs). With TARMINO_FUZZ_SEEDS=<folder> set, it writes seed inputs there
// (generated mazes, rooms and hostile grids) and exits.
//
// Input: w-1, h-1 (each mod 32), sx, sy, gx, gy (signed bytes), the weight
// (8 raw bytes, a double), a mode byte (bit 0 diagonals, bit 1 small
// capacities, bit 2 costs as 8 raw bytes each), then the cells (one byte each
// unless bit 2: below 0xF0 the byte's value, above it a table of hostile values).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/rt_array.h"
#include "pathfind/path_commands.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/pathfind/grid_cases.h"
#include "tests/pathfind/reference_search.h"

namespace {

const double kSpecial[16] = {NAN,    INFINITY, -INFINITY, 1e300, 1e-320,  FLT_MAX, DBL_MAX, -0.0,
                             1e-40,  -1e300,   3.4e38,    0.5,   1e-30,   2.5,     -NAN,    DBL_MIN};

void fail(const char* what) {
    std::fprintf(stderr, "pathfind fuzz: %s\n", what);
    std::abort();
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    double raw_double() {
        double d = 1.0;
        if (n >= 8) {
            std::memcpy(&d, p, 8);
            p += 8;
            n -= 8;
        }
        return d;
    }
};

void write_seed(const std::string& path, const CostGrid& g, int8_t sx, int8_t sy, int8_t gx, int8_t gy,
                double w, uint8_t mode) {
    std::string s;
    s += char(g.w - 1);
    s += char(g.h - 1);
    s += char(sx), s += char(sy), s += char(gx), s += char(gy);
    s.append(reinterpret_cast<const char*>(&w), 8);
    s += char(mode);
    for (double c : g.costs) s += char(c > 0 && c < 0xF0 ? uint8_t(c) : 0);
    std::ofstream(path, std::ios::binary) << s;
}

void write_seeds(const char* folder) {
    std::mt19937 rng(1);
    std::string base = std::string(folder) + "/seed";
    write_seed(base + "-maze", maze_grid(rng, 31, 31), 1, 1, 29, 29, 0.0, 0);
    write_seed(base + "-rooms", rooms_grid(rng, 32, 32, 8), 0, 0, 30, 30, 0.5, 1);
    write_seed(base + "-obstacles", random_grid(rng, 24, 20, 0.35, CostKind::powers), 2, 3, 20, 17, 0.9, 2);
    write_seed(base + "-field", cost_field_grid(rng, 16, 16), 0, 15, 15, 0, 1.0, 3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    int32_t w = 1 + in.byte() % 32, h = 1 + in.byte() % 32;
    int32_t sx = int8_t(in.byte()), sy = int8_t(in.byte()), gx = int8_t(in.byte()), gy = int8_t(in.byte());
    double weight = in.raw_double();
    uint8_t mode = in.byte();
    CostGrid g{w, h, std::vector<double>(size_t(w) * h, 1.0)};
    for (double& c : g.costs) {
        if (mode & 4) {
            c = in.raw_double();
        } else {
            uint8_t b = in.byte();
            c = b < 0xF0 ? double(b) : kSpecial[b - 0xF0];
        }
    }

    bool reachable = grid_request_valid(g, sx, sy, gx, gy) && dijkstra_cost(g, sx, sy, gx, gy, false) != kUnreachable;

    RtArray<double> costs;
    array_dim_double(&costs, w, h);
    std::copy(g.costs.begin(), g.costs.end(), costs.data);
    RtArray<int32_t> path;
    int32_t n = path_find_on_grid(&costs, &path, weight, sx, sy, gx, gy);
    if ((n > 0) != reachable) fail("path found when the goal cannot be reached, or none when it can");
    if (n > 0) {
        std::vector<std::pair<int32_t, int32_t>> rows;
        for (int32_t i = 0; i < n; ++i) rows.push_back({path.at(i, 0), path.at(i, 1)});
        double cost;
        if (!check_path(g, rows, sx, sy, gx, gy, false, &cost).empty()) fail("invalid path");
    }
    RtArray<double> dpath;
    if (path_find_double_path_cmd(&costs, &dpath, weight, sx, sy, gx, gy) != n) fail("double path differs");

    // The class: diagonals and small capacities against the reference.
    PlannerParams p{};
    p.start_x = sx, p.start_y = sy, p.goal_x = gx, p.goal_y = gy;
    p.diagonal_sqrt2 = 1;
    p.allow_diagonal = mode & 1;
    if (mode & 2) {
        p.node_capacity = 1 + (mode >> 3) % 16 * 4;
        p.open_capacity = 1 + (mode >> 5);
    }
    p.hash_bits = 8;
    p.weight = std::isnan(weight) ? 0.0f : float(weight < 0 ? 0 : weight > 1 ? 1 : weight);
    p.width = w, p.height = h;
    p.costs = g.costs.data();
    SearchOutcome mine = run_planner(p, false);
    if (!mine.set_up) return 0;
    ReferenceAStar ref;
    SearchOutcome want = ref.run(p);
    if (mine.found != want.found || mine.path != want.path || !(mine.cost == want.cost))
        fail("planner and reference search disagree");
    return 0;
}

// Cost grids for the path-finding tests and benchmarks: seeded generators of
// the usual map kinds (random obstacles, mazes, rooms, cost fields, hostile
// values), an independent Dijkstra that sums the same normalised cell costs in
// double, and a checker of returned paths.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

struct CostGrid {
    int32_t w = 0, h = 0;
    std::vector<double> costs;  // cell (x, y) at y * w + x
    double& at(int32_t x, int32_t y) { return costs[size_t(y) * w + x]; }
    double at(int32_t x, int32_t y) const { return costs[size_t(y) * w + x]; }
};

enum class CostKind { uniform, powers, reals, hostile };

inline const char* cost_kind_name(CostKind k) {
    switch (k) {
        case CostKind::uniform: return "uniform";
        case CostKind::powers: return "powers";
        case CostKind::reals: return "reals";
        case CostKind::hostile: return "hostile";
    }
    return "?";
}

// Values that block a cell, or nearly do, or overflow a float.
inline double hostile_value(std::mt19937& rng) {
    static const double kValues[] = {0.0,     -1.0,    -0.0,   std::nan(""), 1e-50, 1e-300,
                                     INFINITY, -INFINITY, 1e300, 3.5e38,      1e-40, 5.0};
    return kValues[rng() % (sizeof kValues / sizeof kValues[0])];
}

inline double cell_cost(std::mt19937& rng, CostKind kind) {
    switch (kind) {
        case CostKind::uniform: return 1.0;
        case CostKind::powers: return double(1 << (rng() % 4));
        case CostKind::reals: {
            // (0, 100]: the low end is never 0.
            double u = std::uniform_real_distribution<double>(0.0, 100.0)(rng);
            return u > 0.0 ? u : 100.0;
        }
        case CostKind::hostile: return rng() % 3 ? double(1 + rng() % 9) : hostile_value(rng);
    }
    return 1.0;
}

// Random obstacles (cost 0) over cells of the given kind.
inline CostGrid random_grid(std::mt19937& rng, int32_t w, int32_t h, double obstacles, CostKind kind) {
    CostGrid g{w, h, std::vector<double>(size_t(w) * h)};
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double& c : g.costs) c = u(rng) < obstacles ? 0.0 : cell_cost(rng, kind);
    return g;
}

// A perfect maze on the odd cells (depth-first carving); walls cost 0.
inline CostGrid maze_grid(std::mt19937& rng, int32_t w, int32_t h) {
    CostGrid g{w, h, std::vector<double>(size_t(w) * h, 0.0)};
    std::vector<std::pair<int32_t, int32_t>> stack{{1 % w, 1 % h}};
    g.at(1 % w, 1 % h) = 1.0;
    const int dx[4] = {2, -2, 0, 0}, dy[4] = {0, 0, 2, -2};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        int order[4] = {0, 1, 2, 3};
        std::shuffle(order, order + 4, rng);
        bool moved = false;
        for (int k : order) {
            int32_t nx = x + dx[k], ny = y + dy[k];
            if (nx < 1 || ny < 1 || nx >= w - 1 || ny >= h - 1 || g.at(nx, ny) != 0.0) continue;
            g.at(x + dx[k] / 2, y + dy[k] / 2) = 1.0;
            g.at(nx, ny) = 1.0;
            stack.push_back({nx, ny});
            moved = true;
            break;
        }
        if (!moved) stack.pop_back();
    }
    return g;
}

// Rooms: a lattice of walls every `room` cells with one or two doors per wall.
inline CostGrid rooms_grid(std::mt19937& rng, int32_t w, int32_t h, int32_t room) {
    CostGrid g{w, h, std::vector<double>(size_t(w) * h, 1.0)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((x % room == room - 1) || (y % room == room - 1)) g.at(x, y) = 0.0;
    for (int32_t y0 = 0; y0 < h; y0 += room)
        for (int32_t x0 = 0; x0 < w; x0 += room) {
            int32_t doors = 1 + int32_t(rng() % 2);
            for (int d = 0; d < doors; ++d) {
                int32_t wx = x0 + room - 1, wy = y0 + room - 1;
                int32_t ox = x0 + int32_t(rng() % (room - 1)), oy = y0 + int32_t(rng() % (room - 1));
                if (wx < w && oy < h) g.at(wx, oy) = 1.0;
                if (wy < h && ox < w) g.at(ox, wy) = 1.0;
            }
        }
    return g;
}

// A smooth field of costs 1..10 (sums of a few random bumps), no obstacles.
inline CostGrid cost_field_grid(std::mt19937& rng, int32_t w, int32_t h) {
    CostGrid g{w, h, std::vector<double>(size_t(w) * h, 1.0)};
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Bump { double x, y, r, a; };
    std::vector<Bump> bumps;
    for (int i = 0; i < 8; ++i) bumps.push_back({u(rng) * w, u(rng) * h, (0.05 + 0.2 * u(rng)) * (w + h), 9 * u(rng)});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double c = 1.0;
            for (const Bump& b : bumps) {
                double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
                c += b.a * std::exp(-d2);
            }
            g.at(x, y) = c < 10.0 ? c : 10.0;
        }
    return g;
}

// The normalised cell costs, worked out on their own: narrowed to float,
// +inf and overflow as the largest float, blocked as 0.
inline std::vector<float> normalised_costs(const CostGrid& g) {
    std::vector<float> c(g.costs.size(), 0.0f);
    float max = 0.0f;
    for (size_t i = 0; i < c.size(); ++i) {
        float v = static_cast<float>(g.costs[i]);
        if (v == INFINITY) v = FLT_MAX;
        c[i] = v > 0.0f ? v : 0.0f;
        max = std::max(max, c[i]);
    }
    for (float& v : c)
        if (v > 0.0f) v = v / max + 1.0f;
    return c;
}

constexpr double kUnreachable = std::numeric_limits<double>::infinity();

// Cheapest cost from start to goal with a binary heap, step costs in double:
// kUnreachable when the goal cannot be reached.
inline double dijkstra_cost(const CostGrid& g, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                            bool diagonal) {
    std::vector<float> c = normalised_costs(g);
    std::vector<double> dist(c.size(), kUnreachable);
    using Item = std::pair<double, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    size_t s = size_t(sy) * g.w + sx, t = size_t(gy) * g.w + gx;
    dist[s] = 0.0;
    heap.push({0.0, s});
    while (!heap.empty()) {
        auto [d, i] = heap.top();
        heap.pop();
        if (d > dist[i]) continue;
        if (i == t) return d;
        int32_t x = int32_t(i % g.w), y = int32_t(i / g.w);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                bool diag = dx != 0 && dy != 0;
                if ((dx == 0 && dy == 0) || (diag && !diagonal)) continue;
                int32_t nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= g.w || ny >= g.h) continue;
                size_t j = size_t(ny) * g.w + nx;
                if (c[j] <= 0.0f) continue;
                double step = diag ? double(c[j] * 1.4142137f) : double(c[j]);
                if (d + step < dist[j]) {
                    dist[j] = d + step;
                    heap.push({dist[j], j});
                }
            }
    }
    return kUnreachable;
}

// Whether the grid query takes the request at all: start and goal on the
// grid and apart, and some cell passable.
inline bool grid_request_valid(const CostGrid& g, int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
    const bool inside = sx >= 0 && sx < g.w && sy >= 0 && sy < g.h && gx >= 0 && gx < g.w && gy >= 0 && gy < g.h;
    bool passable = false;
    for (float c : normalised_costs(g)) passable |= c > 0.0f;
    return inside && !(sx == gx && sy == gy) && passable;
}

// "" when the path runs from start to goal in unit steps over passable cells;
// otherwise what is wrong. *cost receives its cost summed in double.
inline std::string check_path(const CostGrid& g, const std::vector<std::pair<int32_t, int32_t>>& path,
                              int32_t sx, int32_t sy, int32_t gx, int32_t gy, bool diagonal,
                              double* cost) {
    std::vector<float> c = normalised_costs(g);
    *cost = 0.0;
    if (path.size() < 2) return "path shorter than 2 cells";
    if (path.front() != std::make_pair(sx, sy)) return "does not start at the start";
    if (path.back() != std::make_pair(gx, gy)) return "does not end at the goal";
    for (size_t k = 1; k < path.size(); ++k) {
        auto [x0, y0] = path[k - 1];
        auto [x, y] = path[k];
        int32_t adx = std::abs(x - x0), ady = std::abs(y - y0);
        bool diag = adx == 1 && ady == 1;
        if (!(adx + ady == 1 || (diagonal && diag))) return "step " + std::to_string(k) + " is not a unit step";
        if (x < 0 || y < 0 || x >= g.w || y >= g.h) return "step " + std::to_string(k) + " leaves the grid";
        float cc = c[size_t(y) * g.w + x];
        if (cc <= 0.0f) return "step " + std::to_string(k) + " enters a blocked cell";
        *cost += diag ? double(cc * 1.4142137f) : double(cc);
    }
    return "";
}

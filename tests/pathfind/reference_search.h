// The reference A* search: the planner's search written out step by step over
// the plain containers (an f-sorted open list with binary-search inserts and a
// linear duplicate scan, a closed set looked up through its chains), with the
// same rules for blocked cells, weights, capacities and ties. The planner's
// heap and per-cell index must give exactly its paths, costs and expansion
// order; tests and benchmarks both compare against it.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pathfind/fixed_deque.h"
#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"
#include "pathfind/planner.h"

// What one query produced, in a form both searches can fill.
struct SearchOutcome {
    bool set_up = false;
    bool found = false;
    float cost = -1.0f;
    std::vector<std::pair<int32_t, int32_t>> path;  // start first
    // Cells in the order they were expanded. A cell reopened at a lower g appears again, and the
    // goal never appears.
    std::vector<std::pair<int32_t, int32_t>> expanded;
    uint32_t expansions = 0;
    uint32_t open_count = 0;
    uint32_t closed_count = 0;
    uint32_t pool_exhausted = 0;
};

inline void read_path(const Node* goal, SearchOutcome* out) {
    // Inserting at the front turns the goal-to-start parent chain around. A null goal leaves the
    // path empty.
    for (const Node* m = goal; m; m = m->parent) out->path.insert(out->path.begin(), {m->x, m->y});
}

// One object serves one query: goal, the counters and expanded get their starting values only from
// their initialisers, so a second run would add to the first.
class ReferenceAStar {
public:
    NodeFactory factory;
    // Sorted by falling f from front to back, so the next node to expand is popped from the back.
    FixedDeque<Node*> open;
    NodeHashTable closed;
    std::vector<float> grid;
    PlannerParams params{};
    Node* goal = nullptr;
    uint32_t expansions = 0;
    uint32_t pool_exhausted = 0;
    std::vector<std::pair<int32_t, int32_t>> expanded;

    bool setup(const PlannerParams& p) {
        // These range checks also refuse a zero or negative width or height, so the casts to
        // size_t below see positive values only.
        if (p.start_x < 0 || p.start_x >= p.width || p.goal_x < 0 || p.goal_x >= p.width) return false;
        if (p.start_y < 0 || p.start_y >= p.height || p.goal_y < 0 || p.goal_y >= p.height) return false;
        if (p.start_x == p.goal_x && p.start_y == p.goal_y) return false;
        size_t cells = size_t(p.width) * size_t(p.height);
        // Cells start blocked at -1; zero, negative and NaN costs fail the test below and stay so.
        grid.assign(cells, -1.0f);
        float max = -1.0f;
        for (size_t i = 0; i < cells; ++i) {
            float c = static_cast<float>(p.costs[i]);
            if (std::isinf(c) && c > 0) c = FLT_MAX;
            if (c > 0.0f) {
                grid[i] = c;
                if (c > max) max = c;
            }
        }
        if (!(max > 0.0f)) return false;
        // Passable costs become 1 plus their share of the largest: 2 and 4 become 1.5 and 2. They
        // cannot meet the -1 of a blocked cell.
        for (float& c : grid)
            if (c > 0.0f) c = c / max + 1.0f;
        factory.allocate(p.node_capacity ? p.node_capacity : uint32_t(cells));
        open.init(p.open_capacity ? p.open_capacity : uint32_t(cells));
        closed.resize(p.hash_bits);
        params = p;
        // NaN needs its own test, since it fails both range comparisons and would pass the clamp
        // unchanged.
        if (std::isnan(params.weight) || params.weight < 0.0f) params.weight = 0.0f;
        if (params.weight > 1.0f) params.weight = 1.0f;
        Node* start = factory.take();
        start->x = p.start_x;
        start->y = p.start_y;
        if (!open.push_back(start)) factory.give_back();
        return true;
    }

    // First index whose node has f <= the new f: equal f stays nearer the back.
    bool insert_open(Node* m) {
        // With f values 9, 7, 7, 4 and a new 7, hi falls to 2, then 1, and lo rises to 1. The new
        // node goes in front of the older sevens, so those are popped first.
        uint32_t lo = 0, hi = open.size();
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if ((*open.at(mid))->f <= m->f)
                hi = mid;
            else
                lo = mid + 1;
        }
        return open.insert(lo, m) == 1;
    }

    void search() {
        const float step = params.diagonal_sqrt2 ? 1.4142137f : 1.0f;
        // The neighbour order is part of the result: it decides which of two equal f values enters
        // the open list first.
        static const int kDx[8] = {-1, 0, 1, 1, -1, -1, 0, 1};
        static const int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
        static const bool kDiag[8] = {true, false, true, false, false, true, false, true};
        const int32_t w = params.width, h = params.height;
        for (;;) {
            if (open.empty()) return;
            Node* n = *open.back();
            open.pop_back();
            // The goal is tested when popped, not when first reached, so a cheaper way to it can
            // still replace its parent while it waits. It is closed but not counted as an
            // expansion.
            if (n->x == params.goal_x && n->y == params.goal_y) {
                closed.insert(n);
                goal = n;
                return;
            }
            ++expansions;
            expanded.push_back({n->x, n->y});
            for (int s = 0; s < 8; ++s) {
                if (kDiag[s] && !params.allow_diagonal) continue;
                int32_t nx = n->x + kDx[s], ny = n->y + kDy[s];
                if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
                float c = grid[size_t(ny) * w + nx];
                if (c == -1.0f) continue;
                float g = kDiag[s] ? n->g + c * step : n->g + c;
                float hd = static_cast<float>(std::llabs(int64_t{params.goal_x} - nx) +
                                              std::llabs(int64_t{params.goal_y} - ny));
                // This equals weight * h + (1 - weight) * g: weight 0 orders by g alone, 1 by h
                // alone. With h 6, g 2 and weight 0.5 it gives 4. Rounding decides ties, so a
                // rearranged formula could change the expansion order.
                float f = static_cast<float>((static_cast<long double>(hd) - g) * params.weight + g);

                NodeHashIterator it(&closed);
                if (Node* m = it.find(nx, ny)) {
                    // An equal g is no improvement, so the first parent found is kept.
                    if (g >= m->g) continue;
                    it.erase();
                    m->parent = n;
                    m->g = g;
                    m->f = f;
                    // A full open list sends the node back to the closed set with its new parent
                    // and g, so the cell stays known.
                    if (!insert_open(m)) closed.insert(m);
                    continue;
                }
                Node* m = nullptr;
                uint32_t at = 0;
                // A cell has at most one open entry, so the first match is the only one. The
                // decrement inside the test lets the unsigned index reach 0 without wrapping.
                for (uint32_t i = open.size(); i-- > 0;) {
                    Node* o = *open.at(i);
                    if (o->x == nx && o->y == ny) {
                        m = o;
                        at = i;
                        break;
                    }
                }
                if (m) {
                    if (g >= m->g) continue;
                    // The node leaves the list before its f changes, because insert_open's binary
                    // search needs the rest in order.
                    open.erase(at);
                    m->parent = n;
                    m->g = g;
                    m->f = f;
                    insert_open(m);
                    continue;
                }
                m = factory.take();
                if (!m) {
                    ++pool_exhausted;
                    // The node being expanded is in neither list at this point, so it is closed
                    // before the search gives up with goal still null.
                    closed.insert(n);
                    return;
                }
                m->parent = n;
                m->x = nx;
                m->y = ny;
                m->g = g;
                m->f = f;
                // If the open list is full, the node just taken is returned and the cell stays
                // unknown; a later expansion beside it may try again.
                if (!insert_open(m)) factory.give_back();
            }
            // Closing can wait until here because no offset is (0, 0), so the loop never looks up
            // the cell of n itself.
            closed.insert(n);
        }
    }

    SearchOutcome run(const PlannerParams& p) {
        SearchOutcome out;
        out.set_up = setup(p);
        if (!out.set_up) return out;
        search();
        out.found = goal != nullptr;
        out.cost = goal ? goal->g : -1.0f;
        read_path(goal, &out);
        out.expanded = expanded;
        out.expansions = expansions;
        out.open_count = open.size();
        out.closed_count = closed.count();
        out.pool_exhausted = pool_exhausted;
        return out;
    }
};

// The planner's own run of the same query, expansion order included.
inline SearchOutcome run_planner(const PlannerParams& p, bool trace = true) {
    SearchOutcome out;
    AStarPlanner planner;
    if (trace) {
        planner.on_expand_context = &out.expanded;
        // The lambda captures nothing and reaches the vector through ctx. Without trace, expanded
        // stays empty while expansions is still filled in.
        planner.on_expand = [](void* ctx, const Node* n) {
            static_cast<std::vector<std::pair<int32_t, int32_t>>*>(ctx)->push_back({n->x, n->y});
        };
    }
    out.set_up = planner.setup(p) == 1;
    if (!out.set_up) return out;
    planner.reset();
    planner.search();
    out.found = planner.goal != nullptr;
    out.cost = planner.path_cost();
    read_path(planner.goal, &out);
    out.expansions = planner.expansions;
    out.open_count = planner.open_count();
    out.closed_count = planner.closed_count();
    out.pool_exhausted = planner.pool_exhausted;
    return out;
}

// Planner setup, lists and clean-up, and the A* search. The open list's heap
// lives in the `open` FixedDeque, grown and shrunk only at its back from a
// cleared state, so element i is data[i]; its ascending run lives in `run`,
// used only at its two ends, so a run entry keeps its slot while it waits.
#include "pathfind/planner.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/rt_memory.h"

namespace {

// The open list is a 4-ary heap: slot i's children are 4i+1..4i+4, whose keys
// share a cache line, and the keys sit beside the node pointers rather than
// in the nodes, so ordering never chases a pointer. A smaller key pops first:
// smaller f, and among equal f the older node.
using OpenKey = Planner::OpenKey;

// Puts n with its key in heap slot i; a node always knows the slot it is in,
// so a lowered cost can sift it from there.
inline void place(Node** nodes, OpenKey* keys, uint32_t i, Node* n, OpenKey key) {
    nodes[i] = n;
    keys[i] = key;
    n->open_slot = i;
}

void sift_up(Node** nodes, OpenKey* keys, uint32_t i, Node* n, OpenKey key) {
    while (i > 0) {
        uint32_t parent = (i - 1) / 4;
        if (keys[parent].key <= key.key) break;
        place(nodes, keys, i, nodes[parent], keys[parent]);
        i = parent;
    }
    place(nodes, keys, i, n, key);
}

void sift_down(Node** nodes, OpenKey* keys, uint32_t size, uint32_t i, Node* n, OpenKey key) {
    for (;;) {
        uint64_t first = uint64_t{i} * 4 + 1;
        if (first >= size) break;
        uint32_t c = static_cast<uint32_t>(first);
        uint32_t last = size - c > 4 ? c + 4 : size;
        uint32_t best = c;
        for (uint32_t k = c + 1; k < last; ++k)
            if (keys[k].key < keys[best].key) best = k;
        if (keys[best].key >= key.key) break;
        place(nodes, keys, i, nodes[best], keys[best]);
        i = best;
    }
    place(nodes, keys, i, n, key);
}

struct Step {
    int8_t dx, dy;
    uint8_t diagonal;
};
// Neighbour order: up, right, left, down, with the diagonals between them.
constexpr Step kEightSteps[8] = {{-1, -1, 1}, {0, -1, 0}, {1, -1, 1}, {1, 0, 0},
                                 {-1, 0, 0},  {-1, 1, 1}, {0, 1, 0},  {1, 1, 1}};
constexpr Step kFourSteps[4] = {{0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};

}  // namespace

Planner::~Planner() {
    clear();
    free_grid();
    rt_free(cell_index);
    rt_free(open_keys);
    rt_free(run_keys);
}

uint8_t Planner::setup(const PlannerParams& p) {
    if (p.start_x < 0 || p.start_x >= p.width || p.goal_x < 0 || p.goal_x >= p.width) return 0;
    if (p.start_y < 0 || p.start_y >= p.height || p.goal_y < 0 || p.goal_y >= p.height) return 0;
    if (p.start_x == p.goal_x && p.start_y == p.goal_y) return 0;
    if (!p.costs) return 0;
    clear();
    free_grid();

    // Sizes in 64 bits: a grid whose cell count does not fit the pool's and
    // index's 32-bit counts is a failed allocation, never a short pool.
    uint64_t cells = uint64_t(uint32_t(p.width)) * uint32_t(p.height);
    if (cells > UINT32_MAX) rt_out_of_memory();
    size_t n = static_cast<size_t>(cells);
    grid = static_cast<float*>(rt_alloc(sizeof(float) * n));

    // Narrowed to float first: +inf (and doubles past FLT_MAX) become the
    // dearest finite cell, so no inf / inf ever puts a NaN into the grid.
    float max = PLANNER_BLOCKED;
    for (size_t i = 0; i < n; ++i) {
        float c = static_cast<float>(p.costs[i]);
        if (c > FLT_MAX) c = FLT_MAX;
        if (c > 0.0f) {
            grid[i] = c;
            if (c > max) max = c;
        } else {
            grid[i] = PLANNER_BLOCKED;
        }
    }
    if (!(max > 0.0f)) return 0;
    for (size_t i = 0; i < n; ++i) {
        float c = grid[i];
        grid[i] = c > 0.0f ? c / max + 1.0f : PLANNER_BLOCKED;
    }

    // Tables of the sizes already held are kept: they are empty after the
    // clear above, and a planner that serves query after query on one map
    // then allocates nothing.
    uint32_t cells32 = static_cast<uint32_t>(cells);
    uint32_t pool_size = p.node_capacity ? p.node_capacity : cells32;
    uint32_t open_size = p.open_capacity ? p.open_capacity : cells32;
    if (factory.count != pool_size) factory.allocate(pool_size);
    if (open.capacity != open_size) {
        open.init(open_size);
        run.init(open_size);
        rt_free(run_keys);
        run_keys = nullptr;
        run_keys = static_cast<OpenKey*>(rt_alloc(sizeof(OpenKey) * size_t{open_size}));
        rt_free(open_keys);
        open_keys = nullptr;
        open_keys = static_cast<OpenKey*>(rt_alloc(sizeof(OpenKey) * size_t{open_size}));
    }
    uint32_t bits = p.hash_bits > NODE_HASH_MAX_BITS ? NODE_HASH_MAX_BITS : p.hash_bits & ~1u;
    if (closed.bits != bits) closed.resize(bits);
    if (!cell_index || cell_count != cells) {
        rt_free(cell_index);
        cell_index = nullptr;
        cell_index = static_cast<CellEntry*>(rt_alloc_zeroed(sizeof(CellEntry) * n));
        cell_count = cells;
    }
    next_order = 0;

    params = p;
    goal = nullptr;
    // NaN compares false both ways, so it is caught apart from the range.
    if (!(params.weight >= 0.0f)) params.weight = 0.0f;
    if (params.weight > 1.0f) params.weight = 1.0f;
    search_calls = 0;
    expansions = 0;
    pool_exhausted = 0;
    finished = 1;
    return 1;
}

void Planner::reset() {
    clear();
    finished = 0;
    search_calls = 0;
    expansions = 0;
    goal = nullptr;
}

void Planner::clear() {
    // Every node handed out is in the open list or the closed set. A search
    // that touched a good part of the grid is undone by wiping the tables
    // whole; a small one by walking its nodes, without visiting every bucket.
    if (factory.in_use >= cell_count / 16 || !cell_index || params.width <= 0) {
        closed.clear();
        if (cell_index) std::memset(cell_index, 0, sizeof(CellEntry) * size_t(cell_count));
    } else {
        for (uint32_t i = 0; i < factory.in_use; ++i) {
            const Node& m = factory.pool[i];
            if (m.open_slot == NODE_NOT_OPEN) closed.buckets[closed.hash(m.x, m.y)] = nullptr;
            cell_index[size_t(m.y) * uint32_t(params.width) + uint32_t(m.x)].node = 0;
        }
    }
    while (factory.in_use > 0) factory.give_back();
    open.clear();
    run.clear();
    run_live = 0;
    next_order = 0;
    goal = nullptr;
    finished = 1;
}

void Planner::free_grid() {
    if (!grid) return;
    rt_free(grid);
    grid = nullptr;
    search_calls = 0;
    goal = nullptr;
    params = PlannerParams{};
}

uint32_t Planner::path_length() const {
    uint32_t n = 0;
    // Parent chains cannot loop (g falls strictly along them), but a bound by
    // the pool size keeps a corrupted chain from hanging the caller.
    for (const Node* m = goal; m && n <= factory.count; m = m->parent) ++n;
    return n;
}

uint64_t Planner::next_key(float f) {
    if (next_order == UINT32_MAX) {
        // Insertion numbers run out: number the open nodes afresh in their
        // present order, all into the run, which a sorted order suits.
        std::vector<std::pair<uint64_t, Node*>> sorted;
        for (uint32_t i = 0; i < open.size(); ++i) sorted.push_back({open_keys[i].key, open.data[i]});
        while (!run.empty()) {
            if (Node* m = *run.at(0)) sorted.push_back({run_keys[run.head].key, m});
            run.pop_front();
        }
        std::sort(sorted.begin(), sorted.end());
        open.clear();
        run.clear();
        uint32_t i = 0;
        for (auto& [key, m] : sorted) {
            uint32_t slot = run.tail;
            run.push_back(m);
            run_keys[slot] = {(key & ~uint64_t{UINT32_MAX}) | i++, m->x, m->y};
            m->open_slot = slot;
            m->in_run = 1;
            run_last_key = run_keys[slot].key;
        }
        run_live = i;
        next_order = i;
    }
    uint32_t bits;
    f += 0.0f;  // -0 becomes +0, whose bits order below every positive f
    std::memcpy(&bits, &f, sizeof bits);
    return (uint64_t{bits} << 32) | next_order++;
}

void Planner::open_insert(Node* n, OpenKey key) {
    if ((run.empty() || key.key > run_last_key) && !run.full()) {
        uint32_t slot = run.tail;
        run.push_back(n);
        run_keys[slot] = key;
        run_last_key = key.key;
        n->open_slot = slot;
        n->in_run = 1;
        ++run_live;
        return;
    }
    n->in_run = 0;
    open.push_back(n);
    sift_up(open.data, open_keys, open.size() - 1, n, key);
}

bool Planner::open_push(Node* n) {
    if (open_full()) return false;
    open_insert(n, OpenKey{next_key(n->f), n->x, n->y});
    return true;
}

const Planner::OpenKey& Planner::open_peek() {
    while (!run.empty() && *run.at(0) == nullptr) run.pop_front();
    if (run.empty()) return open_keys[0];
    if (open.empty()) return run_keys[run.head];
    return run_keys[run.head].key < open_keys[0].key ? run_keys[run.head] : open_keys[0];
}

Node* Planner::open_pop() {
    const OpenKey& next = open_peek();
    Node* top;
    if (&next != open_keys) {
        top = *run.at(0);
        run.pop_front();
        --run_live;
    } else {
        top = open.data[0];
        uint32_t last = open.size() - 1;
        open.pop_back();
        if (last > 0) sift_down(open.data, open_keys, last, 0, open.data[last], open_keys[last]);
    }
    top->open_slot = NODE_NOT_OPEN;
    return top;
}

// An open node with a new f counts as newly inserted among its equals.
void Planner::open_reorder(Node* n) {
    OpenKey key{next_key(n->f), n->x, n->y};
    if (n->in_run) {
        run.data[n->open_slot] = nullptr;
        --run_live;
        open_insert(n, key);
        return;
    }
    sift_up(open.data, open_keys, n->open_slot, n, key);
    sift_down(open.data, open_keys, open.size(), n->open_slot, n, key);
}

void Planner::unclose_node(Node* n) { NodeHashTable::unlink(n); }

void AStarPlanner::reset() {
    Planner::reset();
    if (!ready()) return;
    Node* start = factory.take();
    if (!start) return;
    start->x = params.start_x;
    start->y = params.start_y;
    if (open_push(start))
        cell_index[size_t(start->y) * uint32_t(params.width) + uint32_t(start->x)] = {
            factory.index_of(start) + 1, 0.0f};
    else
        factory.give_back();
}

uint8_t AStarPlanner::search() {
    ++search_calls;
    if (!ready()) {
        finished = 1;
        return 1;
    }
    const int32_t w = params.width, h = params.height;
    const int32_t gx = params.goal_x, gy = params.goal_y;
    const long double weight = params.weight;
    const float weight_f = params.weight;
    const float step_factor = params.diagonal_sqrt2 ? PLANNER_SQRT2 : 1.0f;
    const Step* steps = params.allow_diagonal ? kEightSteps : kFourSteps;
    const int step_count = params.allow_diagonal ? 8 : 4;
    const size_t stride = uint32_t(w);

    // A blocked goal is never reached: say so without flooding its component.
    if (grid[size_t(gy) * stride + uint32_t(gx)] == PLANNER_BLOCKED) {
        finished = 1;
        return 1;
    }
    for (;;) {
        if (open_empty()) {
            finished = 1;
            return 1;
        }
        Node* n = open_pop();
        if (n->x == gx && n->y == gy) {
            close_node(n);
            finished = 1;
            goal = n;
            return 1;
        }
        ++expansions;
        if (on_expand) on_expand(on_expand_context, n);
        // Ties are expanded in insertion order, which wanders round the
        // frontier rather than along rows, so the cells the next expansion
        // reads are fetched while this one runs (the front of the heap is
        // that next node unless this expansion inserts a better one).
        if (!open_empty()) {
            const OpenKey& next = open_peek();
            __builtin_prefetch(&next == open_keys ? open.data[0] : *run.at(0), 1);
            const int32_t x = next.x, y = next.y;
            size_t c = size_t(y) * stride + uint32_t(x);
            __builtin_prefetch(&grid[c]);
            __builtin_prefetch(&cell_index[c]);
            if (y > 0) {
                __builtin_prefetch(&grid[c - stride]);
                __builtin_prefetch(&cell_index[c - stride]);
            }
            if (y + 1 < h) {
                __builtin_prefetch(&grid[c + stride]);
                __builtin_prefetch(&cell_index[c + stride]);
            }
        }
        __builtin_prefetch(&factory.pool[factory.in_use + 8 < factory.count ? factory.in_use + 8 : 0], 1);
        for (int s = 0; s < step_count; ++s) {
            const int32_t nx = n->x + steps[s].dx, ny = n->y + steps[s].dy;
            if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
            const size_t cell = size_t(ny) * stride + uint32_t(nx);
            const float c = grid[cell];
            if (c == PLANNER_BLOCKED) continue;
            const float g = steps[s].diagonal ? n->g + c * step_factor : n->g + c;
            CellEntry& entry = cell_index[cell];
            if (entry.node && g >= entry.g) continue;

            const float hd = static_cast<float>(std::llabs(int64_t{gx} - nx) + std::llabs(int64_t{gy} - ny));
            // At weight 0 the key is g, at weight 1 it is h, exactly (h - g is
            // exact in extended precision for any g and h a grid can give).
            float f;
            if (weight_f == 0.0f)
                f = g;
            else if (weight_f == 1.0f)
                f = hd;
            else
                f = static_cast<float>((static_cast<long double>(hd) - g) * weight + g);

            if (entry.node) {
                Node* m = &factory.pool[entry.node - 1];
                m->parent = n;
                m->g = g;
                m->f = f;
                entry.g = g;
                if (m->open_slot != NODE_NOT_OPEN) {
                    open_reorder(m);
                } else if (!open_full()) {
                    unclose_node(m);
                    open_push(m);
                }
                // else: no room to reopen it; it stays closed with its better
                // g rather than being lost.
                continue;
            }
            Node* m = factory.take();
            if (!m) {
                ++pool_exhausted;
                close_node(n);
                finished = 1;
                return 1;
            }
            m->parent = n;
            m->x = nx;
            m->y = ny;
            m->g = g;
            m->f = f;
            if (open_push(m))
                entry = {factory.index_of(m) + 1, g};
            else
                factory.give_back();
        }
        close_node(n);
    }
}

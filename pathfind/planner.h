// The A* planner: Planner holds the cost grid, the node pool, the open list
// and the closed set and does everything but the search; AStarPlanner adds
// the reset and the search itself. One search runs to completion per call.
//
// What a user should know before relying on the results:
// - The objective is not the raw cost. Setup scales every passable cost c to
//   c / max + 1 (max = the dearest cell), and a path costs the sum of that over
//   every cell it enters (the start cell is never read). Two cells of cost 10
//   therefore beat ten cells of cost 1.
// - Blocked cells: costs <= 0, NaN, and positive costs so small they become
//   0.0f as floats. +inf and costs above FLT_MAX count as FLT_MAX (passable,
//   the dearest cell).
// - Neighbours are visited up, right, left, down; with diagonals switched on
//   the diagonals come between them, and a diagonal step may pass between two
//   blocked cells that touch at a corner.
// - h is the Manhattan distance, also with diagonals (then not admissible);
//   f = weight * h + (1 - weight) * g: weight 0 is a uniform-cost search
//   (cheapest path), 0.5 a standard A*, 1 a greedy search. A NaN weight is 0.
// - Equal f: the node inserted first is expanded first. A closed cell is
//   reopened when a cheaper path to it turns up.
// - Start equal to goal, or either off the grid, makes setup fail. A blocked
//   goal gives "no path" at once. With capacities below width x height an
//   empty pool ends the search as "no path" (counted in `pool_exhausted`),
//   and a node the open list has no room for is left out of the search.
//
// The open list is ordered by (f, insertion number), which pops nodes in
// exactly the order of an f-sorted list with the older node first among equal
// f. It is kept as a 4-ary heap in one FixedDeque, plus a FIFO run in another
// for keys that arrive in ascending order, so an insert costs a logarithmic
// sift at worst rather than a linear rebuild. A per-cell index finds a cell's
// node without scanning the open list or walking the closed set's chains.
#pragma once

#include <cstdint>

#include "pathfind/fixed_deque.h"
#include "pathfind/node.h"
#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"

struct PlannerParams {
    int32_t start_x;
    int32_t start_y;
    int32_t goal_x;
    int32_t goal_y;
    uint8_t diagonal_sqrt2;  // 1: a diagonal step costs the target cell times 1.4142137
    uint8_t allow_diagonal;  // 1: the four diagonal neighbours are considered
    uint32_t node_capacity;  // 0: width x height
    uint32_t open_capacity;  // 0: width x height
    uint32_t hash_bits;      // closed set of at least 2^bits buckets
    float weight;            // 0 (cheapest) to 1 (greedy)
    int32_t width;
    int32_t height;
    const double* costs;     // cell (x, y) at y * width + x; <= 0 blocks
};

// Step factor of a diagonal move when `diagonal_sqrt2` is set.
inline constexpr float PLANNER_SQRT2 = 1.4142137f;
// Grid value of a blocked cell.
inline constexpr float PLANNER_BLOCKED = -1.0f;

class Planner {
public:
    uint8_t finished = 1;  // 1 while no search is under way
    NodeFactory factory;
    PlannerParams params{};
    float* grid = nullptr;  // normalised costs, PLANNER_BLOCKED for blocked cells
    uint32_t search_calls = 0;
    // Nodes expanded since the last setup or reset (the goal's pop not counted).
    uint32_t expansions = 0;
    FixedDeque<Node*> open;
    NodeHashTable closed;
    Node* goal = nullptr;  // after a successful search; the path runs back through parent

    // Searches ended because the pool had no node left for a new cell.
    uint32_t pool_exhausted = 0;
    // Per cell: 1 + the pool index of the cell's node (0 when it has none)
    // and that node's g, side by side, so most neighbours are settled from
    // one line of this table without touching a node. Kept across setups of
    // the same cell count; every `node` is 0 between searches.
    struct CellEntry {
        uint32_t node;
        float g;
    };
    CellEntry* cell_index = nullptr;
    uint64_t cell_count = 0;
    // Keys of the open list, slot by slot: the bits of f (never negative, so
    // they order as integers) above the node's 32-bit insertion number, so
    // among equal f the older node comes first and one compare decides.
    // Each key travels with its node's cell, so the cells of the next node
    // to expand are known without reading the node.
    struct OpenKey {
        uint64_t key;
        int32_t x;
        int32_t y;
    };
    OpenKey* open_keys = nullptr;
    // Open nodes whose keys arrived in ascending order (as every new node's
    // does when costs are uniform and the weight is 0) wait in this FIFO
    // instead of the heap: the smaller of its front and the heap's top is
    // the next node, and such a push or pop costs no sifting. An entry whose
    // node got a new key is left behind as null and skipped.
    FixedDeque<Node*> run;
    OpenKey* run_keys = nullptr;
    uint32_t run_live = 0;
    uint64_t run_last_key = 0;
    // Next insertion number of the open list.
    uint32_t next_order = 0;
    // Optional observer of each expansion in order (tests compare the order
    // with a reference search); null costs one predictable branch.
    void (*on_expand)(void* context, const Node* n) = nullptr;
    void* on_expand_context = nullptr;

    Planner() = default;
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;
    virtual ~Planner();

    // Checks the request, builds the normalised grid and sizes the pool, the
    // open list and the closed set. 0 for an invalid request or a grid without
    // a passable cell. Grids whose tables cannot be allocated end the program
    // with error 7.
    uint8_t setup(const PlannerParams& p);
    // Gives back every node of the last search, then: not finished, no goal.
    virtual void reset();
    // Runs a search to its end: 1 when it ran; `goal` says whether a path was found.
    virtual uint8_t search() = 0;
    // Gives back every node and empties the open list and the closed set: finished, no goal.
    virtual void clear();
    // Frees the normalised grid and forgets the request; setup must run again before a search.
    void free_grid();

    // The found path's cost in normalised units (see the top of this file); -1 without a path.
    float path_cost() const { return goal ? goal->g : -1.0f; }
    // Cells on the found path, start and goal included; 0 without a path.
    uint32_t path_length() const;
    // Nodes now waiting in the open list, and nodes in the closed set.
    uint32_t open_count() const { return open.size() + run_live; }
    uint32_t closed_count() const { return closed.count(); }

protected:
    bool ready() const { return grid && cell_index && params.width > 0; }
    bool open_full() const { return open.capacity == 0 || open_count() >= open.capacity; }
    bool open_empty() const { return open.empty() && run_live == 0; }
    // The key of the next node to pop (the open list must not be empty).
    const OpenKey& open_peek();
    void open_insert(Node* n, OpenKey key);
    bool open_push(Node* n);
    Node* open_pop();
    void open_reorder(Node* n);
    uint64_t next_key(float f);
    void close_node(Node* n) { closed.insert_unlisted(n); }
    void unclose_node(Node* n);
};

class AStarPlanner : public Planner {
public:
    // Planner::reset, then the start node alone in the open list.
    void reset() override;
    // The whole search; always 1. `goal` says whether a path was found.
    uint8_t search() override;
};

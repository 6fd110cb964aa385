// The three path commands: one planner per query, four neighbours, pool and
// open list sized to the grid. The two typed variants convert through
// temporaries and share path_find_on_grid.
#include "pathfind/path_commands.h"

#include <cmath>

#include "core/rt_math.h"
#include "pathfind/planner.h"

// Runs one A* query over a cost grid and copies the path out as rows. The planner needs its calls
// in order: setup checks and scales the grid, reset opens the start node, search sets the goal
// node, and the parent links from there give the path. Those nodes belong to the planner's pool,
// so the rows are written before it is cleared.
int32_t path_find_on_grid(RtArray<double>* costs, RtArray<int32_t>* path, double weight, int32_t sx,
                          int32_t sy, int32_t gx, int32_t gy) {
    // NaN would pass min/max one way or the other depending on operand order.
    if (std::isnan(weight)) weight = 0.0;
    PlannerParams p{};
    p.start_x = sx;
    p.start_y = sy;
    p.goal_x = gx;
    p.goal_y = gy;
    p.diagonal_sqrt2 = 1;
    p.allow_diagonal = 0;
    // Zero makes setup use the cell count, 200 for a 20 by 10 grid. A cell takes at most one node,
    // so the pool cannot run out.
    p.node_capacity = 0;
    p.open_capacity = 0;
    p.hash_bits = 8;
    p.weight = static_cast<float>(max_double(0.0, min_double(weight, 1.0)));
    // The planner reads the cost of (x, y) at data[y * width + x], so the first dimension is x.
    p.width = costs->d0;
    p.height = costs->d1;
    p.costs = costs->data;

    AStarPlanner planner;
    if (!planner.setup(p)) return 0;
    planner.reset();
    planner.search();
    int32_t n = static_cast<int32_t>(planner.path_length());
    if (n == 0) {
        array_dim_int(path, 0, 0, 0, 0);
        return 0;
    }
    array_dim_int(path, n, 2);
    // The chain runs from goal to start, so rows fill from the end: with n = 3 the goal goes to
    // row 2 and the start to row 0.
    int32_t row = n;
    for (const Node* m = planner.goal; m && row > 0; m = m->parent) {
        --row;
        path->at(row, 0) = m->x;
        path->at(row, 1) = m->y;
    }
    int32_t result = path->d0;
    planner.clear();
    return result;
}

int32_t path_find_double_path_cmd(RtArray<double>* costs, RtArray<double>* path, double weight,
                                  int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
    RtArray<int32_t> cells;
    int32_t result = path_find_on_grid(costs, &cells, weight, sx, sy, gx, gy);
    // Taken from the array rather than the result, so the copy loop matches what was stored.
    int32_t rows = cells.d0;
    array_dim_double(path, rows, 2);
    for (int32_t i = 0; i < rows; ++i) {
        path->at(i, 0) = cells.at(i, 0);
        path->at(i, 1) = cells.at(i, 1);
    }
    return result;
}

int32_t path_find_int_costs_cmd(RtArray<int32_t>* costs, RtArray<int32_t>* path, double weight,
                                int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
    RtArray<double> converted;
    array_dim_double(&converted, costs->d0, costs->d1);
    // A second dimension of 0 is converted as one row: with d0 = 5, cells (0, 0) to (4, 0).
    int32_t rows = costs->d1 > 0 ? costs->d1 : 1;
    for (int32_t j = 0; j < rows && costs->d0 > 0; ++j)
        for (int32_t i = 0; i < costs->d0; ++i) converted.at(i, j) = costs->at(i, j);
    return path_find_on_grid(&converted, path, weight, sx, sy, gx, gy);
}

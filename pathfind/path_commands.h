// The path commands of the program's command set: a cheapest path of grid
// cells on a [width][height] cost array, returned as an [n][2] array of
// (x, y) rows from the start (row 0) to the goal (row n - 1). Moves are up,
// right, left and down only; see pathfind/planner.h for what "cheapest" means
// and which cells are blocked.
#pragma once

#include <cstdint>

#include "core/rt_array.h"

// Double costs, i32 path. Returns n, the number of cells on the path with both
// ends, or 0 when there is none. The weight runs from 0 (cheapest path) to 1
// (greedy); values outside are clamped and NaN counts as 0. Start equal to
// goal, either end off the grid or a grid without a passable cell: 0 with the
// path array left as it was. No path: 0 with a path array of 0 rows.
int32_t path_find_on_grid(RtArray<double>* costs, RtArray<int32_t>* path, double weight, int32_t sx,
                          int32_t sy, int32_t gx, int32_t gy);
// The same with a path of doubles; here every result of 0 leaves 0 rows.
int32_t path_find_double_path_cmd(RtArray<double>* costs, RtArray<double>* path, double weight,
                                  int32_t sx, int32_t sy, int32_t gx, int32_t gy);
// The same with i32 costs.
int32_t path_find_int_costs_cmd(RtArray<int32_t>* costs, RtArray<int32_t>* path, double weight,
                                int32_t sx, int32_t sy, int32_t gx, int32_t gy);

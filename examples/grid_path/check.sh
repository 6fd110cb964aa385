#!/usr/bin/env bash
# The check of grid_path: the program saves what it shows as a BMP and prints
# its map with the path marked '*'. The printed path must run from S to G
# through open ground, one step at a time, as short as a breadth-first search
# of the same map finds; and the picture, read back, must show the path's
# colour on every cell of it and nowhere else, the walls' colour on the walls.
# Two names, an empty one or an option are refused with a usage line and
# status 2; a picture that cannot be written ends it with status 1.
# Usage: check.sh GRID_PATH_EXECUTABLE
set -u
# shellcheck source=SCRIPTDIR/headless.sh
. "$(dirname "$0")/headless.sh"
out=$check_dir/out.txt
refused "$1" a.bmp b.bmp
refused "$1" ""
refused "$1" --help
picture=$check_dir/grid.bmp
start_x_server 640 480 || exit 1
step "saving to a folder that is not there" "$out"
status=0
timeout "$check_limit" "$1" "$check_dir/no/such/folder.bmp" >"$out" 2>&1 || status=$?
{ [ "$status" = 1 ] && grep -q '^picture NOT saved$' "$out"; } ||
  fail "a picture that cannot be written: status $status" "$out"
step "running grid_path" "$out"
timeout "$check_limit" "$1" "$picture" >"$out" 2>&1 || fail "grid_path did not exit 0" "$out"
cat "$out"
grep -q '^picture saved$' "$out" || fail "no picture saved" "$out"
step "reading the path and the picture back" "$out"
timeout "$check_limit" python3 - "$out" "$picture" <<'PYTHON' || fail "the path is not shown right" "$out"
import struct, sys
from collections import deque

lines = open(sys.argv[1]).read().splitlines()
first = next(i for i, l in enumerate(lines) if l.startswith("path of "))
n = int(lines[first].split()[2])
grid = lines[first + 1:first + 16]
cells = {(x, y): c for y, row in enumerate(grid) for x, c in enumerate(row)}
start = next(p for p, c in cells.items() if c == "S")
goal = next(p for p, c in cells.items() if c == "G")

# The printed path: a chain of neighbours from S to G over open ground.
marked = {p for p, c in cells.items() if c == "*"}
chain, at, seen = [start], start, {start}
while at != goal:
    step = [q for q in ((at[0] + 1, at[1]), (at[0] - 1, at[1]), (at[0], at[1] + 1), (at[0], at[1] - 1))
            if q not in seen and (q in marked or q == goal)]
    assert len(step) == 1, f"the path forks or breaks at {at}"
    at = step[0]
    chain.append(at)
    seen.add(at)
assert seen - {start, goal} == marked, "marked cells off the path"
assert len(chain) == n, f"{len(chain)} cells on the map, {n} counted"

# As short as can be: breadth-first search over the same map.
dist, todo = {start: 1}, deque([start])
while todo:
    x, y = todo.popleft()
    for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
        if cells.get(q, "#") != "#" and q not in dist:
            dist[q] = dist[(x, y)] + 1
            todo.append(q)
assert n == dist[goal], f"a path of {n} cells where {dist[goal]} will do"

# The picture: 24-bit BMP, rows bottom up, each padded to 4 bytes; 16-pixel cells.
bmp = open(sys.argv[2], "rb").read()
offset = struct.unpack_from("<I", bmp, 10)[0]
width, height = struct.unpack_from("<ii", bmp, 18)
bits = struct.unpack_from("<H", bmp, 28)[0]
assert (width, height, bits) == (320, 240, 24), (width, height, bits)
stride = (width * 3 + 3) // 4 * 4
def rgb(x, y):
    b, g, r = bmp[offset + (height - 1 - y) * stride + x * 3:][:3]
    return (r, g, b)
PATH, WALL = (255, 224, 64), (128, 128, 128)
for (x, y), c in cells.items():
    centre, corner = rgb(x * 16 + 8, y * 16 + 8), rgb(x * 16 + 1, y * 16 + 1)
    if c == "*":
        assert centre == PATH, f"path cell {x},{y} shows {centre}"
    elif c == "#":
        assert centre == WALL and corner == WALL, f"wall {x},{y} shows {centre}"
    else:
        assert centre != PATH, f"cell {x},{y} off the path shows the path"
print(f"grid_path: a shortest path of {n} cells, shown on every cell of it")
PYTHON

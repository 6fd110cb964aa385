// Path finding on a grid: walls from a small map written below, the cheapest
// way from S to G found by the runtime's A* (pathfind/path_commands.h), and
// the grid drawn with the path over it. The map is printed with the path
// marked '*'. Run it with
//   build/examples/grid_path/grid_path [PICTURE.bmp]
// With a file name it saves what it shows there and ends; without, Esc ends
// it. A relative name is taken from the executable's folder, which the
// runtime makes the working folder at start-up: `grid_path grid.bmp` writes
// grid.bmp beside grid_path. It writes no other file of its own. More than
// one argument, an empty name or one starting with '-' is refused with a
// usage line and status 2.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/program_end.h"
#include "core/rt_array.h"
#include "core/rt_string.h"
#include "frame/command_line_split.h"
#include "frame/program_hooks.h"
#include "frame/show_screen.h"
#include "gfx2d/gfx_commands.h"
#include "pathfind/path_commands.h"

namespace {

// '#' a wall, '.' open ground, S the start, G the goal.
const char* const MAP[] = {
    "####################",
    "#S.....#...........#",
    "#.####.#.#######.#.#",
    "#.#....#.#.....#.#.#",
    "#.#.####.#.###.#.#.#",
    "#.#......#...#.#.#.#",
    "#.########.#.#.#.#.#",
    "#..........#.#...#.#",
    "###########..#####.#",
    "#.........#.##.....#",
    "#.#######.#....###.#",
    "#.#.....#.######.#.#",
    "#...###.........#.G#",
    "#.....#..........#.#",
    "####################",
};
constexpr int COLUMNS = 20, ROWS = 15, CELL = 16;  // CELL: pixels a side
// Colours as the screen takes them: 0xBBGGRR.
constexpr uint32_t GROUND = 0x302010, WALL = 0x808080, PATH = 0x40E0FF, START = 0x40C040, GOAL = 0x4040FF;

std::string picture;  // where to save what is shown; "" to keep showing it

void fill_cell(int x, int y, int inset, uint32_t colour) {
    gfx_draw_rect(x * CELL + inset, y * CELL + inset, CELL - 2 * inset, CELL - 2 * inset, colour);
}

}  // namespace

void project_settings() {
    // The command line (our own name first) is read before start-up, so that
    // a wrong one is refused before a window opens.
    const std::vector<std::string> args = command_line_split(command_line_string_get().c_str());
    if (args.size() > 1) picture = args[1];
    if (args.size() > 2 || (args.size() == 2 && (picture.empty() || picture[0] == '-'))) {
        std::fprintf(stderr, "usage: grid_path [PICTURE.bmp]\n");
        std::exit(2);
    }
    g_project_settings.screen_width = COLUMNS * CELL;
    g_project_settings.screen_height = ROWS * CELL;
    title_string_get() = "Grid path";
}

const NamedSub* program_named_subs() {
    static const NamedSub none[] = {{nullptr, ""}};
    return none;
}

int game_main() {
    // The costs are an array [width][height]: x first. A cost above 0 is the
    // price of entering the cell; 0 (or below) makes it a wall.
    RtArray<double> costs;
    array_dim_double(&costs, COLUMNS, ROWS);
    int sx = 0, sy = 0, gx = 0, gy = 0;
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < COLUMNS; ++x) {
            const char c = MAP[y][x];
            costs.at(x, y) = c == '#' ? 0.0 : 1.0;
            if (c == 'S') sx = x, sy = y;
            if (c == 'G') gx = x, gy = y;
        }

    // Weight 0: the cheapest path, not merely a quick one to find. The path
    // comes back as rows of (x, y), the start first and the goal last.
    RtArray<int32_t> path;
    const int n = path_find_on_grid(&costs, &path, 0.0, sx, sy, gx, gy);
    std::printf("path of %d cells from %d,%d to %d,%d\n", n, sx, sy, gx, gy);
    std::vector<std::string> shown(MAP, MAP + ROWS);
    for (int i = 1; i < n - 1; ++i) shown[path.at(i, 1)][path.at(i, 0)] = '*';
    for (const std::string& row : shown) std::printf("%s\n", row.c_str());

    for (;;) {
        gfx_clear_screen(GROUND);
        for (int y = 0; y < ROWS; ++y)
            for (int x = 0; x < COLUMNS; ++x)
                if (MAP[y][x] == '#') fill_cell(x, y, 0, WALL);
        // The path: a line from cell centre to cell centre, a dot on each cell.
        for (int i = 0; i + 1 < n; ++i)
            gfx_draw_line(path.at(i, 0) * CELL + CELL / 2, path.at(i, 1) * CELL + CELL / 2,
                          path.at(i + 1, 0) * CELL + CELL / 2, path.at(i + 1, 1) * CELL + CELL / 2, PATH);
        for (int i = 0; i < n; ++i) fill_cell(path.at(i, 0), path.at(i, 1), 5, PATH);
        fill_cell(sx, sy, 2, START);
        fill_cell(gx, gy, 2, GOAL);
        if (!picture.empty()) {
            // The screen as drawn so far, before show_screen presents it. A
            // picture that cannot be written ends the program with a failure status.
            const bool saved = gfx_save_screen(picture.c_str());
            std::printf("picture %s\n", saved ? "saved" : "NOT saved");
            if (!saved) program_end_mark_fatal(1);
            program_end();
        }
        show_screen();  // Esc ends the program here
    }
}

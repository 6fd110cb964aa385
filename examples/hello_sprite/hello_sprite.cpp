// The smallest program on the runtime: a 320x240 window, one sprite made from
// pixels in code, drawn once; it prints whether the sprite reached the screen
// and ends through program_end, the one way a program ends. Run it with
//   build/examples/hello_sprite/hello_sprite
// It takes no arguments (any is refused with a usage line and status 2) and
// writes no files of its own; the runtime, as in every program, appends to
// its log, ErrorLog.txt in the temporary folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/program_end.h"
#include "core/rt_array.h"
#include "core/rt_string.h"
#include "frame/command_line_split.h"
#include "frame/program_hooks.h"
#include "frame/show_screen.h"
#include "gfx2d/gfx_commands.h"

void project_settings() {
    // The command line (our own name first) is read before start-up, so that
    // a wrong one is refused before a window opens.
    if (command_line_split(command_line_string_get().c_str()).size() != 1) {
        std::fprintf(stderr, "usage: hello_sprite\n");
        std::exit(2);
    }
    g_project_settings.screen_width = 320;
    g_project_settings.screen_height = 240;
    title_string_get() = "Hello sprite";
}

const NamedSub* program_named_subs() {
    static const NamedSub none[] = {{nullptr, ""}};
    return none;
}

int game_main() {
    const int side = 16, sprite = 1;
    RtArray<int32_t> pixels;
    array_dim_int_exact(&pixels, side * side);
    // One pixel an int: red in the low byte, alpha in the high byte.
    for (int i = 0; i < side * side; ++i) pixels.data[i] = int32_t(0xFF20C0FFu);
    gfx_pixels_to_sprite(&pixels, sprite, side, side);
    gfx_clear_screen(0x000000);
    gfx_draw_sprite(sprite, 150, 110);
    const uint32_t seen = gfx_get_pixel(158, 118);  // read back as 0xBBGGRR
    std::printf("sprite %s (%06x)\n", seen == 0x20C0FFu ? "drawn" : "missing", unsigned(seen));
    show_screen();
    program_end();
}

// Showing the game window: centred in a window, or as a new window covering
// a display switched to exactly the picture's size. Fullscreen is all or
// nothing: any other size counts as failure and leaves the display as it was.
#include <string>

#include "core/error.h"
#include "core/runtime_record.h"
#include "gfx2d/frame_pacing.h"
#include "gfx2d/graphics.h"
#include "platform/display.h"
#include "platform/gl.h"
#include "platform/window.h"

namespace {
// Other programs' windows cannot be put back from here; the pause gives the
// display time to settle after its mode returns.
void window_placements_restore_twice() { pace_sleep_ms(500); }
}  // namespace

void OpenGLRainbows::leave_fullscreen() {
    if (!fullscreen) return;
    platform_window_leave_fullscreen(window);
    fullscreen = 0;
    window_placements_restore_twice();
}

bool OpenGLRainbows::enter_windowed_mode() {
    leave_fullscreen();
    platform_window_set_size(window, width, height);
    PlatformRect area{0, 0, g_runtime.desktop_width, g_runtime.desktop_height};
    platform_display_work_area(window, area);
    // Centred in the work area, counted from its own corner, so a window on a
    // second display or below a top panel stays where it belongs.
    const int x = area.x + (area.w - width) / 2;
    const int y = area.y + (area.h - height) / 2;
    platform_window_set_position(window, x, y);
    platform_window_show(window);
    platform_window_raise(window);
    set_viewport(0, 0, 0, 0);
    fullscreen = 0;
    return true;
}

bool OpenGLRainbows::enter_fullscreen() {
    int desk_w = 0, desk_h = 0, desk_bits = 0;
    platform_desktop_mode(desk_w, desk_h, desk_bits);
    const bool other_depth = colour_bits != 0 && colour_bits != desk_bits;
    const bool has_mode = (other_depth && platform_display_has_mode(window, width, height, colour_bits)) ||
                          platform_display_has_mode(window, width, height, 0);
    if (!has_mode) {
        error_log_append("No Fullscreen Mode available\n");
        enter_windowed_mode();
        return false;
    }

    const uint32_t old_window = window;
    const std::string title = platform_window_get_title(old_window);
    // The new window keeps the exact frame time: a rate passed through whole
    // frames per second would turn 60 into 59.
    const double frame_time = frame_time_ms;
    const int fps = frame_time > 0.0 ? static_cast<int>(1000.0 / frame_time + 0.5) : 5;
    if (!create_window(width, height, colour_bits, fps, 0)) {
        window = old_window;
        if (gl_context) platform_gl_make_current(window, gl_context);
        return false;
    }
    frame_time_ms = frame_time;
    platform_window_set_title(window, title.c_str());
    platform_window_destroy(old_window);
    set_viewport(0, 0, 0, 0);

    platform_window_set_position(window, 0, 0);
    platform_window_show(window);
    if (!platform_window_enter_fullscreen(window, width, height)) {
        error_log_append("No Fullscreen Mode available\n");
        enter_windowed_mode();
        return false;
    }
    platform_window_raise(window);
    fullscreen = 1;
    set_viewport(0, 0, 0, 0);
    return true;
}

bool OpenGLRainbows::set_screen_mode(int w, int h, int bits, int full) {
    if (w) width = w;
    if (h) height = h;
    if (bits) colour_bits = bits;
    enter_windowed_mode();
    return full ? enter_fullscreen() : enter_windowed_mode();
}

bool OpenGLRainbows::hide_window() {
    if (fullscreen) platform_window_leave_fullscreen(window);
    platform_window_hide(window);
    fullscreen = 0;
    pump_messages(nullptr);
    return true;
}

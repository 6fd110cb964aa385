// The road of one frame. `frame_end` reads top-down: each step is one call
// named for what it does; input is polled before the end keys are read from
// it, and the frame is presented last, after the 3D pass is closed.
#include "frame/show_screen.h"

#include <cstdio>

#include "audio/music.h"
#include "core/error.h"
#include "core/program_end.h"
#include "core/timers.h"
#include "frame/runtime_state.h"
#include "frame/wait_loops.h"
#include "gfx2d/draw_state_reset.h"
#include "gfx2d/graphics.h"
#include "input/input_devices.h"
#include "platform/debugger.h"
#include "platform/window.h"
#include "scene3d/rainbows3d.h"

namespace {

// Carries one frame to its end through small helpers that share `g_runtime`. Paused and raise
// requests are flags set elsewhere and served here, so they take effect at the next `frame_end`.
// Input is polled after the pause wait, so the end keys are judged on fresh state.
void bring_window_to_front_if_asked() {
    if (!g_runtime.bring_to_front_request) return;
    stdout_print_cstr("activate\n");
    platform_window_show(g_runtime.main_window);
    platform_window_raise(g_runtime.main_window);
    stdout_print_cstr("ok\n");
    g_runtime.bring_to_front_request = 0;
}

// The old stamp moves down before the new one is taken: 100 then 116 leaves previous 100 and last
// 116. Time spent in the pause wait that follows is not in this stamp.
void advance_frame_time_stamps() {
    g_runtime.previous_frame_time = g_runtime.last_frame_time;
    g_runtime.last_frame_time = timer_elapsed_ms();
}

// The loop never clears the flag itself; an event handled inside the pump has to, such as the
// window's activation.
void wait_while_paused() {
    while (g_runtime.paused) events_pump_wait();
}

void poll_input_devices() { input_poll_devices(g_runtime.input); }

// Only the left Alt counts for Alt+F4, and this works whatever the escape flag says.
void end_program_on_end_keys() {
    const InputDevices* input = g_runtime.input;
    bool escape = escape_ends_program_now(input);
    bool alt_f4 = input_key_is_down(input, KEY_LEFT_ALT) && input_key_is_down(input, KEY_F4);
    if (!escape && !alt_f4) return;
    error_set(ERROR_SUCCESS);
    program_end();
}

void close_3d_pass() {
    if (g_runtime.scene_3d) g_runtime.scene_3d->leave_3d_mode(0);
}

void present_frame() {
    if (g_runtime.graphics) g_runtime.graphics->present_frame(win32_msg_pump_callback());
}

}  // namespace

// The flag is tested first, so with it off the keys are not looked at.
bool escape_ends_program_now(const InputDevices* input) {
    return g_runtime.escape_ends_program &&
           (input_key_is_down(input, KEY_ESCAPE_ALT) || input_key_is_down(input, KEY_ESCAPE));
}

void frame_end() {
    bring_window_to_front_if_asked();
    advance_frame_time_stamps();
    wait_while_paused();
    poll_input_devices();
    end_program_on_end_keys();
    close_3d_pass();
    music_loop_check();
    runtime_pump_messages();
    present_frame();
}

// The reset follows the present, so the program's next drawing starts from the 2D state.
void show_screen() {
    frame_end();
    draw_state_reset_2d();
}

// Does nothing without a debugger. The number goes out in hex, so 26 gives "BP1a"; at most ten
// characters, well within the buffer.
void debugger_break(int n) {
    if (!platform_debugger_present()) return;
    char text[32];
    int len = std::snprintf(text, sizeof text, "BP%x", static_cast<unsigned>(n));
    platform_debugger_output(text, static_cast<std::size_t>(len));
    g_runtime.paused = 0;
    poll_input_devices();
    // Only a request: the next `frame_end` raises the window and clears it.
    g_runtime.bring_to_front_request = 1;
}

void runtime_pump_messages() {
    if (g_runtime.graphics) g_runtime.graphics->pump_messages(win32_msg_pump_callback());
}

// The input object's life: opening the keyboard, the mouse (a relative
// device mouse when the program asks for one) and the controllers, applying
// the mouse mode, and releasing it all with the cursor left where it was.
#include "input/input_devices.h"

#include "core/error.h"
#include "core/runtime_record.h"
#include "input/joystick.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

std::int32_t input_init(InputDevices* input, WindowHandle window, bool use_device_mouse) {
    std::int32_t result = INPUT_INIT_OK;
    input->current_mouse = 0;
    if (platform_input_start()) {
        input->input_open = true;
    } else {
        error_log_append("No DX_Input\n");
        result = INPUT_INIT_NO_INPUT;
    }
    platform_mouse_start();
    input->window = window;
    MouseRecord& r = input->mice[input->current_mouse];
    platform_mouse_position(&r.x, &r.y);
    r.last_x = r.x;
    r.last_y = r.y;
    for (std::uint8_t& b : input->key_state) b = 0;

    if (result != INPUT_INIT_OK) {
        // No input system: no controllers either, keys through the key map.
        input->joystick_count = 0;
        input_build_scan_code_map(input, false);
        return result;
    }
    input->keyboard = true;
    input_build_scan_code_map(input, true);
    input->absolute_mouse = 0;
    if (use_device_mouse) {
        input->mouse = true;
        input->mouse_coop_flags = MOUSE_COOP_EXCLUSIVE;
        platform_mouse_set_relative(true);
    } else {
        platform_mouse_warp(window, r.last_x, r.last_y);
        platform_cursor_show(true);
        input->absolute_mouse = 1;
    }
    input_open_joysticks(input);
    return result;
}

void input_apply_mouse_mode(InputDevices* input, bool absolute) {
    if (!input) return;
    if (input->mouse) input->mouse_coop_flags = absolute ? MOUSE_COOP_SHARED : MOUSE_COOP_EXCLUSIVE;
    // Movement gathered under the other mode must not leak into this one.
    std::int32_t dx, dy, wheel;
    platform_mouse_take_motion(&dx, &dy, &wheel);
    if (!absolute) {
        platform_mouse_set_relative(true);
        platform_cursor_show(false);
        input->absolute_mouse = 0;
        return;
    }
    platform_mouse_set_relative(false);
    if (input->absolute_mouse == 0) {
        const MouseRecord& r = input->mice[input->current_mouse];
        platform_mouse_warp(input->window, r.last_x, r.last_y);
    }
    platform_cursor_show(true);
    input->absolute_mouse = 1;
}

void mouse_show_cursor_cmd(double show) { input_apply_mouse_mode(g_runtime.input, show != 0.0); }

void input_release(InputDevices* input) {
    if (!input) return;
    if (input->mouse) {
        input->mouse_coop_flags = MOUSE_COOP_SHARED;
        platform_mouse_set_relative(false);
    }
    if (input->absolute_mouse == 0) {
        const MouseRecord& r = input->mice[input->current_mouse];
        platform_mouse_set_relative(false);
        platform_mouse_warp(input->window, r.last_x, r.last_y);
    }
    platform_cursor_show(true);
    input->absolute_mouse = 1;
    input_close_joysticks(input);
    input->mouse = false;
    input->keyboard = false;
    platform_mouse_stop();
    if (input->input_open) platform_input_stop();
    input->input_open = false;
    input->typed_chars = TypedCharQueue{};
}

// The wait loops. Input is read through the input object, so every read
// sees events that arrived since the last pump; messages are pumped on each
// pass so the window keeps answering.
#include "frame/wait_loops.h"

#include <algorithm>

#include "audio/music.h"
#include "core/error.h"
#include "core/program_end.h"
#include "frame/runtime_state.h"
#include "frame/show_screen.h"
#include "gfx2d/graphics.h"
#include "input/input_devices.h"
#include "input/joystick.h"
#include "platform/clock.h"

namespace {

struct MouseSnapshot {
    double x = 0, y = 0, left = 0, right = 0;
    bool operator==(const MouseSnapshot&) const = default;
};

// The mouse as the program's mouse query reads it: committed, the position
// clamped to the game screen (and written back), the two main buttons.
MouseSnapshot mouse_snapshot() {
    std::int32_t x, y, left, right;
    mouse_state_cmd(&x, &y, &left, &right);
    return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(left),
            static_cast<double>(right)};
}

double stick_value(int32_t raw) { return std::clamp(raw / 32767.0, -1.0, 1.0); }
bool stick_pushed(double v) { return v < -STICK_DEAD_ZONE || v > STICK_DEAD_ZONE; }

// A hat reads one of the eight directions (hundredths of a degree) when
// pushed; anything else, centred included, has no direction in any
// screen orientation.
bool hat_pushed(std::uint32_t pov) { return pov <= 31500 && pov % 4500 == 0; }

bool any_joystick_input(InputDevices* input) {
    for (int n = input_get_joystick_count(input) - 1; n >= 0; --n) {
        DIJOYSTATE st{};
        input_read_joystick(input, &st, n);
        for (std::uint8_t b : st.rgbButtons)
            if (b != 0) return true;
        int dx = st.lX, dy = st.lY;
        if (g_runtime.graphics) g_runtime.graphics->orient_delta(st.lX, st.lY, dx, dy);
        if (stick_pushed(stick_value(dx)) || stick_pushed(stick_value(dy))) return true;
        if (stick_pushed(stick_value(st.lZ))) return true;
        if (hat_pushed(st.rgdwPOV[0])) return true;
    }
    return false;
}

void pause_loop() {
    error_log_append("pause loop in showscreen/hibernate\n");
    while (g_runtime.paused && !g_runtime.bring_to_front_request) {
        music_loop_check();
        runtime_pump_messages();
        platform_sleep_ms(PAUSE_PASS_SLEEP_MS);
    }
    error_log_append("pause loop ended\n");
}

}  // namespace

void events_pump_wait() {
    InputDevices* input = g_runtime.input;
    MouseSnapshot start;
    if (input) start = mouse_snapshot();
    for (int pass = 0; pass < WAIT_PASSES; ++pass) {
        music_loop_check();
        runtime_pump_messages();
        if (g_runtime.paused) {
            pause_loop();
            return;
        }
        if (input) {
            input_poll_devices(input);
            if (escape_ends_program_now(input)) program_end();
            for (int key = 0; key <= 254; ++key)
                if (key_down_cmd(static_cast<std::uint8_t>(key))) return;
            if (!(mouse_snapshot() == start)) return;
            if (any_joystick_input(input)) return;
        }
        platform_sleep_ms(WAIT_PASS_SLEEP_MS);
    }
}

void keyboard_wait_key() {
    InputDevices* input = g_runtime.input;
    if (!input) return;
    while (input_consume_typed_char(input->typed_chars)) {
    }
    for (;;) {
        music_loop_check();
        runtime_pump_messages();
        events_pump_wait();
        if (input_consume_typed_char(input->typed_chars)) {
            while (input_consume_typed_char(input->typed_chars)) {
            }
            return;
        }
    }
}

void mouse_wait_click() {
    InputDevices* input = g_runtime.input;
    if (!input) return;
    while (input_any_mouse_button_down(input)) {
    }
    while (!input_any_mouse_button_down(input)) events_pump_wait();
    while (input_any_mouse_button_down(input)) {
    }
}

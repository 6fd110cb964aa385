// The line input takes one typed character per frame, so fast typing waits
// in the input queue and nothing is lost up to the queue's limit. The text
// grows as needed: there is no fixed line buffer to overrun.
#include "frame/line_input.h"

#include "frame/runtime_state.h"
#include "frame/show_screen.h"
#include "gfx2d/draw_state_reset.h"
#include "gfx2d/gfx_commands.h"
#include "gfx2d/graphics.h"
#include "input/input_devices.h"

void text_input(RtString& text, int x, int y, int proportional) {
    OpenGLRainbows* g = g_runtime.graphics;
    InputDevices* input = g_runtime.input;
    if (!g || !input) return;
    g->copy_screen_to_background(LINE_INPUT_BACKGROUND_SLOT);
    g->draw_background(LINE_INPUT_BACKGROUND_SLOT);
    gfx_print(text.data, x, y, proportional);
    frame_end();
    int blink = 0;
    bool cursor = false;
    RtString shown;
    for (;;) {
        draw_state_reset_2d();
        input_poll_keyboard(input);
        const int ch = input_pop_typed_char(input->typed_chars);
        if (ch == 13 || ch == 10) {
            g->delete_background(LINE_INPUT_BACKGROUND_SLOT);
            return;
        }
        if (ch == 8) {
            if (text.length > 0) string_truncate(&text, static_cast<int32_t>(text.length) - 1);
        } else if (ch != 0) {
            const char c = static_cast<char>(ch);
            string_append_bytes(&text, &c, 1);
        } else if (++blink > LINE_INPUT_BLINK_FRAMES) {
            blink = 0;
            cursor = !cursor;
        }
        g->draw_background(LINE_INPUT_BACKGROUND_SLOT);
        string_assign(&shown, &text);
        if (cursor) string_append_bytes(&shown, "_", 1);
        gfx_print(shown.data, x, y, proportional);
        frame_end();
    }
}

void text_input_int(int& out, int x, int y, int proportional) {
    RtString text;
    text_input(text, x, y, proportional);
    out = string_to_int(&text);
}

void text_input_double(double& out, int x, int y, int proportional) {
    RtString text;
    text_input(text, x, y, proportional);
    out = string_to_double(&text);
}

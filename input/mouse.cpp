// The one mouse: reads into the current record, absolute (cursor position in
// the window) or relative (summed movement, cursor hidden), with commits that
// fix the origin of the reported movement once per frame, and the mouse
// commands in the program's screen orientation.
#include <algorithm>

#include "core/runtime_record.h"
#include "gfx2d/screen_orientation.h"
#include "input/input_devices.h"
#include "platform/mouse.h"

namespace {

// Relies on current_mouse being a valid index into mice; input_select_mouse keeps it at 0 whatever
// number is asked for. The reference is live, so writes through it change the shared record.
MouseRecord& current_record(InputDevices* input) { return input->mice[input->current_mouse]; }

// The screen's limits in game terms: swapped for the quarter turns.
void screen_limits(int& w, int& h) {
    std::int32_t gw = g_project_settings.screen_width, gh = g_project_settings.screen_height;
    const bool shown = screen_size(gw, gh);
    // When screen_size reports false the turn counts as 0, so width and height are not swapped.
    const int o = shown ? screen_orientation() : 0;
    if (o == 1 || o == 3) std::swap(gw, gh);
    w = gw;
    h = gh;
}

// The limit itself is allowed: with limit 640, -5 gives 0, 640 stays 640 and 700 gives 640.
int clamp_to_limit(int v, int limit) { return v < 0 ? 0 : (v >= limit ? limit : v); }

}  // namespace

// x and y go in as well as out: in relative mode the caller hands in its running sum and the
// motion is added to it.
std::int32_t input_read_mouse_raw(InputDevices* input, std::int32_t* x, std::int32_t* y,
                                  std::int32_t* wheel) {
    *wheel = 0;
    bool relative = input->absolute_mouse == 0;
    // A device mouse in absolute mode comes through here too, for its wheel; dx and dy are then
    // dropped, as the cursor gives the position.
    if (input->mouse || relative) {
        std::int32_t dx, dy, steps;
        platform_mouse_take_motion(&dx, &dy, &steps);
        // Only a device mouse reports the wheel, one step per read at most.
        if (input->mouse) *wheel = steps > 0 ? 1 : (steps < 0 ? -1 : 0);
        if (relative) {
            *x += dx;
            *y += dy;
        }
    }
    if (!relative) platform_mouse_position(x, y);
    std::int32_t w, h;
    // In a window 640 wide a summed x of 700 is held at 640, so movement back counts at once. The
    // max with 0 keeps the bounds in the order std::clamp requires.
    if (platform_window_outer_size(input->window, &w, &h)) {
        *x = std::clamp(*x, 0, std::max(w, 0));
        *y = std::clamp(*y, 0, std::max(h, 0));
    }
    return platform_mouse_buttons();
}

// Fills out with left, right, middle (0 or 1), movement in x and y since the last commit, and
// wheel steps. Without commit the origin stays put, so repeated reads report movement from the
// same point.
void input_update_mouse(InputDevices* input, std::int16_t out[6], bool commit) {
    if (!input) return;
    MouseRecord& r = current_record(input);
    bool relative = input->absolute_mouse == 0;
    std::int32_t x = relative ? r.x : r.last_x;
    std::int32_t y = relative ? r.y : r.last_y;
    std::int32_t wheel = 0;
    int buttons = input_read_mouse_raw(input, &x, &y, &wheel);
    if (relative) {
        r.x = x;
        r.y = y;
    }
    out[0] = (buttons & MOUSE_BUTTON_LEFT) ? 1 : 0;
    out[1] = (buttons & MOUSE_BUTTON_RIGHT) ? 1 : 0;
    out[2] = (buttons & MOUSE_BUTTON_MIDDLE) ? 1 : 0;
    out[3] = static_cast<std::int16_t>(x - r.last_x);
    out[4] = static_cast<std::int16_t>(y - r.last_y);
    // Uncommitted reads save their wheel steps in the record: two such reads of one step each,
    // then a commit with none, report 2 and reset the sum to 0.
    out[5] = static_cast<std::int16_t>(r.wheel + wheel);
    if (!commit) {
        r.wheel = out[5];
        return;
    }
    if (relative) {
        r.last_x = r.x;
        r.last_y = r.y;
    } else {
        r.x = r.last_x = x;
        r.y = r.last_y = y;
    }
    r.wheel = 0;
}

std::int32_t input_any_mouse_button_down(InputDevices* input) {
    if (!input) return 0;
    std::int16_t out[6];
    // These commits use up the movement and wheel steps gathered so far; the last read supplies
    // the button states.
    for (int i = 0; i < input->mouse_count; ++i) input_update_mouse(input, out, true);
    input_update_mouse(input, out, false);
    return (out[0] || out[1] || out[2]) ? 1 : 0;
}

std::int32_t input_get_mouse_count() { return 1; }
void input_select_mouse(InputDevices* input, std::int32_t) {
    if (input) input->current_mouse = 0;
}
std::int32_t mouse_count_cmd() { return 1; }
void mouse_select_cmd(std::int32_t n) { input_select_mouse(g_runtime.input, n); }

// Index 0 and 1 are movement, 2 the wheel, 3 to 5 the left, right and middle buttons. Nothing is
// committed, so x and y asked in turn share one origin.
std::int32_t mouse_axis_cmd(std::int32_t index) {
    InputDevices* input = g_runtime.input;
    if (!input || index < 0 || index > 5) return 0;
    std::int16_t out[6];
    input_update_mouse(input, out, false);
    if (index == 0 || index == 1) {
        // Movement turns as a vector from window to screen terms.
        int dx = out[3], dy = out[4];
        // A window movement of (10, 4) becomes (4, -10) for orientation 1, (-10, -4) for 2 and
        // (-4, 10) for 3.
        int o = screen_orientation();
        int mx = dx, my = dy;
        if (o == 1) { mx = dy; my = -dx; }
        else if (o == 2) { mx = -dx; my = -dy; }
        else if (o == 3) { mx = -dy; my = dx; }
        return index == 0 ? mx : my;
    }
    if (index == 2) return out[5];
    return out[index - 3];
}

void mouse_state_cmd(std::int32_t* x, std::int32_t* y, std::int32_t* b1, std::int32_t* b2) {
    std::int32_t sx = 0, sy = 0, l = 0, r = 0;
    if (InputDevices* input = g_runtime.input) {
        std::int16_t out[6];
        input_update_mouse(input, out, true);
        l = out[0];
        r = out[1];
        MouseRecord& rec = current_record(input);
        screen_unorient_point(rec.last_x, rec.last_y, sx, sy);
        int w, h;
        screen_limits(w, h);
        sx = clamp_to_limit(sx, w);
        sy = clamp_to_limit(sy, h);
        // The limited point goes back in window terms, so the next movement is measured from where
        // the program was told the mouse is.
        screen_orient_point(sx, sy, rec.last_x, rec.last_y);
    }
    if (x) *x = sx;
    if (y) *y = sy;
    if (b1) *b1 = l;
    if (b2) *b2 = r;
}

void mouse_state_double_cmd(double* x, double* y, double* b1, double* b2) {
    std::int32_t ix, iy, ib1, ib2;
    // All four locals get a value even without input devices, since mouse_state_cmd then writes
    // zeros.
    mouse_state_cmd(&ix, &iy, &ib1, &ib2);
    if (x) *x = ix;
    if (y) *y = iy;
    if (b1) *b1 = ib1;
    if (b2) *b2 = ib2;
}

void mouse_set_position_cmd(std::int32_t x, std::int32_t y) {
    InputDevices* input = g_runtime.input;
    if (!input) return;
    MouseRecord& r = current_record(input);
    int p, q;
    screen_orient_point(x, y, p, q);
    // Setting both pairs makes the relative movement start again from zero; only the record
    // changes here.
    r.x = r.last_x = p;
    r.y = r.last_y = q;
}

// Joysticks of the input object and the joystick commands. A joystick that
// is missing, or whose read fails, reads as a centred stick with a centred
// hat and no buttons.
#include "input/joystick.h"

#include <algorithm>
#include <cstring>

#include "core/rt_string.h"
#include "core/runtime_record.h"
#include "core/saturating_cast.h"
#include "gfx2d/screen_orientation.h"
#include "input/input_devices.h"
#include "platform/haptic.h"
#include "platform/joystick.h"

namespace {

// Longest part of a name: the device name and the product name each.
constexpr size_t NAME_PART_MAX = 259;

InputDevices* runtime_input() { return g_runtime.input; }
int32_t runtime_orientation() { return screen_orientation(); }

// The commands reach the input object and the orientation only through these two pointers, which
// are never null: joystick_set_command_source puts the default back when given null.
InputDevices* (*g_input_source)() = runtime_input;
int32_t (*g_orientation_source)() = runtime_orientation;

void zero_state(DIJOYSTATE* out) {
    std::memset(out, 0, sizeof *out);
    // A zero hat would read as pushed north.
    for (uint32_t& p : out->rgdwPOV) p = JOYSTICK_POV_CENTRED;
}

void append_part(char* out, size_t& len, const char* part) {
    // The part is cut at 259 bytes, and len moves on to the new terminator. Two full parts and the
    // ", " between them take 259 + 2 + 259 + 1 = 521 bytes, which fits a name's 522.
    size_t n = std::min(std::strlen(part), NAME_PART_MAX);
    std::memcpy(out + len, part, n);
    len += n;
    out[len] = 0;
}

// Movement from the window's axes to the screen's, as the orientation turns
// the picture.
void orient_vector(int32_t o, int32_t dx, int32_t dy, int32_t* ox, int32_t* oy) {
    // With orientation 1, a push right (1, 0) becomes (0, 1), which is down on the screen. Values
    // outside 1..3 leave the vector as it is.
    switch (o) {
        case 1: *ox = -dy; *oy = dx; break;
        case 2: *ox = -dx; *oy = -dy; break;
        case 3: *ox = dy; *oy = -dx; break;
        default: *ox = dx; *oy = dy; break;
    }
}

DIJOYSTATE read_command_joystick(int32_t n) {
    DIJOYSTATE st;
    // The result can be ignored: the record is reset before any check, so it is defined even for a
    // null input or a bad index.
    input_read_joystick(g_input_source(), &st, n);
    return st;
}

double scaled(int32_t v) {
    float q = static_cast<float>(v) / 32767.0f;
    // The clamp matters at the negative end, where -32768 / 32767 falls just below -1.
    return std::max(-1.0, std::min(1.0, static_cast<double>(q)));
}

double turned_axis(int32_t n, bool rotation, bool want_y) {
    DIJOYSTATE st = read_command_joystick(n);
    // Both axes are needed even for one answer, since a quarter turn swaps them: with orientation
    // 1 the screen's y is the stick's x. Asking for x and y takes two separate readings.
    int32_t x = rotation ? st.lRx : st.lX, y = rotation ? st.lRy : st.lY;
    int32_t ox, oy;
    orient_vector(g_orientation_source(), x, y, &ox, &oy);
    return scaled(want_y ? oy : ox);
}

}  // namespace

int32_t input_enum_joystick_callback(int32_t index, JoystickEnumContext* context) {
    // Checked before opening, so no device is opened that has no place to be kept.
    if (!context || context->count >= JOYSTICK_MAX) return DIENUM_STOP;
    PlatformJoystick* j = platform_joystick_open(index);
    if (!j) return DIENUM_CONTINUE;  // the next device takes the same place
    int32_t n = context->count++;
    context->devices[n] = j;
    char* name = context->names[n];
    size_t len = 0;
    name[0] = 0;
    append_part(name, len, platform_joystick_name(j));
    append_part(name, len, ", ");
    append_part(name, len, platform_joystick_product_name(j));
    return DIENUM_CONTINUE;
}

int32_t input_open_joysticks(InputDevices* input) {
    if (!input) return 0;
    input->joystick_count = 0;
    // Handles are dropped here without being closed, so controllers from an earlier opening must
    // go through input_close_joysticks first.
    input->joysticks.fill(nullptr);
    if (!platform_joystick_init()) return 0;
    JoystickEnumContext context;
    int32_t attached = platform_joystick_count();
    for (int32_t i = 0; i < attached; ++i)
        if (input_enum_joystick_callback(i, &context) == DIENUM_STOP) break;
    for (int32_t n = 0; n < context.count; ++n) {
        input->joysticks[n] = context.devices[n];
        // Copies a whole name row, so the sizes in input_devices.h and joystick.h (10 places, 522
        // bytes) must stay equal.
        std::memcpy(input->joystick_names[n], context.names[n], JOYSTICK_NAME_SIZE);
    }
    input->joystick_count = context.count;
    return input->joystick_count;
}

void input_close_joysticks(InputDevices* input) {
    if (!input) return;
    // Walks every slot, not just the counted ones, so empty slots hand null to the close call. The
    // subsystem is shut down only after the last close.
    for (auto& j : input->joysticks) {
        platform_joystick_close(j);
        j = nullptr;
    }
    for (auto& name : input->joystick_names) name[0] = 0;
    input->joystick_count = 0;
    platform_joystick_quit();
}

int32_t input_read_joystick(InputDevices* input, DIJOYSTATE* out, int32_t n) {
    DIJOYSTATE scratch;
    if (!out) out = &scratch;
    // Comes before the checks so that each early return leaves a centred reading.
    zero_state(out);
    if (n < 0 || n >= JOYSTICK_MAX || !input) return 0;
    PlatformJoystick* j = n < input->joystick_count ? input->joysticks[n] : nullptr;
    if (j) {
        PlatformJoystickState s;
        // A failed read still returns 1, so the result does not tell a caller that the device
        // answered.
        if (!platform_joystick_read(j, &s)) return 1;
        // Device axes fill the fields in this order; axes past the eighth are dropped, and missing
        // ones keep 0.
        int32_t* axes[8] = {&out->lX, &out->lY, &out->lZ, &out->lRx, &out->lRy, &out->lRz,
                            &out->rglSlider[0], &out->rglSlider[1]};
        for (int i = 0; i < s.axis_count && i < 8; ++i) *axes[i] = s.axes[i];
        for (int i = 0; i < 4; ++i) out->rgdwPOV[i] = s.hats[i];
        for (int i = 0; i < 32; ++i) out->rgbButtons[i] = s.buttons[i] ? 0x80 : 0;
        return 1;
    }
    // Joysticks 0 and 1 without a device have the system's own joystick
    // interface as a fallback, which this platform does not have: they read
    // centred, but count as read.
    return n <= 1 ? 1 : 0;
}

void input_get_joystick_name(InputDevices* input, char* out, int32_t n) {
    if (!out) return;
    out[0] = 0;
    if (!input || n < 0 || n >= input->joystick_count || n >= JOYSTICK_MAX) return;
    // Copies the full row whatever the name's length, so out must have room for JOYSTICK_NAME_SIZE
    // bytes.
    std::memcpy(out, input->joystick_names[n], JOYSTICK_NAME_SIZE);
    out[JOYSTICK_NAME_SIZE - 1] = 0;
}

int32_t input_get_joystick_count(InputDevices* input) { return input ? input->joystick_count : 0; }

ForceEffect force_effect_from_request(float duration_ms, float x, float y) {
    // NaN needs its own test: std::min(1.0f, NaN) gives 1, so it would otherwise become full
    // force.
    auto clamp1 = [](float v) { return v != v ? 0.0f : std::max(-1.0f, std::min(1.0f, v)); };
    x = clamp1(x);
    y = clamp1(y);
    ForceEffect e;
    // Half the squared length, not the length: (1, 1) gives 10000, (1, 0) gives 5000 and (0.5, 0)
    // gives 1250.
    e.magnitude = trunc_to_i32((static_cast<double>(x) * x + static_cast<double>(y) * y) * 10000.0 * 0.5);
    e.direction[0] = trunc_to_i32(x * 32767.0);
    e.direction[1] = trunc_to_i32(y * 32767.0);
    // Goes through whole microseconds in 32 bits, so 2.5 ms becomes 2500 and then 2, and no result
    // can exceed 4294967 ms.
    e.duration_ms = trunc_to_u32(static_cast<double>(duration_ms) * 1000.0) / 1000u;
    return e;
}

void input_start_force_feedback(InputDevices* input, int32_t n, uint32_t iterations, float duration_ms, float x,
                                float y) {
    if (!input || n < 0 || n >= input->joystick_count || n >= JOYSTICK_MAX) return;
    PlatformJoystick* j = input->joysticks[n];
    if (!j || !platform_haptic_supported(j)) return;
    ForceEffect e = force_effect_from_request(duration_ms, x, y);
    platform_haptic_play_constant(j, e.direction[0], e.direction[1], e.magnitude, e.duration_ms, iterations);
}

void joystick_pov_direction(uint32_t pov, int32_t* x, int32_t* y) {
    int32_t dx = 0, dy = 0;
    // Only the eight exact directions match; a centred hat or an in-between angle such as 4400
    // gives (0, 0). North is -1 because y grows downwards.
    switch (pov) {
        case 0: dy = -1; break;
        case 4500: dx = 1; dy = -1; break;
        case 9000: dx = 1; break;
        case 13500: dx = 1; dy = 1; break;
        case 18000: dy = 1; break;
        case 22500: dx = -1; dy = 1; break;
        case 27000: dx = -1; break;
        case 31500: dx = -1; dy = -1; break;
        default: break;
    }
    *x = dx;
    *y = dy;
}

void joystick_xy_buttons_cmd(int32_t* x, int32_t* y, int32_t* b1, int32_t* b2) {
    DIJOYSTATE st = read_command_joystick(0);
    // Integer division makes a wide dead zone: 29999 gives 0, 30000 gives 1 and -32768 gives -1.
    // These axes are not turned by the orientation.
    if (x) *x = st.lX / 30000;
    if (y) *y = st.lY / 30000;
    // A pressed button is reported as 128 (0x80), not 1.
    if (b1) *b1 = st.rgbButtons[0];
    if (b2) *b2 = st.rgbButtons[1];
}

void joystick_xy_buttons_double_cmd(double* x, double* y, double* b1, double* b2) {
    int32_t ix, iy, ib1, ib2;
    joystick_xy_buttons_cmd(&ix, &iy, &ib1, &ib2);
    if (x) *x = ix;
    if (y) *y = iy;
    if (b1) *b1 = ib1;
    if (b2) *b2 = ib2;
}

double joystick_x_cmd(int32_t n) { return turned_axis(n, false, false); }
double joystick_y_cmd(int32_t n) { return turned_axis(n, false, true); }
double joystick_rx_cmd(int32_t n) { return turned_axis(n, true, false); }
double joystick_ry_cmd(int32_t n) { return turned_axis(n, true, true); }
// The z axes skip the turn, which only mixes x and y.
double joystick_z_cmd(int32_t n) { return scaled(read_command_joystick(n).lZ); }
double joystick_rz_cmd(int32_t n) { return scaled(read_command_joystick(n).lRz); }

// The hat turns with the picture as a direction (window to screen, the
// inverse of the stick's turn), so a centred hat stays centred in every
// orientation.
namespace {
void pov_turned(int32_t n, int32_t* ox, int32_t* oy) {
    int32_t x, y;
    joystick_pov_direction(read_command_joystick(n).rgdwPOV[0], &x, &y);
    int32_t o = g_orientation_source();
    // Swapping 1 and 3 inverts the turn, while 0 and 2 are their own inverses. With orientation 1,
    // a hat pushed right (1, 0) becomes (0, -1), up.
    orient_vector(o == 1 ? 3 : o == 3 ? 1 : o, x, y, ox, oy);
}
}  // namespace

int32_t joystick_pov_x_cmd(int32_t n) {
    int32_t x, y;
    pov_turned(n, &x, &y);
    return x;
}

int32_t joystick_pov_y_cmd(int32_t n) {
    int32_t x, y;
    pov_turned(n, &x, &y);
    return y;
}

int32_t joystick_button_cmd(int32_t n, uint32_t button) {
    DIJOYSTATE st = read_command_joystick(n);
    // The index is unsigned, so a negative number from a caller becomes huge and also reads as 0.
    return button < 32 ? st.rgbButtons[button] : 0;
}

RtString joystick_name_cmd(int32_t n) {
    char name[JOYSTICK_NAME_SIZE];
    // Writes at least a terminator, so a bad index gives an empty name.
    input_get_joystick_name(g_input_source(), name, n);
    return RtString(name);
}

int32_t joystick_count_cmd() { return input_get_joystick_count(g_input_source()); }

void joystick_force_feedback_cmd(int32_t n, double duration, double x, double y) {
    auto narrow = [](double v) {
        if (v != v) return 0.0f;
        // Limits the value before narrowing, because converting a double beyond float's range
        // (about 3.4e38) is undefined.
        return static_cast<float>(std::max(-3.0e38, std::min(3.0e38, v)));
    };
    input_start_force_feedback(g_input_source(), n, 1, narrow(duration), narrow(x), narrow(y));
}

void joystick_set_command_source(InputDevices* (*input)(), int32_t (*orientation)()) {
    g_input_source = input ? input : runtime_input;
    g_orientation_source = orientation ? orientation : runtime_orientation;
}

// Joysticks and force feedback: up to ten game controllers read on demand into
// one DIJOYSTATE record each, and the commands that turn that record into
// scaled axes, buttons and hat directions. Devices come from platform/joystick
// and platform/haptic; the input object only holds their handles.
#pragma once

#include <cstdint>

struct InputDevices;
struct RtString;

constexpr int JOYSTICK_MAX = 10;
constexpr int JOYSTICK_NAME_SIZE = 522;
constexpr uint32_t JOYSTICK_POV_CENTRED = 0xFFFFFFFFu;

// One reading of a controller: axes -32768..32768, hats in hundredths of a
// degree clockwise from north (centred: all ones), buttons 0x80 = pressed.
struct DIJOYSTATE {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80, "one reading is 80 bytes");

struct PlatformJoystick;

// What the enumeration of attached controllers fills, one callback per
// device: the devices opened so far and their names.
struct JoystickEnumContext {
    int32_t count = 0;
    PlatformJoystick* devices[JOYSTICK_MAX] = {};
    char names[JOYSTICK_MAX][JOYSTICK_NAME_SIZE] = {};
};
constexpr int32_t DIENUM_STOP = 0;
constexpr int32_t DIENUM_CONTINUE = 1;
// Opens attached device `index` into the next free place of the context:
// DIENUM_STOP once ten are open; a device that cannot be opened is skipped
// without taking a place.
int32_t input_enum_joystick_callback(int32_t index, JoystickEnumContext* context);

// Opens every attached controller (at most ten) into the input object's
// `joysticks`, `joystick_names` and `joystick_count`; `input_init` calls it
// last. Returns the count.
int32_t input_open_joysticks(InputDevices* input);
// Stops and frees force effects, then closes the controllers; `input_release`
// calls it.
void input_close_joysticks(InputDevices* input);

// The input object's operations; a null object has no joysticks.
int32_t input_read_joystick(InputDevices* input, DIJOYSTATE* out, int32_t n);
void input_get_joystick_name(InputDevices* input, char* out, int32_t n);
int32_t input_get_joystick_count(InputDevices* input);
void input_start_force_feedback(InputDevices* input, int32_t n, uint32_t iterations, float duration_ms,
                                float x, float y);

// A constant force as the device gets it, worked out from a request.
struct ForceEffect {
    int32_t magnitude;      // 0..10000
    int32_t direction[2];   // x, y in -32767..32767
    uint32_t duration_ms;
};
ForceEffect force_effect_from_request(float duration_ms, float x, float y);

// Hat direction of a POV value: -1, 0 or 1 in x (right) and y (down), before
// any screen orientation.
void joystick_pov_direction(uint32_t pov, int32_t* x, int32_t* y);

// Commands of programs (they read the runtime's input object).
void joystick_xy_buttons_cmd(int32_t* x, int32_t* y, int32_t* b1, int32_t* b2);
void joystick_xy_buttons_double_cmd(double* x, double* y, double* b1, double* b2);
double joystick_x_cmd(int32_t n);
double joystick_y_cmd(int32_t n);
double joystick_rx_cmd(int32_t n);
double joystick_ry_cmd(int32_t n);
double joystick_z_cmd(int32_t n);
double joystick_rz_cmd(int32_t n);
int32_t joystick_pov_x_cmd(int32_t n);
int32_t joystick_pov_y_cmd(int32_t n);
int32_t joystick_button_cmd(int32_t n, uint32_t button);
RtString joystick_name_cmd(int32_t n);
int32_t joystick_count_cmd();
void joystick_force_feedback_cmd(int32_t n, double duration, double x, double y);

// Seams for the commands: which input object they read and the screen
// orientation (0..3) their directions turn by. Defaults: the runtime's.
void joystick_set_command_source(InputDevices* (*input)(), int32_t (*orientation)());

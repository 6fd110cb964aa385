// Joysticks (placeholder until the controller layer lands: no joysticks).
#include "input/joystick.h"

#include <cstring>

int32_t input_open_joysticks(InputDevices*) { return 0; }
void input_close_joysticks(InputDevices*) {}
int32_t input_read_joystick(InputDevices*, DIJOYSTATE* out, int32_t) {
    if (out) std::memset(out, 0, sizeof *out);
    return 0;
}
void input_get_joystick_name(InputDevices*, char* out, int32_t) { if (out) out[0] = 0; }
int32_t input_get_joystick_count(InputDevices*) { return 0; }
void input_start_force_feedback(InputDevices*, int32_t, uint32_t, float, float, float) {}

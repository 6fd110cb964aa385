// Force feedback on a joystick that has it, over SDL's haptic devices: one
// constant force at a time per joystick; the previous effect is freed before
// the next starts, and on close.
#pragma once

#include <cstdint>

struct PlatformJoystick;

// Whether the joystick can play a constant force (opens its haptic device
// on first need).
bool platform_haptic_supported(PlatformJoystick* joystick);
// Stops what plays and frees the last effect, then starts a constant force:
// direction (x, y) in -32767..32767, magnitude 0..10000, length in ms,
// iterations (0xFFFFFFFF: until stopped). False when nothing could start.
bool platform_haptic_play_constant(PlatformJoystick* joystick, int32_t dir_x, int32_t dir_y, int32_t magnitude,
                                   uint32_t length_ms, uint32_t iterations);
// Frees the effect and closes the haptic device (platform_joystick_close
// calls it).
void platform_haptic_release(PlatformJoystick* joystick);

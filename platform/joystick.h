// Game controllers and plain joysticks over SDL: opening by index, their
// names, and one reading of axes, hats and buttons. Controllers with a known
// layout are read by that layout, so the same stick is the same axis on
// every pad. Virtual joysticks stand in for real ones in tests.
#pragma once

#include <cstdint>

struct PlatformJoystick;

struct PlatformJoystickState {
    int32_t axes[8];        // X, Y, Z, Rx, Ry, Rz, two sliders; -32768..32767
    int32_t axis_count;
    uint32_t hats[4];       // hundredths of a degree from north; 0xFFFFFFFF centred
    uint8_t buttons[32];    // 1 pressed
};

// Starts (and, by reference count, stops) the joystick system; false when
// there is none.
bool platform_joystick_init();
void platform_joystick_quit();
int32_t platform_joystick_count();
// Null when the device cannot be opened.
PlatformJoystick* platform_joystick_open(int32_t index);
// Also frees a force effect still held and the haptic device.
void platform_joystick_close(PlatformJoystick* joystick);
// The device's own name, and the product name (the controller name when the
// layout is known, else the device name again).
const char* platform_joystick_name(PlatformJoystick* joystick);
const char* platform_joystick_product_name(PlatformJoystick* joystick);
bool platform_joystick_read(PlatformJoystick* joystick, PlatformJoystickState* out);

// Virtual joysticks for tests: attaches one (its device index, -1 on
// failure) and sets its inputs on the opened joystick.
int32_t platform_joystick_attach_virtual(int32_t axes, int32_t buttons, int32_t hats);
// A virtual pad of the common layout: raw axes left X/Y, right X/Y, left and
// right trigger; raw buttons A, B, X, Y, back, guide, start, left stick,
// right stick, left and right shoulder, d-pad up, down, left, right.
int32_t platform_joystick_attach_virtual_controller(const char* name);
bool platform_joystick_detach_virtual(int32_t index);
bool platform_joystick_set_virtual_axis(PlatformJoystick* joystick, int32_t axis, int16_t value);
bool platform_joystick_set_virtual_button(PlatformJoystick* joystick, int32_t button, bool down);
// Hat value as a hundredths-of-a-degree direction (0xFFFFFFFF centred).
bool platform_joystick_set_virtual_hat(PlatformJoystick* joystick, int32_t hat, uint32_t pov);

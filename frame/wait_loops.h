// Waits that keep the window alive while nothing is drawn: a short wait for
// any input (also the pause loop), a wait for a typed character and a wait
// for a mouse click. All pump the window messages and keep music looping.
#pragma once

// Returns at the first key, mouse change or joystick input, or after 15
// passes of 5 ms; while paused, pumps every 500 ms until resumed.
void events_pump_wait();
// Drops what was typed before, then waits until a character is typed.
void keyboard_wait_key();
// Waits for a whole click: a held button must be released, pressed and
// released again.
void mouse_wait_click();

inline constexpr int WAIT_PASSES = 15;
inline constexpr double WAIT_PASS_SLEEP_MS = 5.0;
inline constexpr double PAUSE_PASS_SLEEP_MS = 500.0;
inline constexpr double STICK_DEAD_ZONE = 0.1;

// The end of every frame: the runtime's regular work with the window system
// between two frames of the program, then the reset of the 2D state.
#pragma once

#include "input/key_codes.h"

// `frame_end`, then `draw_state_reset_2d`.
void show_screen();
// Raises the window on request, waits while paused, polls the keyboard and
// mouse, ends the program on ESC or Alt+F4, closes a 3D pass, keeps looping
// music going, pumps the window messages and presents the frame.
void frame_end();
// One pass of the window message pump with the program's message callback:
// the pump step of the frame end, the wait loops and the blocking commands.
void runtime_pump_messages();
// The debugger stop command: a "BP<hex>" line to an attached debugger, the
// runtime resumed and the window raised at the next frame end.
void debugger_break(int n);

struct InputDevices;
// True when the program lets Escape end it and an Escape key is down.
bool escape_ends_program_now(const InputDevices* input);

// Key codes the end of a frame reads: KEY_ESCAPE, KEY_LEFT_ALT and KEY_F4 of the key names,
// and this one.
inline constexpr int KEY_ESCAPE_ALT = 0x81;  // no such key; kept for programs that set it

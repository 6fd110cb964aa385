// The keyboard and window focus as the input object sees them: a live table
// of keys by set-1 scan code, kept from the platform's key events by an event
// watch, so keys pushed by tests and keys read by loops that never pump both
// reach it. Events stay queued for the message pump.
#pragma once

#include <cstdint>

#include "platform/window.h"

// Starts the input system (events and the watch): false when it cannot run.
// Counted: each successful start wants one stop.
bool platform_input_start();
void platform_input_stop();
// Test seam: the next start fails, as on a machine without input.
void platform_input_fail_next_start_for_test();

// Pumps pending events into the watch, then copies the key table: byte s has
// bit 7 set while the key of scan code s is down.
void platform_keyboard_read(std::uint8_t out[256]);
// Down now, or pressed since the previous call for that key (a latch that
// this call clears): the asynchronous key query of the key-map path.
bool platform_key_async(int scan_code);
// The window that has keyboard focus (0 for none).
WindowHandle platform_focused_window();

// Set-1 scan code of a platform scancode and back (0 for none).
int platform_scan_code_from_scancode(int scancode);
int platform_scancode_from_scan_code(int scan_code);
// The character the keyboard layout gives for a key (unshifted, upper case
// when Shift or Caps Lock is on, Ctrl+letter as a control code); 0 for none.
int platform_key_char(int scan_code);

// Test hooks: synthetic events through the real event queue (focus changes:
// platform_event_push_focus).
void platform_push_key_event(int scan_code, bool down, bool alt = false);

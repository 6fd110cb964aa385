// The line input: the user types a line over the current picture, with a
// blinking "_" cursor, until Enter; each frame goes through the end of frame.
#pragma once

#include "core/rt_string.h"

// Edits `text` in place at (x, y) in the current font. Backspace cuts the
// last byte (nothing on an empty line); Enter ends. Does nothing without a
// graphics or input object.
void text_input(RtString& text, int x, int y, int proportional);
void text_input_int(int& out, int x, int y, int proportional);
void text_input_double(double& out, int x, int y, int proportional);

// The background slot that holds the picture under the line while it is
// edited; free again afterwards.
inline constexpr int LINE_INPUT_BACKGROUND_SLOT = 3;
// Idle frames (no character typed) between two cursor toggles, less one.
inline constexpr int LINE_INPUT_BLINK_FRAMES = 20;

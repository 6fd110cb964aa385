// Names of the keys the key queries take (`key_down_cmd`, `input_key_is_down`; input/input_devices.h
// includes this file). A key code is the keyboard's set-1 scan code, the code DirectInput names its
// keys by, with extended keys (the arrows, the right-hand Ctrl and Alt) at their code + 128. It names
// a key by its place, not by what the layout prints on it: KEY_Y is the key right of T, which a German
// keyboard labels Z. A code not named here still works; any 0..255 may be asked.
#pragma once

inline constexpr int KEY_ESCAPE = 1;
inline constexpr int KEY_BACKSPACE = 14;
inline constexpr int KEY_TAB = 15;
inline constexpr int KEY_RETURN = 28;
inline constexpr int KEY_SPACE = 57;

// The arrow keys.
inline constexpr int KEY_UP = 200;
inline constexpr int KEY_LEFT = 203;
inline constexpr int KEY_RIGHT = 205;
inline constexpr int KEY_DOWN = 208;

// Modifiers, each side its own key.
inline constexpr int KEY_LEFT_SHIFT = 42;
inline constexpr int KEY_RIGHT_SHIFT = 54;
inline constexpr int KEY_LEFT_CTRL = 29;
inline constexpr int KEY_RIGHT_CTRL = 157;
inline constexpr int KEY_LEFT_ALT = 56;
inline constexpr int KEY_RIGHT_ALT = 184;

// The digits of the top row (not the keypad's).
inline constexpr int KEY_1 = 2;
inline constexpr int KEY_2 = 3;
inline constexpr int KEY_3 = 4;
inline constexpr int KEY_4 = 5;
inline constexpr int KEY_5 = 6;
inline constexpr int KEY_6 = 7;
inline constexpr int KEY_7 = 8;
inline constexpr int KEY_8 = 9;
inline constexpr int KEY_9 = 10;
inline constexpr int KEY_0 = 11;

// The letters, row by row as they lie on the keyboard.
inline constexpr int KEY_Q = 16;
inline constexpr int KEY_W = 17;
inline constexpr int KEY_E = 18;
inline constexpr int KEY_R = 19;
inline constexpr int KEY_T = 20;
inline constexpr int KEY_Y = 21;
inline constexpr int KEY_U = 22;
inline constexpr int KEY_I = 23;
inline constexpr int KEY_O = 24;
inline constexpr int KEY_P = 25;
inline constexpr int KEY_A = 30;
inline constexpr int KEY_S = 31;
inline constexpr int KEY_D = 32;
inline constexpr int KEY_F = 33;
inline constexpr int KEY_G = 34;
inline constexpr int KEY_H = 35;
inline constexpr int KEY_J = 36;
inline constexpr int KEY_K = 37;
inline constexpr int KEY_L = 38;
inline constexpr int KEY_Z = 44;
inline constexpr int KEY_X = 45;
inline constexpr int KEY_C = 46;
inline constexpr int KEY_V = 47;
inline constexpr int KEY_B = 48;
inline constexpr int KEY_N = 49;
inline constexpr int KEY_M = 50;

// The function keys: F1 to F10 in a run, F11 and F12 added later elsewhere.
inline constexpr int KEY_F1 = 59;
inline constexpr int KEY_F2 = 60;
inline constexpr int KEY_F3 = 61;
inline constexpr int KEY_F4 = 62;
inline constexpr int KEY_F5 = 63;
inline constexpr int KEY_F6 = 64;
inline constexpr int KEY_F7 = 65;
inline constexpr int KEY_F8 = 66;
inline constexpr int KEY_F9 = 67;
inline constexpr int KEY_F10 = 68;
inline constexpr int KEY_F11 = 87;
inline constexpr int KEY_F12 = 88;

// The one input object: keyboard table by scan code, the mouse records, the
// typed-character queue and the joystick slots, with the operations the
// frame, the wait loops and the commands poll on demand. Key codes are the
// keyboard's set-1 scan codes (extended keys + 128), named in
// input/key_codes.h: KEY_ESCAPE, KEY_RETURN, KEY_SPACE, KEY_UP, KEY_A, KEY_F1.
#pragma once

#include <array>
#include <cstdint>

#include "input/key_codes.h"
#include "platform/window.h"

struct RtString;
struct PlatformJoystick;  // an open game controller (platform/joystick.h)

inline constexpr int INPUT_MAX_JOYSTICKS = 10;
inline constexpr int INPUT_JOYSTICK_NAME_SIZE = 522;
inline constexpr int TYPED_CHAR_LIMIT = 16;
inline constexpr std::uint16_t SCAN_MAP_NO_KEY = 255;

// Results of `input_init`.
inline constexpr std::int32_t INPUT_INIT_OK = 1;
inline constexpr std::int32_t INPUT_INIT_NO_INPUT = static_cast<std::int32_t>(0x8000000Au);
inline constexpr std::int32_t INPUT_INIT_NO_MOUSE = static_cast<std::int32_t>(0x8000000Cu);

// Cooperative levels of the relative (exclusive) and absolute mouse.
inline constexpr std::uint32_t MOUSE_COOP_EXCLUSIVE = 5;
inline constexpr std::uint32_t MOUSE_COOP_SHARED = 6;

// Typed characters, oldest first. At most 16 wait: a small ring keeps the
// order without moving bytes or allocating.
struct TypedCharQueue {
    std::array<std::uint8_t, TYPED_CHAR_LIMIT> bytes{};
    int head = 0;
    int count = 0;
};

// One mouse: position, the position at the last committed update (origin of
// the reported movement) and the wheel steps since then.
struct MouseRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t last_x = 100;
    std::int32_t last_y = 100;
    std::int32_t wheel = 0;
};

struct InputDevices {
    TypedCharQueue typed_chars;
    std::array<MouseRecord, 4> mice{};
    std::int32_t mouse_count = 1;     // always one mouse
    std::int32_t current_mouse = 0;   // always 0
    bool input_open = false;          // the platform input system is up
    bool keyboard = false;            // a device keyboard (else the key-map path)
    bool mouse = false;               // a device mouse (relative, exclusive)
    std::array<PlatformJoystick*, INPUT_MAX_JOYSTICKS> joysticks{};
    char joystick_names[INPUT_MAX_JOYSTICKS][INPUT_JOYSTICK_NAME_SIZE]{};
    std::uint8_t key_state[256]{};    // bit 7 set = key down
    WindowHandle window = 0;          // polled only while this window has focus
    std::uint8_t absolute_mouse = 0;  // 1 cursor shown and absolute, 0 relative
    std::uint32_t mouse_coop_flags = 0;
    std::int32_t joystick_count = 0;
    std::uint16_t scan_code_map[256]{};  // scan code -> virtual key, 255 none
};

// ---- Object and start-up -------------------------------------------------
// Opens the keyboard, the mouse (a relative device mouse when asked) and the
// controllers; INPUT_INIT_OK, INPUT_INIT_NO_INPUT or INPUT_INIT_NO_MOUSE.
std::int32_t input_init(InputDevices* input, WindowHandle window, bool use_device_mouse);
// Releases the devices and leaves the system cursor visible where the game's
// mouse was. A call rather than a destructor, so shutdown decides when the
// devices go.
void input_release(InputDevices* input);
// Shows (absolute) or hides (relative) the cursor; also start-up's mouse mode.
void mouse_show_cursor_cmd(double show);
// Puts the mouse in absolute (shown cursor, position read) or relative (hidden, movement read)
// mode, dropping movement gathered in the other mode; null is fine.
void input_apply_mouse_mode(InputDevices* input, bool absolute);

// ---- Keyboard ------------------------------------------------------------
// Key queries since the key table was last read (key_down_cmd re-reads it past 128).
extern std::int32_t key_poll_counter;
// Reads the key table anew while the input's window has focus (else keeps the last one); null is
// fine.
void input_poll_keyboard(InputDevices* input);
// The between-frames read of every device: the key table anew (the counted
// query starts over), then each mouse committed. Null is fine.
void input_poll_devices(InputDevices* input);
// Fills scan_code_map: each scan code to itself (identity, device keyboard) or to its virtual key
// by the layout table (the key-map path, which also clears `keyboard`).
void input_build_scan_code_map(InputDevices* input, bool identity);
// Down state of one key of the input object, without counting a query.
bool input_key_is_down(const InputDevices* input, int scan_code);
// The program's key query: counts, re-polls on every 129th call.
std::uint32_t key_down_cmd(std::uint8_t scan_code);
// The character a key types, bytes above 127 as negative numbers: Return 10, Backspace 8, 0 for
// modifiers, locks and keys that type none.
std::int32_t input_scan_code_to_char(int scan_code);

// ---- Typed characters ----------------------------------------------------
// The window procedure pushes each typed character: 0 ignored, 13 becomes
// 10, other controls but 8, 9, 10 dropped, at most 16 kept.
void input_push_typed_char(InputDevices* input, int ch);
void input_push_typed_char(TypedCharQueue& queue, int ch);
// Pushes each code point of UTF-8 text that fits one byte (Latin-1, and the
// cp1252 letters of 0x80-0x9F); others are dropped.
void input_push_typed_utf8(InputDevices* input, const char* utf8);
// Takes the oldest typed character (13 given as 10, bytes above 127 as negative numbers); 0 when none.
std::int32_t input_pop_typed_char(TypedCharQueue& queue);
// Drops the oldest typed character: 1 when there was one that was not 0, else 0.
std::uint32_t input_consume_typed_char(TypedCharQueue& queue);
// The program's command: the oldest typed character as a one-byte string, "" when none.
RtString typed_char_cmd();

// ---- Mouse ---------------------------------------------------------------
// Reads the pointer into *x, *y (relative mode: adds the movement to them), kept inside the
// window, and *wheel (-1, 0, 1; a device mouse only); returns the button bits (1 left, 2 right,
// 4 middle).
std::int32_t input_read_mouse_raw(InputDevices* input, std::int32_t* x, std::int32_t* y,
                                  std::int32_t* wheel);
// out: left, right, middle (1 down), movement x, movement y, wheel sum.
void input_update_mouse(InputDevices* input, std::int16_t out[6], bool commit);
// 1 when the left, right or middle button of any mouse is down, else 0.
std::int32_t input_any_mouse_button_down(InputDevices* input);
// One system mouse is seen, so the count is 1 and every selection picks mouse 0.
std::int32_t input_get_mouse_count();
void input_select_mouse(InputDevices* input, std::int32_t n);
// The same as the program's commands.
std::int32_t mouse_count_cmd();
void mouse_select_cmd(std::int32_t n);
// One reading of the mouse: 0, 1 movement x, y since the last reading (in the screen's
// orientation), 2 wheel, 3..5 left, right, middle button (1 down); 0 for other indices.
std::int32_t mouse_axis_cmd(std::int32_t index);
// The pointer's position, kept inside the screen, and the left (b1) and right (b2) buttons (1 down);
// null pointers are skipped. The _double form gives the same as doubles.
void mouse_state_cmd(std::int32_t* x, std::int32_t* y, std::int32_t* b1, std::int32_t* b2);
void mouse_state_double_cmd(double* x, double* y, double* b1, double* b2);
// Moves the runtime's idea of the pointer to (x, y) in screen pixels; the system pointer stays.
void mouse_set_position_cmd(std::int32_t x, std::int32_t y);

// Joysticks (`input_get_joystick_count`, `input_read_joystick` and the
// joystick commands) are declared in input/joystick.h.

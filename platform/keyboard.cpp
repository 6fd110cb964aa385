// Keyboard state and focus over SDL: an event watch keeps a table of keys by
// set-1 scan code and the focused window; reads pump first so that loops which
// only read still see keys change. The scan-code table pairs physical keys.
#include "platform/keyboard.h"

#include <SDL.h>

#include <array>
#include <cstring>

namespace {

// Set-1 scan code (extended keys + 128) -> SDL scancode, by physical key.
constexpr std::array<std::uint16_t, 256> make_scan_to_sdl() {
    // Zero-filled first, so a scan code with no pair below maps to 0, which both lookups treat as
    // "no key".
    std::array<std::uint16_t, 256> t{};
    struct Pair { int scan; int sdl; };
    constexpr Pair pairs[] = {
        {1, SDL_SCANCODE_ESCAPE}, {2, SDL_SCANCODE_1}, {3, SDL_SCANCODE_2}, {4, SDL_SCANCODE_3},
        {5, SDL_SCANCODE_4}, {6, SDL_SCANCODE_5}, {7, SDL_SCANCODE_6}, {8, SDL_SCANCODE_7},
        {9, SDL_SCANCODE_8}, {10, SDL_SCANCODE_9}, {11, SDL_SCANCODE_0}, {12, SDL_SCANCODE_MINUS},
        {13, SDL_SCANCODE_EQUALS}, {14, SDL_SCANCODE_BACKSPACE}, {15, SDL_SCANCODE_TAB},
        {16, SDL_SCANCODE_Q}, {17, SDL_SCANCODE_W}, {18, SDL_SCANCODE_E}, {19, SDL_SCANCODE_R},
        {20, SDL_SCANCODE_T}, {21, SDL_SCANCODE_Y}, {22, SDL_SCANCODE_U}, {23, SDL_SCANCODE_I},
        {24, SDL_SCANCODE_O}, {25, SDL_SCANCODE_P}, {26, SDL_SCANCODE_LEFTBRACKET},
        {27, SDL_SCANCODE_RIGHTBRACKET}, {28, SDL_SCANCODE_RETURN}, {29, SDL_SCANCODE_LCTRL},
        {30, SDL_SCANCODE_A}, {31, SDL_SCANCODE_S}, {32, SDL_SCANCODE_D}, {33, SDL_SCANCODE_F},
        {34, SDL_SCANCODE_G}, {35, SDL_SCANCODE_H}, {36, SDL_SCANCODE_J}, {37, SDL_SCANCODE_K},
        {38, SDL_SCANCODE_L}, {39, SDL_SCANCODE_SEMICOLON}, {40, SDL_SCANCODE_APOSTROPHE},
        {41, SDL_SCANCODE_GRAVE}, {42, SDL_SCANCODE_LSHIFT}, {43, SDL_SCANCODE_BACKSLASH},
        {44, SDL_SCANCODE_Z}, {45, SDL_SCANCODE_X}, {46, SDL_SCANCODE_C}, {47, SDL_SCANCODE_V},
        {48, SDL_SCANCODE_B}, {49, SDL_SCANCODE_N}, {50, SDL_SCANCODE_M}, {51, SDL_SCANCODE_COMMA},
        {52, SDL_SCANCODE_PERIOD}, {53, SDL_SCANCODE_SLASH}, {54, SDL_SCANCODE_RSHIFT},
        {55, SDL_SCANCODE_KP_MULTIPLY}, {56, SDL_SCANCODE_LALT}, {57, SDL_SCANCODE_SPACE},
        {58, SDL_SCANCODE_CAPSLOCK}, {59, SDL_SCANCODE_F1}, {60, SDL_SCANCODE_F2},
        {61, SDL_SCANCODE_F3}, {62, SDL_SCANCODE_F4}, {63, SDL_SCANCODE_F5}, {64, SDL_SCANCODE_F6},
        {65, SDL_SCANCODE_F7}, {66, SDL_SCANCODE_F8}, {67, SDL_SCANCODE_F9}, {68, SDL_SCANCODE_F10},
        {69, SDL_SCANCODE_NUMLOCKCLEAR}, {70, SDL_SCANCODE_SCROLLLOCK}, {71, SDL_SCANCODE_KP_7},
        {72, SDL_SCANCODE_KP_8}, {73, SDL_SCANCODE_KP_9}, {74, SDL_SCANCODE_KP_MINUS},
        {75, SDL_SCANCODE_KP_4}, {76, SDL_SCANCODE_KP_5}, {77, SDL_SCANCODE_KP_6},
        {78, SDL_SCANCODE_KP_PLUS}, {79, SDL_SCANCODE_KP_1}, {80, SDL_SCANCODE_KP_2},
        {81, SDL_SCANCODE_KP_3}, {82, SDL_SCANCODE_KP_0}, {83, SDL_SCANCODE_KP_PERIOD},
        {86, SDL_SCANCODE_NONUSBACKSLASH}, {87, SDL_SCANCODE_F11}, {88, SDL_SCANCODE_F12},
        {100, SDL_SCANCODE_F13}, {101, SDL_SCANCODE_F14}, {102, SDL_SCANCODE_F15},
        {112, SDL_SCANCODE_INTERNATIONAL2}, {115, SDL_SCANCODE_INTERNATIONAL1},
        {121, SDL_SCANCODE_INTERNATIONAL4}, {123, SDL_SCANCODE_INTERNATIONAL5},
        {125, SDL_SCANCODE_INTERNATIONAL3}, {141, SDL_SCANCODE_KP_EQUALS},
        {144, SDL_SCANCODE_AUDIOPREV}, {153, SDL_SCANCODE_AUDIONEXT},
        {156, SDL_SCANCODE_KP_ENTER}, {157, SDL_SCANCODE_RCTRL}, {160, SDL_SCANCODE_MUTE},
        {161, SDL_SCANCODE_CALCULATOR}, {162, SDL_SCANCODE_AUDIOPLAY}, {164, SDL_SCANCODE_AUDIOSTOP},
        {174, SDL_SCANCODE_VOLUMEDOWN}, {176, SDL_SCANCODE_VOLUMEUP}, {178, SDL_SCANCODE_AC_HOME},
        {179, SDL_SCANCODE_KP_COMMA}, {181, SDL_SCANCODE_KP_DIVIDE}, {183, SDL_SCANCODE_PRINTSCREEN},
        {184, SDL_SCANCODE_RALT}, {197, SDL_SCANCODE_PAUSE}, {199, SDL_SCANCODE_HOME},
        {200, SDL_SCANCODE_UP}, {201, SDL_SCANCODE_PAGEUP}, {203, SDL_SCANCODE_LEFT},
        {205, SDL_SCANCODE_RIGHT}, {207, SDL_SCANCODE_END}, {208, SDL_SCANCODE_DOWN},
        {209, SDL_SCANCODE_PAGEDOWN}, {210, SDL_SCANCODE_INSERT}, {211, SDL_SCANCODE_DELETE},
        {219, SDL_SCANCODE_LGUI}, {220, SDL_SCANCODE_RGUI}, {221, SDL_SCANCODE_APPLICATION},
        {222, SDL_SCANCODE_POWER}, {223, SDL_SCANCODE_SLEEP}, {229, SDL_SCANCODE_AC_SEARCH},
        {230, SDL_SCANCODE_AC_BOOKMARKS}, {231, SDL_SCANCODE_AC_REFRESH}, {232, SDL_SCANCODE_AC_STOP},
        {233, SDL_SCANCODE_AC_FORWARD}, {234, SDL_SCANCODE_AC_BACK}, {235, SDL_SCANCODE_COMPUTER},
        {236, SDL_SCANCODE_MAIL}, {237, SDL_SCANCODE_MEDIASELECT},
    };
    // Indexes by scan code, so pair {30, SDL_SCANCODE_A} ends up as t[30] = SDL_SCANCODE_A. Each
    // scan code in the list must stay below 256 to fit the table.
    for (const Pair& p : pairs) t[p.scan] = static_cast<std::uint16_t>(p.sdl);
    return t;
}
constexpr std::array<std::uint16_t, 256> kScanToSdl = make_scan_to_sdl();

// Inverts kScanToSdl so the two directions cannot drift apart: an edit to the pair list changes
// both. Scan code 0 is skipped because it means no key. If two scan codes were ever paired with
// the same SDL scancode, the higher one would win here.
constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> make_sdl_to_scan() {
    std::array<std::uint8_t, SDL_NUM_SCANCODES> t{};
    for (int s = 1; s < 256; ++s)
        if (kScanToSdl[s] != 0) t[kScanToSdl[s]] = static_cast<std::uint8_t>(s);
    // Keys that share a position with a listed one.
    t[SDL_SCANCODE_NONUSHASH] = 43;
    // These aliases go one way. Print Screen and SysRq both give 183, but 183 turns back into
    // SDL_SCANCODE_PRINTSCREEN, since only the pair list feeds the other table.
    t[SDL_SCANCODE_SYSREQ] = 183;
    t[SDL_SCANCODE_RETURN2] = 28;
    return t;
}
constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> kSdlToScan = make_sdl_to_scan();

struct KeyboardLive {
    // Indexed by scan code; an entry is 0x80 while the key is down and 0 otherwise. Entry 0 stays
    // unused.
    std::uint8_t keys[256] = {};
    // Remembers a press even after the key is released, until platform_key_async asks for that key
    // or a first start clears everything.
    bool pressed_latch[256] = {};
    Uint32 focused = 0;
    // Starts not yet matched by a stop; the watch is installed only while this is above zero.
    int starts = 0;
    bool fail_next = false;
};
KeyboardLive g_kb;

// SDL calls this as an event is added to the queue, not when someone takes it out, so the table is
// current right after a pump. SDL ignores the result of a watch, so returning 0 does not drop the
// event.
int SDLCALL keyboard_watch(void*, SDL_Event* e) {
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int s = platform_scan_code_from_scancode(e->key.keysym.scancode);
        // Keys without a set-1 code are dropped here; otherwise they would all share entry 0.
        if (s == 0) break;
        bool down = e->type == SDL_KEYDOWN;
        g_kb.keys[s] = down ? 0x80 : 0;
        // Only a key-down sets the latch, and a key-up leaves it alone, so a tap that begins and
        // ends between two queries is still reported once. Auto-repeat arrives as further
        // key-downs and sets it again.
        if (down) g_kb.pressed_latch[s] = true;
        break;
    }
    case SDL_WINDOWEVENT:
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            g_kb.focused = e->window.windowID;
        } else if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Clears only if the window losing focus is still the recorded one. If window 2
            // reports its gain before window 1 reports its loss, the late loss must not wipe out
            // 2.
            if (g_kb.focused == e->window.windowID) g_kb.focused = 0;
        }
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

bool platform_input_start() {
    // The forced failure is used up by one call and returns before SDL or the count is touched, so
    // it needs no matching stop.
    if (g_kb.fail_next) {
        g_kb.fail_next = false;
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
    // Only the first start resets the state and adds the watch; a nested start must not lose keys
    // already held or latched. SDL_InitSubSystem above runs on each start because SDL counts those
    // calls itself.
    if (g_kb.starts++ == 0) {
        std::memset(g_kb.keys, 0, sizeof g_kb.keys);
        std::memset(g_kb.pressed_latch, 0, sizeof g_kb.pressed_latch);
        // A window focused before the watch existed will send no new focus event, so the starting
        // value has to be asked for.
        SDL_Window* w = SDL_GetKeyboardFocus();
        g_kb.focused = w ? SDL_GetWindowID(w) : 0;
        SDL_AddEventWatch(keyboard_watch, nullptr);
    }
    return true;
}

void platform_input_stop() {
    // A surplus stop returns before SDL_QuitSubSystem, which would otherwise release a reference
    // some other user of the event system holds.
    if (g_kb.starts <= 0) return;
    if (--g_kb.starts == 0) SDL_DelEventWatch(keyboard_watch, nullptr);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void platform_input_fail_next_start_for_test() { g_kb.fail_next = true; }

void platform_keyboard_read(std::uint8_t out[256]) {
    SDL_PumpEvents();
    std::memcpy(out, g_kb.keys, 256);
}

bool platform_key_async(int scan_code) {
    if (scan_code <= 0 || scan_code > 255) return false;
    SDL_PumpEvents();
    // Either a held key or a latched press counts. After a quick tap the first call returns true
    // and the next false; for a held key each call returns true.
    bool hit = (g_kb.keys[scan_code] & 0x80) != 0 || g_kb.pressed_latch[scan_code];
    g_kb.pressed_latch[scan_code] = false;
    return hit;
}

WindowHandle platform_focused_window() {
    SDL_PumpEvents();
    return g_kb.focused;
}

int platform_scan_code_from_scancode(int scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return kSdlToScan[scancode];
}

int platform_scancode_from_scan_code(int scan_code) {
    if (scan_code <= 0 || scan_code > 255) return 0;
    return kScanToSdl[scan_code];
}

// Goes from scan code to SDL scancode to the layout's keycode, then applies the current modifiers
// to the letters a to z only. With Shift held, the key for '1' still gives '1'.
int platform_key_char(int scan_code) {
    int sc = platform_scancode_from_scan_code(scan_code);
    if (sc == 0) return 0;
    SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
    // SDL gives keys without a character, such as F1 or the arrows, keycodes with a high bit set,
    // far above 255, so they end here as 0.
    if (key <= 0 || key > 255) return 0;
    SDL_Keymod mod = SDL_GetModState();
    if (key >= 'a' && key <= 'z') {
        // Keeps the low five bits: 'c' is 99, and 99 & 31 is 3. Ctrl is tested before case, so
        // Shift and Caps Lock make no difference to it.
        if (mod & KMOD_CTRL) return key & 31;
        // Shift and Caps Lock cancel each other: either one alone gives upper case, both together
        // give lower case.
        bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
        if (upper) key -= 'a' - 'A';
    }
    return static_cast<int>(key);
}

// SDL_PushEvent runs the event watches itself, so the key table changes during this call as well
// as the event being queued. Scan code 30 becomes SDL_SCANCODE_A here and the watch turns it back
// into 30; a code without a pair is ignored by the watch.
void platform_push_key_event(int scan_code, bool down, bool alt) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.windowID = g_kb.focused;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(platform_scancode_from_scan_code(scan_code));
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    // Alt is marked on this event alone. SDL's global modifier state, which platform_key_char
    // reads, does not change.
    e.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    SDL_PushEvent(&e);
}

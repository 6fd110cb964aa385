// The key names name the keys they say: each code is the key SDL calls by that name, both through
// the platform's translation table and through a real key event read back by the key query.
#include "input/key_codes.h"

#include <gtest/gtest.h>
// SDL's own key names are the independent witness of which key a code is.
#include <SDL.h>

#include <set>
#include <string>

#include "input/input_devices.h"
#include "platform/keyboard.h"

namespace {

struct NamedKey {
    int code;
    const char* sdl_name;
    const char* constant;
};

#define NAMED(constant, sdl_name) {constant, sdl_name, #constant}
const NamedKey kKeys[] = {
    NAMED(KEY_ESCAPE, "Escape"), NAMED(KEY_BACKSPACE, "Backspace"), NAMED(KEY_TAB, "Tab"),
    NAMED(KEY_RETURN, "Return"), NAMED(KEY_SPACE, "Space"),
    NAMED(KEY_UP, "Up"), NAMED(KEY_LEFT, "Left"), NAMED(KEY_RIGHT, "Right"), NAMED(KEY_DOWN, "Down"),
    NAMED(KEY_LEFT_SHIFT, "Left Shift"), NAMED(KEY_RIGHT_SHIFT, "Right Shift"),
    NAMED(KEY_LEFT_CTRL, "Left Ctrl"), NAMED(KEY_RIGHT_CTRL, "Right Ctrl"),
    NAMED(KEY_LEFT_ALT, "Left Alt"), NAMED(KEY_RIGHT_ALT, "Right Alt"),
    NAMED(KEY_0, "0"), NAMED(KEY_1, "1"), NAMED(KEY_2, "2"), NAMED(KEY_3, "3"), NAMED(KEY_4, "4"),
    NAMED(KEY_5, "5"), NAMED(KEY_6, "6"), NAMED(KEY_7, "7"), NAMED(KEY_8, "8"), NAMED(KEY_9, "9"),
    NAMED(KEY_A, "A"), NAMED(KEY_B, "B"), NAMED(KEY_C, "C"), NAMED(KEY_D, "D"), NAMED(KEY_E, "E"),
    NAMED(KEY_F, "F"), NAMED(KEY_G, "G"), NAMED(KEY_H, "H"), NAMED(KEY_I, "I"), NAMED(KEY_J, "J"),
    NAMED(KEY_K, "K"), NAMED(KEY_L, "L"), NAMED(KEY_M, "M"), NAMED(KEY_N, "N"), NAMED(KEY_O, "O"),
    NAMED(KEY_P, "P"), NAMED(KEY_Q, "Q"), NAMED(KEY_R, "R"), NAMED(KEY_S, "S"), NAMED(KEY_T, "T"),
    NAMED(KEY_U, "U"), NAMED(KEY_V, "V"), NAMED(KEY_W, "W"), NAMED(KEY_X, "X"), NAMED(KEY_Y, "Y"),
    NAMED(KEY_Z, "Z"),
    NAMED(KEY_F1, "F1"), NAMED(KEY_F2, "F2"), NAMED(KEY_F3, "F3"), NAMED(KEY_F4, "F4"), NAMED(KEY_F5, "F5"),
    NAMED(KEY_F6, "F6"), NAMED(KEY_F7, "F7"), NAMED(KEY_F8, "F8"), NAMED(KEY_F9, "F9"), NAMED(KEY_F10, "F10"),
    NAMED(KEY_F11, "F11"), NAMED(KEY_F12, "F12"),
};
#undef NAMED

}  // namespace

TEST(KeyCodes, EachNameIsTheKeyOfThatNameInThePlatformTable) {
    std::set<int> codes;
    for (const NamedKey& k : kKeys) {
        SCOPED_TRACE(k.constant);
        EXPECT_TRUE(codes.insert(k.code).second) << "code " << k.code << " named twice";
        const int scancode = platform_scancode_from_scan_code(k.code);
        ASSERT_NE(scancode, 0);
        EXPECT_EQ(std::string(SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode))), k.sdl_name);
        EXPECT_EQ(platform_scan_code_from_scancode(SDL_GetScancodeFromName(k.sdl_name)), k.code);
    }
}

TEST(KeyCodes, AKeyEventOfThatNameReadsAsDownByTheName) {
    InputDevices input;
    ASSERT_EQ(input_init(&input, 0, false), INPUT_INIT_OK);
    for (const NamedKey& k : kKeys) {
        SCOPED_TRACE(k.constant);
        // The event SDL makes for the named key, not one built from our own table.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.windowID = 0;
        e.key.keysym.scancode = SDL_GetScancodeFromName(k.sdl_name);
        ASSERT_NE(e.key.keysym.scancode, SDL_SCANCODE_UNKNOWN);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        input_poll_keyboard(&input);
        EXPECT_TRUE(input_key_is_down(&input, k.code));
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        input_poll_keyboard(&input);
        EXPECT_FALSE(input_key_is_down(&input, k.code));
    }
    input_release(&input);
}

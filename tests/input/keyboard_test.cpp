// Keys by scan code: pushed platform key events reach the key table through
// the poll, the counted query re-polls on its 129th call, focus gates the
// poll, and the key-map path answers like the machine's key query would.
#include <gtest/gtest.h>

#include "core/runtime_record.h"
#include "input/input_devices.h"
#include "platform/events.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(input_init(&input, 0, false), INPUT_INIT_OK);
        g_runtime.input = &input;
        key_poll_counter = 0;
    }
    void TearDown() override {
        g_runtime.input = nullptr;
        input_release(&input);
    }
    InputDevices input;
};

}  // namespace

TEST_F(Keyboard, EveryMappedKeyReadsAsItsOwnScanCode) {
    int mapped = 0;
    for (int s = 1; s < 256; ++s) {
        if (platform_scancode_from_scan_code(s) == 0) continue;
        ++mapped;
        platform_push_key_event(s, true);
        input_poll_keyboard(&input);
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(input_key_is_down(&input, k), k == s) << "pressed " << s << ", read " << k;
        platform_push_key_event(s, false);
        input_poll_keyboard(&input);
        ASSERT_FALSE(input_key_is_down(&input, s));
    }
    EXPECT_GT(mapped, 100);
    // The keys the game and the frame end read.
    for (int s : {KEY_ESCAPE, KEY_P, KEY_C, KEY_SPACE, KEY_RETURN, KEY_LEFT, KEY_A, KEY_RIGHT, KEY_D, KEY_X,
                  KEY_RIGHT_SHIFT, KEY_UP, KEY_LEFT_ALT, KEY_F4})
        EXPECT_NE(platform_scancode_from_scan_code(s), 0) << s;
}

TEST_F(Keyboard, QueryRepollsOnlyOnItsHundredAndTwentyNinthCall) {
    input_poll_keyboard(&input);
    key_poll_counter = 0;
    platform_push_key_event(57, true);
    for (int i = 1; i <= 128; ++i) ASSERT_EQ(key_down_cmd(57), 0u) << "call " << i;
    EXPECT_EQ(key_down_cmd(57), 1u);
    EXPECT_EQ(key_poll_counter, 0);
    key_down_cmd(57);
    EXPECT_EQ(key_poll_counter, 1);
    platform_push_key_event(57, false);
}

TEST_F(Keyboard, PollKeepsTheLastStateWhileAnotherWindowHasFocus) {
    input.window = 4242;  // not focused
    platform_push_key_event(30, true);
    input_poll_keyboard(&input);
    EXPECT_FALSE(input_key_is_down(&input, 30));
    platform_event_push_focus(4242, true);
    input_poll_keyboard(&input);
    EXPECT_TRUE(input_key_is_down(&input, 30));
    platform_event_push_focus(4242, false);
    platform_push_key_event(30, false);
    input_poll_keyboard(&input);
    EXPECT_TRUE(input_key_is_down(&input, 30));  // held when focus went
    platform_event_push_focus(4242, true);
    input_poll_keyboard(&input);
    EXPECT_FALSE(input_key_is_down(&input, 30));
    platform_event_push_focus(4242, false);
}

TEST_F(Keyboard, FixedCharactersOfKeys) {
    EXPECT_EQ(input_scan_code_to_char(28), 10);
    EXPECT_EQ(input_scan_code_to_char(156), 10);
    EXPECT_EQ(input_scan_code_to_char(14), 8);
    for (int s : {29, 42, 54, 56, 58, 69, 221}) EXPECT_EQ(input_scan_code_to_char(s), 0) << s;
    EXPECT_EQ(input_scan_code_to_char(1), 0);  // Escape types a control code: filtered
}

// The keys the game reads by scan code are the physical keys their names say,
// as the display's layout (US on the test servers) types them.
TEST(KeyboardLayout, GameKeysTypeTheLettersTheyAreNamedFor) {
    if (!platform_video_init()) GTEST_SKIP() << "no display: the layout comes with the video system";
    struct { int scan, ch; } keys[] = {{25, 'p'}, {46, 'c'}, {57, ' '}, {30, 'a'}, {2, '1'}};
    for (auto k : keys) EXPECT_EQ(input_scan_code_to_char(k.scan), k.ch) << k.scan;
    platform_video_quit();
}

TEST(KeyboardKeyMap, WithoutAnInputSystemKeysGoThroughTheLayoutTable) {
    PrivateTmpdir dir("kbd_test_");
    InputDevices input;
    platform_input_fail_next_start_for_test();
    EXPECT_EQ(input_init(&input, 0, false), INPUT_INIT_NO_INPUT);
    EXPECT_EQ(dir.log(), "No DX_Input\n");
    EXPECT_FALSE(input.keyboard);
    struct { int scan, vk; } rows[] = {{1, 27}, {21, 90}, {44, 89}, {86, 226}, {200, 38}, {84, 255},
                                       {0, 13}, {58, 0}, {156, 28}, {16, 81}, {57, 32}, {211, 46}};
    for (auto r : rows) EXPECT_EQ(input.scan_code_map[r.scan], r.vk) << r.scan;

    // The machine's own key query still sees the keys.
    ASSERT_TRUE(platform_input_start());
    platform_push_key_event(28, true);
    EXPECT_TRUE(input_key_is_down(&input, 28));
    EXPECT_TRUE(input_key_is_down(&input, 0));   // scan 0 answers like Enter
    platform_push_key_event(28, false);
    platform_push_key_event(58, true);
    EXPECT_FALSE(input_key_is_down(&input, 58));  // Caps Lock asks for no key
    platform_push_key_event(58, false);
    platform_push_key_event(156, true);
    EXPECT_FALSE(input_key_is_down(&input, 156));  // keypad Enter asks for a key that is never down
    platform_push_key_event(156, false);
    // A key pressed and released between two queries counts once.
    input_key_is_down(&input, 57);
    platform_push_key_event(57, true);
    platform_push_key_event(57, false);
    EXPECT_TRUE(input_key_is_down(&input, 57));
    EXPECT_FALSE(input_key_is_down(&input, 57));
    platform_input_stop();
    input_release(&input);
}

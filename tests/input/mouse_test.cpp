// The mouse: movement and wheel sums with commits in both modes, buttons,
// the screen clamp of the mouse command (limit included) and the commands'
// range rules. Events are pushed through the platform's real queue.
#include <gtest/gtest.h>

#include "core/runtime_record.h"
#include "input/input_devices.h"
#include "platform/mouse.h"

namespace {

// Tests push platform events, then a read turns them into the six values of `out`: buttons in 0 to
// 2, movement in 3 and 4, wheel in 5. The commit flag decides whether that read starts a new sum.
// The commands get no device argument, so the fixture lends them its `input` through g_runtime and
// takes the pointer back before the release.
class Mouse : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, because the kind of mouse has to be chosen
    // before input_init runs.
    void init(bool device_mouse) {
        ASSERT_EQ(input_init(&input, 0, device_mouse), INPUT_INIT_OK);
        g_runtime.input = &input;
        g_project_settings.screen_width = 640;
        g_project_settings.screen_height = 480;
    }
    void TearDown() override {
        g_runtime.input = nullptr;
        input_release(&input);
    }
    // Returns only the first button; the other five values are left in `out` for the checks.
    std::int16_t read(bool commit) {
        input_update_mouse(&input, out, commit);
        return out[0];
    }
    InputDevices input;
    std::int16_t out[6] = {};
};

}  // namespace

TEST_F(Mouse, RelativeMovementSumsUntilTheCommit) {
    init(false);
    input_apply_mouse_mode(&input, false);
    EXPECT_EQ(input.absolute_mouse, 0);
    // Commits first, so the sums below start from zero.
    read(true);
    platform_push_mouse_motion(0, 0, 5, -3);
    read(false);
    EXPECT_EQ(out[3], 5);
    EXPECT_EQ(out[4], -3);
    // The read before this did not commit, so the same push adds to it: 5 + 5 = 10 and -3 - 3 =
    // -6.
    platform_push_mouse_motion(0, 0, 5, -3);
    read(true);
    EXPECT_EQ(out[3], 10);
    EXPECT_EQ(out[4], -6);
    read(false);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0);
}

TEST_F(Mouse, AbsoluteModeReportsMovementFromTheCommittedPosition) {
    init(false);
    EXPECT_EQ(input.absolute_mouse, 1);
    // The commit makes (30, 40) the origin; the next position then reads as 33 - 30 = 3 and 38 -
    // 40 = -2.
    platform_push_mouse_motion(30, 40, 0, 0);
    read(true);
    platform_push_mouse_motion(33, 38, 3, -2);
    read(false);
    EXPECT_EQ(out[3], 3);
    EXPECT_EQ(out[4], -2);
    EXPECT_EQ(input.mice[0].last_x, 30);  // not committed
}

TEST_F(Mouse, DeviceWheelCountsOneStepPerReadAndClearsOnCommit) {
    init(true);
    EXPECT_TRUE(input.mouse);
    EXPECT_EQ(input.mouse_coop_flags, MOUSE_COOP_EXCLUSIVE);
    read(true);
    platform_push_mouse_wheel(2);
    read(false);
    EXPECT_EQ(out[5], 1);
    // Two events before one read still count as a single step down: 1 - 1 = 0, not 1 - 2 = -1.
    platform_push_mouse_wheel(-1);
    platform_push_mouse_wheel(-1);
    read(false);
    EXPECT_EQ(out[5], 0);
    platform_push_mouse_wheel(1);
    read(true);
    EXPECT_EQ(out[5], 1);
    read(false);
    EXPECT_EQ(out[5], 0);
}

TEST_F(Mouse, ButtonsAndAnyButtonDown) {
    init(false);
    EXPECT_EQ(input_any_mouse_button_down(&input), 0);
    platform_push_mouse_button(MOUSE_BUTTON_RIGHT, true);
    EXPECT_EQ(input_any_mouse_button_down(&input), 1);
    read(false);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0);
    // The command numbers its values differently from `out`: the right button is 4 here but index
    // 1 there.
    EXPECT_EQ(mouse_axis_cmd(4), 1);
    platform_push_mouse_button(MOUSE_BUTTON_RIGHT, false);
    EXPECT_EQ(input_any_mouse_button_down(&input), 0);
}

TEST_F(Mouse, MouseStateClampsToTheScreenLimitIncluded) {
    init(false);
    input_apply_mouse_mode(&input, false);
    mouse_set_position_cmd(-5, 900);
    // Starting at -1 shows that the command writes all four outputs, zeros included.
    std::int32_t x = -1, y = -1, b1 = -1, b2 = -1;
    mouse_state_cmd(&x, &y, &b1, &b2);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 480);
    EXPECT_EQ(b1, 0);
    EXPECT_EQ(b2, 0);
    EXPECT_EQ(input.mice[0].last_y, 480);  // the clamped point is the next origin
    double dx, dy, d1, d2;
    mouse_set_position_cmd(640, 12);
    mouse_state_double_cmd(&dx, &dy, &d1, &d2);
    EXPECT_EQ(dx, 640.0);
    EXPECT_EQ(dy, 12.0);
}

TEST_F(Mouse, CommandsKeepOneMouseAndAnswerZeroOutsideTheirRange) {
    init(false);
    // 6 and -1 lie just outside the six values.
    EXPECT_EQ(mouse_axis_cmd(6), 0);
    EXPECT_EQ(mouse_axis_cmd(-1), 0);
    mouse_select_cmd(5);
    EXPECT_EQ(input.current_mouse, 0);
    mouse_select_cmd(-3);
    EXPECT_EQ(input.current_mouse, 0);
    EXPECT_EQ(mouse_count_cmd(), 1);
}

// Works without the fixture, since the state after input_release is what gets checked.
TEST(MouseRelease, LeavesAbsoluteModeWithTheCursorShown) {
    InputDevices input;
    ASSERT_EQ(input_init(&input, 0, true), INPUT_INIT_OK);
    EXPECT_EQ(input.absolute_mouse, 0);
    input_release(&input);
    EXPECT_EQ(input.absolute_mouse, 1);
    EXPECT_FALSE(input.mouse);
    EXPECT_EQ(input.typed_chars.count, 0);
}

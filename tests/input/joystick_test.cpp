// Joysticks through virtual devices: axis scaling, the digital stick, hat
// directions in every orientation, buttons, names and the limit of ten;
// force feedback failing cleanly without a haptic device.
#include "input/joystick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/rt_string.h"
#include "input/input_devices.h"
#include "platform/haptic.h"
#include "platform/joystick.h"

namespace {

// Virtual joysticks are attached, given raw axis, hat and button values, and read back through the
// joystick commands and the lower input functions. The commands get their device set and the
// screen orientation from two callbacks, which the fixture points at these globals. A test
// therefore attaches devices, opens them, sets raw values and may change the orientation between
// reads. The last test needs no device and checks only the arithmetic that turns a force request
// into an effect.
int32_t g_orientation = 0;
InputDevices* g_input = nullptr;

class JoystickTest : public ::testing::Test {
protected:
    InputDevices input;
    std::vector<int32_t> attached;

    void SetUp() override {
        ASSERT_TRUE(platform_joystick_init());
        g_orientation = 0;
        g_input = &input;
        // The lambdas capture nothing and read the globals, so assigning g_orientation is enough
        // to turn the screen for the next command.
        joystick_set_command_source([] { return g_input; }, [] { return g_orientation; });
    }
    // Order matters: open joysticks are closed before their devices go away, and the subsystem
    // stops after that. Devices are detached last first, since removing an earlier one would shift
    // the indices of those behind it. The callbacks are cleared because g_input would otherwise
    // lead later commands to a destroyed fixture.
    void TearDown() override {
        input_close_joysticks(&input);
        for (auto it = attached.rbegin(); it != attached.rend(); ++it) platform_joystick_detach_virtual(*it);
        platform_joystick_quit();
        joystick_set_command_source(nullptr, nullptr);
    }
    // Each device has 6 axes, 32 buttons and 1 hat. Opening happens once, after all are attached,
    // so the count covers them all. A failed ASSERT leaves only this helper, before the opening,
    // and the calling test goes on.
    void attach(int count) {
        for (int i = 0; i < count; ++i) {
            int32_t index = platform_joystick_attach_virtual(6, 32, 1);
            ASSERT_GE(index, 0);
            attached.push_back(index);
        }
        input_open_joysticks(&input);
    }
    // The first opened joystick; usable only after the devices have been opened.
    PlatformJoystick* pad() { return input.joysticks[0]; }
};

// Raw values are divided by 32767. The lowest one, -32768, would give about -1.00003, which is
// outside the tolerance, so the result has to be limited to -1. The digital stick switches around
// 30000, roughly 92% of the travel: 29999 still reads 0 and 30001 reads 1.
TEST_F(JoystickTest, AxesScaleToPlusMinusOneAndTheDigitalStickNeedsMostOfTheTravel) {
    attach(1);
    ASSERT_EQ(joystick_count_cmd(), 1);
    struct Case {
        int16_t raw;
        double scaled;
        int32_t digital;
    } cases[] = {
        {-32768, -1.0, -1}, {0, 0.0, 0}, {32767, 1.0, 1}, {29999, 29999 / 32767.0, 0},
        {30001, 30001 / 32767.0, 1}, {-30001, -30001 / 32767.0, -1}, {16384, 16384 / 32767.0, 0},
    };
    for (const Case& c : cases) {
        for (int axis = 0; axis < 6; ++axis) ASSERT_TRUE(platform_joystick_set_virtual_axis(pad(), axis, c.raw));
        EXPECT_NEAR(joystick_x_cmd(0), c.scaled, 1e-6) << c.raw;
        EXPECT_NEAR(joystick_y_cmd(0), c.scaled, 1e-6) << c.raw;
        EXPECT_NEAR(joystick_z_cmd(0), c.scaled, 1e-6) << c.raw;
        EXPECT_NEAR(joystick_rx_cmd(0), c.scaled, 1e-6) << c.raw;
        EXPECT_NEAR(joystick_ry_cmd(0), c.scaled, 1e-6) << c.raw;
        EXPECT_NEAR(joystick_rz_cmd(0), c.scaled, 1e-6) << c.raw;
        int32_t x, y, b1, b2;
        joystick_xy_buttons_cmd(&x, &y, &b1, &b2);
        EXPECT_EQ(x, c.digital) << c.raw;
        EXPECT_EQ(y, c.digital) << c.raw;
    }
}

// Orientation 1 turns the stick (x, y) into (-y, x), so (1, -0.5) reads as (0.5, 1). Orientation 2
// negates both, and orientation 3 gives (y, -x).
TEST_F(JoystickTest, AxesTurnWithTheScreenOrientation) {
    attach(1);
    platform_joystick_set_virtual_axis(pad(), 0, 32767);   // full right
    platform_joystick_set_virtual_axis(pad(), 1, -16384);  // half up
    struct Case {
        int32_t o;
        double x, y;
    } cases[] = {{0, 1.0, -0.5}, {1, 0.5, 1.0}, {2, -1.0, 0.5}, {3, -0.5, -1.0}};
    for (const Case& c : cases) {
        g_orientation = c.o;
        // Half travel is -16384 / 32767 = -0.500015, so the tolerance is wider here than in the
        // scaling test.
        EXPECT_NEAR(joystick_x_cmd(0), c.x, 1e-4) << c.o;
        EXPECT_NEAR(joystick_y_cmd(0), c.y, 1e-4) << c.o;
    }
}

TEST_F(JoystickTest, HatDirectionsAndACentredHatInEveryOrientation) {
    attach(1);
    // Angles are hundredths of a degree, clockwise from up, and y grows downwards: 4500 is
    // up-right, (1, -1).
    struct Case {
        uint32_t pov;
        int32_t x, y;
    } cases[] = {{0, 0, -1},     {4500, 1, -1},  {9000, 1, 0},   {13500, 1, 1},
                 {18000, 0, 1},  {22500, -1, 1}, {27000, -1, 0}, {31500, -1, -1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(platform_joystick_set_virtual_hat(pad(), 0, c.pov));
        EXPECT_EQ(joystick_pov_x_cmd(0), c.x) << c.pov;
        EXPECT_EQ(joystick_pov_y_cmd(0), c.y) << c.pov;
        int32_t x, y;
        joystick_pov_direction(c.pov, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    int32_t x, y;
    // An angle that isn't one of the eight directions gives no movement. The OR is 0 only if both
    // parts are 0.
    joystick_pov_direction(1234, &x, &y);
    EXPECT_EQ(x | y, 0);
    platform_joystick_set_virtual_hat(pad(), 0, JOYSTICK_POV_CENTRED);
    for (int32_t o = 0; o < 4; ++o) {
        g_orientation = o;
        EXPECT_EQ(joystick_pov_x_cmd(0), 0) << o;
        EXPECT_EQ(joystick_pov_y_cmd(0), 0) << o;
        EXPECT_EQ(joystick_pov_x_cmd(5), 0) << o;  // no such joystick
        EXPECT_EQ(joystick_pov_y_cmd(5), 0) << o;
    }
    // Up-right turned as a movement from window to screen; an orientation
    // outside 0..3 turns nothing.
    platform_joystick_set_virtual_hat(pad(), 0, 4500);
    // Orientation 1 turns the hat's (x, y) into (y, -x), here (1, -1) into (-1, -1), and
    // orientation 3 into (-y, x). The axes turn the other way round in these two, so hat and axes
    // can't share one formula.
    struct Turn {
        int32_t o, x, y;
    } turns[] = {{0, 1, -1}, {1, -1, -1}, {2, -1, 1}, {3, 1, 1}, {5, 1, -1}, {-1, 1, -1}};
    for (const Turn& t : turns) {
        g_orientation = t.o;
        EXPECT_EQ(joystick_pov_x_cmd(0), t.x) << t.o;
        EXPECT_EQ(joystick_pov_y_cmd(0), t.y) << t.o;
    }
}

// A pad of a known layout reads by that layout: sticks, triggers, the usual
// button order, the d-pad as the hat.
TEST_F(JoystickTest, ControllerOfAKnownLayoutReadsByItsLayout) {
    int32_t index = platform_joystick_attach_virtual_controller("Pad");
    ASSERT_GE(index, 0);
    attached.push_back(index);
    input_open_joysticks(&input);
    ASSERT_EQ(input.joystick_count, 1);
    EXPECT_STREQ(input.joystick_names[0], "Pad, Pad");
    platform_joystick_set_virtual_axis(pad(), 0, 20000);   // left X
    platform_joystick_set_virtual_axis(pad(), 3, -12000);  // right Y
    platform_joystick_set_virtual_axis(pad(), 4, 32767);   // left trigger
    platform_joystick_set_virtual_button(pad(), 0, true);  // A
    platform_joystick_set_virtual_button(pad(), 9, true);  // left shoulder
    platform_joystick_set_virtual_button(pad(), 11, true); // d-pad up
    platform_joystick_set_virtual_button(pad(), 14, true); // d-pad right
    DIJOYSTATE st;
    // The state is in the layout's order, not the device's: raw button 9 arrives as button 4, and
    // raw axis 4 as lZ. Raw buttons 11 and 14, up and right together, become the single hat angle
    // 4500.
    ASSERT_EQ(input_read_joystick(&input, &st, 0), 1);
    EXPECT_EQ(st.lX, 20000);
    EXPECT_EQ(st.lRy, -12000);
    EXPECT_EQ(st.lZ, 32767);
    EXPECT_EQ(st.rgbButtons[0], 0x80);
    EXPECT_EQ(st.rgbButtons[4], 0x80);
    EXPECT_EQ(st.rgbButtons[1], 0);
    EXPECT_EQ(st.rgdwPOV[0], 4500u);
    EXPECT_EQ(joystick_pov_x_cmd(0), 1);
    EXPECT_EQ(joystick_pov_y_cmd(0), -1);
}

TEST_F(JoystickTest, ButtonsReadAsTheHighBitAndBeyondThirtyOneAsZero) {
    attach(1);
    platform_joystick_set_virtual_button(pad(), 0, true);
    platform_joystick_set_virtual_button(pad(), 31, true);
    // A pressed button reads as 0x80, not 1, so callers should test for nonzero.
    EXPECT_EQ(joystick_button_cmd(0, 0), 0x80);
    EXPECT_EQ(joystick_button_cmd(0, 1), 0);
    EXPECT_EQ(joystick_button_cmd(0, 31), 0x80);
    EXPECT_EQ(joystick_button_cmd(0, 32), 0);
    // The largest unsigned index, which is what -1 becomes, must fail the range check too instead
    // of reading outside the 32 buttons.
    EXPECT_EQ(joystick_button_cmd(0, 0xFFFFFFFFu), 0);
    double x, y, b1, b2;
    joystick_xy_buttons_double_cmd(&x, &y, &b1, &b2);
    EXPECT_EQ(b1, 128.0);
    EXPECT_EQ(b2, 0.0);
}

TEST_F(JoystickTest, ElevenPadsCountAsTenAndNamesOutsideTheCountAreEmpty) {
    attach(11);
    EXPECT_EQ(joystick_count_cmd(), 10);
    RtString name = joystick_name_cmd(0);
    // The string is built from its stored length, so the check doesn't rely on a terminator.
    std::string n(name.data, name.length);
    EXPECT_NE(n.find(", "), std::string::npos) << n;
    // With ten joysticks the valid indices are 0 to 9. The eleventh pad would be index 10 and has
    // no name.
    for (int32_t bad : {10, -1, 11, 100}) EXPECT_EQ(joystick_name_cmd(bad).length, 0u) << bad;
}

// The callback adds each device it can open to the context and asks to continue. An index with no
// device also continues, without raising the count, so one bad device doesn't end the search.
TEST_F(JoystickTest, EnumerationSkipsDevicesThatDoNotOpenAndStopsAtTen) {
    int32_t index = platform_joystick_attach_virtual_controller("Pad");
    ASSERT_GE(index, 0);
    attached.push_back(index);
    JoystickEnumContext context;
    EXPECT_EQ(input_enum_joystick_callback(index + 50, &context), DIENUM_CONTINUE);  // nothing there
    EXPECT_EQ(context.count, 0);
    EXPECT_EQ(input_enum_joystick_callback(index, &context), DIENUM_CONTINUE);
    ASSERT_EQ(context.count, 1);
    EXPECT_STREQ(context.names[0], "Pad, Pad");
    // This device was opened into the local context, which TearDown doesn't know, so the test
    // closes it itself.
    platform_joystick_close(context.devices[0]);
    // Setting the count imitates a full context without ten devices. The callback must stop here,
    // since another entry would go past the tenth.
    context.count = JOYSTICK_MAX;
    EXPECT_EQ(input_enum_joystick_callback(index, &context), DIENUM_STOP);
    EXPECT_EQ(input_enum_joystick_callback(index, nullptr), DIENUM_STOP);
}

TEST_F(JoystickTest, MissingJoysticksReadCentredWithTheirResult) {
    DIJOYSTATE st;
    // Filling the state with a nonzero pattern proves that the zeros checked below were written by
    // the read.
    std::memset(&st, 0x55, sizeof st);
    EXPECT_EQ(input_read_joystick(&input, &st, 0), 1);  // the fallback numbers still count as read
    EXPECT_EQ(st.lX, 0);
    EXPECT_EQ(st.rgdwPOV[0], JOYSTICK_POV_CENTRED);
    EXPECT_EQ(st.rgbButtons[0], 0);
    EXPECT_EQ(input_read_joystick(&input, &st, 1), 1);
    // Indices 0 and 1 report success even with no joystick; from 2 on, and for negative indices,
    // the result is 0.
    EXPECT_EQ(input_read_joystick(&input, &st, 2), 0);
    EXPECT_EQ(input_read_joystick(&input, &st, 10), 0);
    EXPECT_EQ(input_read_joystick(&input, &st, -1), 0);
    EXPECT_EQ(input_read_joystick(nullptr, &st, 0), 0);
    EXPECT_EQ(input_get_joystick_count(nullptr), 0);
    // The outputs start at 9, so a command that left them untouched would fail the check.
    int32_t x = 9, y = 9, b1 = 9, b2 = 9;
    joystick_xy_buttons_cmd(&x, &y, &b1, &b2);
    EXPECT_EQ(x | y | b1 | b2, 0);
}

TEST_F(JoystickTest, ForceFeedbackWithoutAHapticDeviceChangesNothing) {
    attach(1);
    platform_joystick_set_virtual_axis(pad(), 0, 1000);
    joystick_force_feedback_cmd(0, 250.0, 1.0, 0.0);
    joystick_force_feedback_cmd(0, NAN, NAN, 1e300);
    joystick_force_feedback_cmd(7, 100.0, 1.0, 1.0);  // no such joystick
    input_start_force_feedback(nullptr, 0, 1, 100.0f, 1.0f, 0.0f);
    EXPECT_FALSE(platform_haptic_supported(pad()));
    EXPECT_FALSE(platform_haptic_play_constant(pad(), 32767, 0, 5000, 100, 1));
    EXPECT_FALSE(platform_haptic_supported(nullptr));
    EXPECT_FALSE(platform_haptic_play_constant(nullptr, 0, 0, 0, 0, 0xFFFFFFFFu));
    platform_haptic_release(nullptr);
    EXPECT_EQ(joystick_count_cmd(), 1);
    // After all the refused requests the pad must still be counted and still read its axis value.
    EXPECT_NEAR(joystick_x_cmd(0), 1000 / 32767.0, 1e-6);
}

// x and y are limited to -1..1 first, so (2, -3) acts as (1, -1). In these rows the magnitude
// equals 5000 * (x * x + y * y): -0.5 gives 1250 and (1, 1) gives 10000. Directions are scaled by
// 32767 and cut towards zero, so -16383.5 becomes -16383. Durations lose their fraction, and
// negative or NaN ones become 0. The upper limit 4294967 is the largest whole number that still
// fits in 32 bits after multiplying by 1000.
TEST(ForceEffect, RequestBecomesMagnitudeDirectionAndLength) {
    struct Case {
        float duration, x, y;
        int32_t magnitude, dx, dy;
        uint32_t ms;
    } cases[] = {
        {250.7f, 1, 0, 5000, 32767, 0, 250},
        {100, 1, 1, 10000, 32767, 32767, 100},
        {100, 2, -3, 10000, 32767, -32767, 100},
        {100, -0.5f, 0, 1250, -16383, 0, 100},
        {-5, 0, 0, 0, 0, 0, 0},
        {NAN, NAN, NAN, 0, 0, 0, 0},
        {1e30f, 0, 1, 5000, 0, 32767, 4294967},
    };
    for (const Case& c : cases) {
        ForceEffect e = force_effect_from_request(c.duration, c.x, c.y);
        EXPECT_EQ(e.magnitude, c.magnitude) << c.duration << " " << c.x << " " << c.y;
        EXPECT_EQ(e.direction[0], c.dx);
        EXPECT_EQ(e.direction[1], c.dy);
        EXPECT_EQ(e.duration_ms, c.ms);
    }
}

}  // namespace

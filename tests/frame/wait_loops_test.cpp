// The wait loops without a window: an input object fed with pushed events.
// What they must do is return (on input, or after their passes), end the
// program on ESC when the flag says so, and log the pause loop.
#include "frame/wait_loops.h"

#include <gtest/gtest.h>

#include <string>

#include "audio/music.h"
#include "frame/runtime_state.h"
#include "frame/show_screen.h"
#include "input/input_devices.h"
#include "platform/keyboard.h"
#include "tests/support/debugger_lines.h"
#include "tests/support/temp_folder.h"

namespace {

// Every pass of a wait loop checks the music's loop once, which reads the music clock once while
// a piece loops far into the future: the readings count the passes.
int g_passes = 0;
double counting_clock() {
    ++g_passes;
    return 0.0;
}

class WaitLoops : public ::testing::Test {
protected:
    void SetUp() override {
        g_runtime = RuntimeState{};
        ASSERT_EQ(input_init(&input, 0, false), INPUT_INIT_OK);
        g_runtime.input = &input;
        music_set_clock(counting_clock);
        music_state().loop_deadline = 1e300;
    }
    void TearDown() override {
        music_state().loop_deadline = 0.0;
        music_set_clock(nullptr);
        g_runtime.input = nullptr;
        input_release(&input);
        g_runtime = RuntimeState{};
    }
    // The passes of one wait.
    int passes_of_a_wait() {
        g_passes = 0;
        events_pump_wait();
        return g_passes;
    }
    std::string log() { return dir.log(); }
    PrivateTmpdir dir{"wait_test_"};
    InputDevices input;
};

}  // namespace

TEST_F(WaitLoops, ReturnsWithNothingHappeningAndOnAHeldKey) {
    EXPECT_EQ(passes_of_a_wait(), WAIT_PASSES);  // all its quiet passes, then back
    platform_push_key_event(57, true);
    EXPECT_EQ(passes_of_a_wait(), 1);
    EXPECT_EQ(passes_of_a_wait(), 1);  // still held
    platform_push_key_event(57, false);
    EXPECT_EQ(passes_of_a_wait(), WAIT_PASSES);
}

TEST_F(WaitLoops, EscapeIsAnOrdinaryKeyWithoutTheFlag) {
    escape_flag_set(0);
    platform_push_key_event(1, true);
    EXPECT_EQ(passes_of_a_wait(), 1);  // back, and the program goes on
    platform_push_key_event(1, false);
    escape_flag_set(1);
}

TEST_F(WaitLoops, EscapeWithTheFlagEndsTheProgram) {
    EXPECT_EXIT(
        {
            platform_push_key_event(1, true);
            events_pump_wait();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WaitLoops, PauseLoopLogsItsStartAndEnd) {
    g_runtime.paused = 1;
    g_runtime.bring_to_front_request = 1;  // ends the loop at once
    events_pump_wait();
    EXPECT_EQ(log(), "pause loop in showscreen/hibernate\npause loop ended\n");
}

TEST_F(WaitLoops, DebuggerBreakOnlyWithADebuggerAttached) {
    debugger_break(255);
    EXPECT_EQ(g_runtime.bring_to_front_request, 0);
    std::string sent;
    {
        DebuggerLines debugger;
        g_runtime.paused = 1;
        debugger_break(255);
        debugger_break(-1);
        sent = debugger.text();
    }
    EXPECT_EQ(sent, "BPffBPffffffff");
    EXPECT_EQ(g_runtime.paused, 0);
    EXPECT_EQ(g_runtime.bring_to_front_request, 1);
}

// The pump on real events, wired to the frame as start-up wires it: focus
// changes pause and resume the runtime and mark the title, closing ends the
// program, typed text reaches the queue, and the program's callback sees each
// event before it is handled.
#include <gtest/gtest.h>

#include <memory>

#include "core/rt_string.h"
#include "frame/runtime_hooks.h"
#include "frame/runtime_state.h"
#include "gfx2d/graphics.h"
#include "input/input_devices.h"
#include "platform/events.h"
#include "platform/window.h"
#include "tests/support/window_fixture.h"

namespace {
int g_pause_calls = 0;
int g_resume_calls = 0;
double on_pause() { return ++g_pause_calls; }
double on_resume() { return ++g_resume_calls; }
// The row with the null function ends the table.
const NamedSub kSubs[] = {{on_pause, "TRM_ON_PAUSE"}, {on_resume, "TRM_ON_RESUME"}, {nullptr, ""}};

// The pump's callback takes no arguments and returns nothing, so what it sees is collected here.
std::vector<int> g_paused_seen;
void record_paused() { g_paused_seen.push_back(g_runtime.paused); }
}  // namespace

class MessagePump : public WindowFixture {
protected:
    std::unique_ptr<InputDevices> input;

    void SetUp() override {
        WindowFixture::SetUp();
        // The lines below read g->window, so set-up stops when the base fixture has left no
        // graphics object.
        if (!g) return;
        // Events left over from opening the window would otherwise be handled by the first pump
        // and spoil the exact counts.
        platform_event_flush();
        runtime_install_window_message_hooks();
        input = std::make_unique<InputDevices>();
        g_runtime.input = input.get();
        g_runtime.main_window = g->window;
        g_runtime.paused = 0;
        // Losing the focus pauses only with auto-pause on and debug mode off, so both are set to
        // the values that allow it.
        g_runtime.auto_pause = 1;
        g_project_settings.debug_mode = 0;
        window_title_copy_get() = RtString("Dunewalker");
        platform_window_set_title(g->window, "Dunewalker");
        named_sub_table_set(kSubs);
        g_pause_calls = g_resume_calls = 0;
        g_paused_seen.clear();
    }
    void TearDown() override {
        // The runtime holds a plain pointer to an object this fixture owns. It is cleared before
        // the fixture is destroyed.
        g_runtime.input = nullptr;
        g_runtime.main_window = 0;
        g_runtime.paused = 0;
        named_sub_table_set(nullptr);
        WindowFixture::TearDown();
    }
    // Empties the queue, oldest character first, so a second call gives an empty string.
    std::string typed() {
        std::string s;
        while (input->typed_chars.count > 0) s += char(input_pop_typed_char(input->typed_chars));
        return s;
    }
};

TEST_F(MessagePump, FocusLostPausesAndMarksTheTitleFocusGainedResumes) {
    platform_event_push_focus(g->window, false);
    g->pump_messages(nullptr);
    EXPECT_EQ(g_runtime.paused, 1);
    EXPECT_EQ(g_pause_calls, 1);
    EXPECT_EQ(platform_window_get_title(g->window), "Dunewalker <pause>");
    platform_event_push_focus(g->window, true);
    g->pump_messages(nullptr);
    EXPECT_EQ(g_runtime.paused, 0);
    EXPECT_EQ(g_resume_calls, 1);
    EXPECT_EQ(platform_window_get_title(g->window), "Dunewalker");
}

TEST_F(MessagePump, NoPauseInDebugModeOrWithAutoPauseOff) {
    g_project_settings.debug_mode = 1;
    platform_event_push_focus(g->window, false);
    g->pump_messages(nullptr);
    EXPECT_EQ(g_runtime.paused, 0);
    EXPECT_EQ(platform_window_get_title(g->window), "Dunewalker");
    // Lifts the first obstacle, so that the second half tests auto-pause alone.
    g_project_settings.debug_mode = 0;
    g_runtime.auto_pause = 0;
    platform_event_push_focus(g->window, false);
    g->pump_messages(nullptr);
    EXPECT_EQ(g_runtime.paused, 0);
    EXPECT_EQ(g_pause_calls, 0);
    EXPECT_EQ(platform_window_get_title(g->window), "Dunewalker");
}

TEST_F(MessagePump, CallbackSeesEachEventBeforeItIsHandledAndOtherWindowsAreNotOurs) {
    platform_event_push_focus(g->window, false);
    platform_event_push_focus(g->window + 1000, true);  // a window that is not the game's
    platform_event_push_focus(g->window, true);
    platform_event_push_text(g->window, "x");
    // Traced: the callback sees 0 and the lost focus then pauses; it sees 1 and the regained focus
    // then resumes; it sees 0 before the text. An event of the other window would add a fourth
    // entry.
    g->pump_messages(record_paused);
    // Three events of ours; the first callback runs before the pause happens.
    EXPECT_EQ(g_paused_seen, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(typed(), "x");
}

TEST_F(MessagePump, TypedCharactersFromTextAndKeys) {
    platform_event_push_text(g->window, "a");
    platform_event_push_key(g->window, 13, false);  // Return
    platform_event_push_key(g->window, 27, false);  // Escape: dropped
    platform_event_push_key(g->window, 9, false);   // Tab
    platform_event_push_key(g->window, 8, false);   // Backspace, held
    platform_event_push_key(g->window, 8, true);
    // The two UTF-8 bytes decode to U+00E9, which fits in one byte and is queued as E9.
    platform_event_push_text(g->window, "\xC3\xA9");      // e acute
    platform_event_push_text(g->window, "\xE6\xBC\xA2");  // not in the 8-bit set: dropped
    g->pump_messages(nullptr);
    // Eight events give six characters: Escape and the last text are dropped, Return arrives as a
    // newline, and the repeated Backspace counts again.
    EXPECT_EQ(typed(), std::string("a\n\t\b\b\xE9"));
}

TEST_F(MessagePump, ClosingTheWindowEndsTheProgram) {
    // In this style the test binary is started afresh for the death test, instead of carrying on
    // from a fork of a process that has a window open.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process. Should the pump return, the child leaves with 3 and
    // the expected 0 is not met.
    EXPECT_EXIT(
        {
            platform_event_push_close(g->window);
            g->pump_messages(nullptr);
            std::exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "");
}

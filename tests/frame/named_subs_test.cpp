// Subs found by name, the call-by-name command, the loop-sub runner and the
// paused state, against tables installed by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/runtime_state.h"
#include "tests/support/debugger_lines.h"

namespace {

std::vector<std::string> g_calls;
double sub_a() { g_calls.push_back("a"); return 0; }
double sub_b() { g_calls.push_back("b"); return 0; }
double sub_empty_name() { g_calls.push_back("empty"); return 0; }
// Ends its own run: an empty name given from inside the running sub stops the runner after this
// call.
double sub_once() {
    g_calls.push_back("once");
    loop_sub_run_by_name("");
    return 0;
}
// Records the paused flag as it stands during the call, which shows whether the state was changed
// before or after the sub ran.
double sub_pause() { g_calls.push_back("pause:" + std::to_string(g_runtime.paused)); return 0; }
double sub_resume() { g_calls.push_back("resume:" + std::to_string(g_runtime.paused)); return 0; }

int g_first_runs = 0;
double loop_first() {
    g_calls.push_back("first");
    if (++g_first_runs == 2) loop_sub_run_by_name("SECOND");
    return 0;
}
int g_second_runs = 0;
double loop_second() {
    g_calls.push_back("second");
    if (++g_second_runs == 3) loop_sub_run_by_name("");
    return 0;
}

// The end of the table is the first null function, whatever name stands beside it, so HIDDEN is
// out of reach. A row with an empty name and a function is an ordinary entry.
const NamedSub kTable[] = {
    {sub_a, "TRM_ON_QUIT"}, {sub_b, "B"}, {sub_empty_name, ""},
    {sub_pause, "TRM_ON_PAUSE"}, {sub_resume, "TRM_ON_RESUME"},
    {loop_first, "FIRST"}, {loop_second, "SECOND"}, {sub_once, "ONCE"},
    {nullptr, "AFTER_END"}, {sub_a, "HIDDEN"}, {nullptr, nullptr}};
const NamedSub kEmpty[] = {{nullptr, nullptr}};

class NamedSubs : public ::testing::Test {
protected:
    void SetUp() override {
        named_sub_table_set(kTable);
        g_calls.clear();
        g_first_runs = g_second_runs = 0;  // a repeated run must switch again
        // The pausing tests lean on the default state, which is not paused and has auto-pause on.
        g_runtime = RuntimeState{};
    }
    void TearDown() override {
        named_sub_table_set(nullptr);
        g_runtime = RuntimeState{};
    }
};

}  // namespace

TEST_F(NamedSubs, FindsOnlyExactNamesBeforeTheEndOfTheTable) {
    EXPECT_EQ(named_sub_find("TRM_ON_QUIT"), &sub_a);
    EXPECT_EQ(named_sub_find("trm_on_quit"), nullptr);
    EXPECT_EQ(named_sub_find("TRM_ON_QUI"), nullptr);
    EXPECT_EQ(named_sub_find("TRM_ON_QUITX"), nullptr);
    EXPECT_EQ(named_sub_find(""), &sub_empty_name);
    EXPECT_EQ(named_sub_find("HIDDEN"), nullptr);  // after the null function
    // Here the first row already ends the table, so the empty name, found a moment ago, no longer
    // matches.
    named_sub_table_set(kEmpty);
    EXPECT_EQ(named_sub_find(""), nullptr);
}

TEST_F(NamedSubs, CallByNameTellsTheDebuggerOfMissesButNotOfQuietNames) {
    DebuggerLines debugger;
    // The 1 says that a sub was found and called; it is not the sub's own result, which is 0.
    EXPECT_EQ(call_sub_by_name("B"), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"b"});
    named_sub_table_set(kEmpty);
    // A miss of either of these two names returns 0 without a message, while the miss of
    // TRM_ON_PAUSE below is reported.
    EXPECT_EQ(call_sub_by_name("TRM_ON_QUIT"), 0);
    EXPECT_EQ(call_sub_by_name("TRM_WIN32_MSG"), 0);
    EXPECT_EQ(debugger.text(), "");
    EXPECT_EQ(call_sub_by_name("TRM_ON_PAUSE"), 0);
    EXPECT_EQ(debugger.text(), "TXCALLBYNAME \"TRM_ON_PAUSE\" *** failed ***\n");
}

TEST_F(NamedSubs, LoopSubSwitchesAfterTheCurrentCallAndStopsOnAnEmptyName) {
    // Traced: the second call of loop_first asks for SECOND, which takes over when that call
    // returns. The third call of loop_second passes an empty name and the run ends, after 2 + 3
    // calls.
    loop_sub_run_by_name("FIRST");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "first", "second", "second", "second"}));
    g_calls.clear();
    loop_sub_run_by_name("MISSING");  // returns at once and leaves the runner idle
    loop_sub_run_by_name("ONCE");     // so this is a fresh run, not a nested switch
    EXPECT_EQ(g_calls, std::vector<std::string>{"once"});
}

TEST_F(NamedSubs, PausingCallsEachSubOnceWithTheNewStateVisible) {
    runtime_set_paused(1);
    // Asking for the state already in force must call no sub.
    runtime_set_paused(1);
    runtime_set_paused(0);
    runtime_set_paused(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pause:1", "resume:0"}));
}

TEST_F(NamedSubs, WithoutAutoPauseNothingPausesAndDisablingResumes) {
    runtime_set_paused(1);
    g_calls.clear();
    // Switching auto-pause off while paused resumes at once, and the resume sub already sees 0.
    auto_pause_enable(0);
    EXPECT_EQ(g_runtime.paused, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"resume:0"});
    runtime_set_paused(1);
    EXPECT_EQ(g_runtime.paused, 0);
    // The request refused while auto-pause was off is not remembered, so switching it on again
    // pauses nothing.
    auto_pause_enable(1);
    EXPECT_EQ(g_runtime.paused, 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(NamedSubs, MessageSubIsLookedUpOnceAndCached) {
    EXPECT_EQ(win32_msg_pump_callback(), nullptr);
    // 0 stands for a finished search that found nothing; kTable has no such name. The -1 set
    // further down makes the next call search again.
    EXPECT_EQ(g_runtime.win32_msg_sub_state, 0);
    const NamedSub with[] = {{sub_b, "TRM_WIN32_MSG"}, {nullptr, nullptr}};
    named_sub_table_set(with);
    EXPECT_EQ(win32_msg_pump_callback(), nullptr);  // the first answer stays
    g_runtime.win32_msg_sub_state = -1;
    MessageCallback cb = win32_msg_pump_callback();
    ASSERT_NE(cb, nullptr);
    cb();
    EXPECT_EQ(g_calls, std::vector<std::string>{"b"});
}

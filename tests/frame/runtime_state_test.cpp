// Accessors of single runtime values and the string statics.
#include "frame/runtime_state.h"

#include <gtest/gtest.h>

#include "core/rt_string.h"
#include "tests/support/temp_folder.h"

TEST(RuntimeState, ScreenSizeFillsOnlyTheGivenOutputs) {
    g_project_settings.screen_width = 640;
    g_project_settings.screen_height = 480;
    // -1 marks an output as untouched: h must still hold it after the call that asks for the width
    // alone. Passing null for both must be harmless.
    int w = -1, h = -1;
    screen_size_get(nullptr, nullptr);
    screen_size_get(&w, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, -1);
    screen_size_get(nullptr, &h);
    EXPECT_EQ(h, 480);
}

TEST(RuntimeState, CommandLineIsEmptyUntilStoredThenCopied) {
    EXPECT_EQ(command_line_string_copy().length, 0u);
    command_line_string_set("/games/dunewalker -w");
    // Taken before the stored line changes, so it shows that a copy keeps its own text.
    RtString copy = command_line_string_copy();
    command_line_string_set("other");
    EXPECT_STREQ(copy.data, "/games/dunewalker -w");
    EXPECT_STREQ(command_line_string_get().data, "other");
    // The line is shared by the whole process, so it is emptied again for later tests.
    command_line_string_set("");
}

TEST(RuntimeState, EscapeFlagIsABoolean) {
    // Any nonzero value reads back as 1.
    escape_flag_set(7);
    EXPECT_EQ(escape_flag_get(), 1);
    escape_flag_set(0);
    EXPECT_EQ(escape_flag_get(), 0);
    // Puts the flag back on for the tests that follow.
    escape_flag_set(1);
}

TEST(RuntimeState, ScreenSizeNoticeWorksBeforeStartUp) {
    PrivateTmpdir dir("state_test_");
    // The precondition of this test: with no graphics object, the notice must still update both
    // records.
    ASSERT_EQ(g_runtime.graphics, nullptr);
    trm_notify_screen_size(800, 600);
    EXPECT_EQ(g_runtime.desktop_width, 800);
    EXPECT_EQ(g_runtime.desktop_height, 600);
    EXPECT_EQ(g_project_settings.screen_width, 800);
    EXPECT_EQ(g_project_settings.screen_height, 600);
    EXPECT_EQ(dir.log(), "trm_notify_screen_size 800x600\n");
}

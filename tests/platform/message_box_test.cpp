// The warning box never blocks a headless run: with the switch set, the text
// goes to the standard error stream.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/scoped_env.h"

TEST(PlatformMessageBox, HeadlessSwitch) {
    ScopedEnv no_dialogs("TARMINO_NO_DIALOGS", "1");
    EXPECT_TRUE(platform_dialogs_disabled());
    testing::internal::CaptureStderr();
    platform_message_box("No OpenGL Hardware Drivers", "unterst\xFCtzt!");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "No OpenGL Hardware Drivers: unterst\xC3\xBCtzt!\n");
    no_dialogs.set("TARMINO_NO_DIALOGS", "0");
    EXPECT_FALSE(platform_dialogs_disabled());
    no_dialogs.unset("TARMINO_NO_DIALOGS");
    EXPECT_FALSE(platform_dialogs_disabled());
}

namespace {
std::string g_seen;
void capture(const char* caption, const char* text) { g_seen = std::string(caption) + "|" + text; }
}  // namespace

TEST(PlatformMessageBox, HookReplacesTheBox) {
    platform_message_box_set_hook(capture);
    platform_message_box("c", "t");
    platform_message_box_set_hook(nullptr);
    EXPECT_EQ(g_seen, "c|t");
}

// The warning box never blocks a headless run: with a switch on, the text
// goes to the standard error stream; the file requester's switch is read the
// same way, and only the box has a switch of its own.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dialog_switches.h"
#include "tests/support/scoped_env.h"

TEST(PlatformMessageBox, SwitchesAreOnForAnyValueButEmptyAndZero) {
    struct Case {
        const char* no_dialogs;  // null: unset
        const char* no_boxes;
        bool boxes_off, file_dialogs_off;
    } cases[] = {
        {nullptr, nullptr, false, false}, {"1", nullptr, true, true},   {"yes", nullptr, true, true},
        {"0", nullptr, false, false},     {"", nullptr, false, false},  {nullptr, "1", true, false},
        {"0", "1", true, false},          {"1", "0", true, true},       {nullptr, "0", false, false},
    };
    for (const Case& c : cases) {
        ScopedEnv env("TARMINO_NO_DIALOGS", c.no_dialogs);
        env.set("TARMINO_NO_MESSAGE_BOXES", c.no_boxes ? c.no_boxes : "");
        if (!c.no_boxes) env.unset("TARMINO_NO_MESSAGE_BOXES");
        SCOPED_TRACE(std::string(c.no_dialogs ? c.no_dialogs : "unset") + " / " + (c.no_boxes ? c.no_boxes : "unset"));
        EXPECT_EQ(platform_message_boxes_off(), c.boxes_off);
        EXPECT_EQ(platform_file_dialogs_off(), c.file_dialogs_off);
    }
}

TEST(PlatformMessageBox, SwitchedOffTheBoxBecomesALineOnStandardError) {
    ScopedEnv env("TARMINO_NO_DIALOGS", nullptr);
    env.set("TARMINO_NO_MESSAGE_BOXES", "1");
    testing::internal::CaptureStderr();
    platform_message_box("No OpenGL Hardware Drivers", "unterst\xFCtzt!");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "No OpenGL Hardware Drivers: unterst\xC3\xBCtzt!\n");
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

// The platform window layer without a display: text conversion at the
// boundary, ids of windows that never existed or are gone, and a video
// system with no display to open a window on.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/events.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

// Starts the video system with no display reachable, printing what it said;
// with TARMINO_PROBE_DRIVER set, with that driver asked for by name.
TEST_CHILD_ENTRY(video_without_a_display) {
    setenv("DISPLAY", ":65001", 1);  // no server has that number
    unsetenv("WAYLAND_DISPLAY");
    if (const char* driver = std::getenv("TARMINO_PROBE_DRIVER")) setenv("SDL_VIDEODRIVER", driver, 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    const bool up = platform_video_init();
    std::printf("%s %s\n", up ? "up" : "refused", up ? "" : platform_last_error());
    return 0;
}

TEST(PlatformWindowText, Cp1252ToUtf8AndBack) {
    struct Case {
        const char* cp1252;
        const char* utf8;
    } cases[] = {
        {"Dunewalker", "Dunewalker"},
        {"unterst\xFC"
         "tzt",
         "unterst\xC3\xBC"
         "tzt"},                       // u with diaeresis
        {"\x80 5", "\xE2\x82\xAC 5"},  // the euro sign
        {"\x9F", "\xC5\xB8"},          // Y with diaeresis
        {"", ""},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(platform_cp1252_to_utf8(k.cp1252), k.utf8);
        EXPECT_EQ(platform_utf8_to_cp1252(k.utf8), k.cp1252);
    }
    EXPECT_EQ(platform_cp1252_to_utf8("\x81"), "?");          // undefined in the code page
    EXPECT_EQ(platform_utf8_to_cp1252("\xE6\xBC\xA2"), "?");  // outside the code page
    EXPECT_EQ(platform_utf8_to_cp1252("a\xC3"), "a?");        // cut short
    EXPECT_EQ(platform_cp1252_to_utf8(nullptr), "");
}

TEST(PlatformWindow, UnknownIdsAreHarmless) {
    for (uint32_t id : {0u, 12345u}) {
        EXPECT_FALSE(platform_window_exists(id));
        EXPECT_FALSE(platform_window_is_shown(id));
        platform_window_show(id);
        platform_window_set_title(id, "x");
        EXPECT_EQ(platform_window_get_title(id), "");
        int w = -1, h = -1;
        EXPECT_FALSE(platform_window_get_size(id, w, h));
        platform_window_destroy(id);
    }
    PlatformEvent e;
    EXPECT_FALSE(platform_event_poll(e));  // no event system yet: nothing to take
}

// A window nobody can see is no window: the game would wait for keys that
// never come. A driver that draws nowhere is taken only when asked for.
TEST(PlatformVideo, WithNoDisplayItRefusesUnlessADriverOfNoDisplayIsAskedFor) {
    TempFolder dir("platform_video_");
    const ChildOutcome fallback = run_test_child({"video_without_a_display"}, dir.path());
    EXPECT_EQ(fallback.out.rfind("refused video: no display to open a window on", 0), 0u) << fallback.out;
    const ChildOutcome asked =
        run_test_child({"video_without_a_display", {{"TARMINO_PROBE_DRIVER", "offscreen"}}}, dir.path());
    EXPECT_EQ(asked.out, "up \n");
}

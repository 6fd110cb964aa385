// The platform window layer without a display: text conversion at the
// boundary, and ids of windows that never existed or are gone.
#include "platform/window.h"

#include <gtest/gtest.h>

#include "platform/events.h"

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

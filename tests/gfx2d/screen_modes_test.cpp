// Windowed and fullscreen modes. The usual test display (1024x768) has no
// 640x480 mode, so fullscreen must fail there; a display of our own with
// exactly 640x480 shows the way that succeeds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "gfx2d/graphics.h"
#include "platform/display.h"
#include "platform/window.h"
#include "tests/support/eventually.h"
#include "tests/support/private_x_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/window_fixture.h"

class ScreenModes : public WindowFixture {};

namespace {
// The X server places windows on its own time: pump until `done` holds (or
// the bound against a hang), and let the caller check the outcome.
template <typename Done>
bool settle(OpenGLRainbows* g, Done done) {
    return eventually([&] {
        if (done()) return true;
        g->pump_messages(nullptr);
        return false;
    });
}
}  // namespace

TEST_F(ScreenModes, WindowedIsShownCentredInTheWorkArea) {
    ASSERT_TRUE(g->enter_windowed_mode());
    PlatformRect area;
    ASSERT_TRUE(platform_display_work_area(g->window, area));
    int x = 0, y = 0, w = 0, h = 0;
    const int want_x = area.x + (area.w - 640) / 2, want_y = area.y + (area.h - 480) / 2;
    settle(g, [&] {
        platform_window_get_position(g->window, x, y);
        return x == want_x && y == want_y;
    });
    platform_window_get_size(g->window, w, h);
    EXPECT_EQ(x, area.x + (area.w - 640) / 2);
    EXPECT_EQ(y, area.y + (area.h - 480) / 2);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(platform_window_is_shown(g->window));
    EXPECT_EQ(g->fullscreen, 0);
}

TEST_F(ScreenModes, SetScreenModeWithZerosKeepsTheSizeAndHideWindowHides) {
    ASSERT_TRUE(g->set_screen_mode(0, 0, 0, 0));
    EXPECT_EQ(g->width, 640);
    EXPECT_EQ(g->height, 480);
    EXPECT_TRUE(platform_window_is_shown(g->window));
    ASSERT_TRUE(g->set_screen_mode(320, 240, 0, 0));
    int w = 0, h = 0;
    settle(g, [&] {
        platform_window_get_size(g->window, w, h);
        return w == 320 && h == 240;
    });
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ASSERT_TRUE(g->hide_window());
    EXPECT_FALSE(platform_window_is_shown(g->window));
    EXPECT_EQ(g->fullscreen, 0);
}

TEST_F(ScreenModes, FullscreenWithoutTheExactModeFailsIntoAWindow) {
    int dw = 0, dh = 0, bits = 0;
    ASSERT_TRUE(platform_desktop_mode(dw, dh, bits));
    if (platform_display_has_mode(g->window, 640, 480, 0)) GTEST_SKIP() << "this display offers 640x480";
    error_log_clear();
    const uint32_t before = g->window;
    EXPECT_FALSE(g->enter_fullscreen());
    EXPECT_NE(error_log_text().find("No Fullscreen Mode available\n"), std::string::npos);
    EXPECT_EQ(g->fullscreen, 0);
    EXPECT_EQ(g->window, before);
    EXPECT_TRUE(platform_window_is_shown(g->window));
    int w2 = 0, h2 = 0, b2 = 0;
    platform_desktop_mode(w2, h2, b2);
    EXPECT_EQ(w2, dw);  // the display kept its mode
    EXPECT_EQ(h2, dh);
}

namespace {
// An X display of exactly w x h for the length of a test. A death test's
// child runs the test body again: it finds the display in the environment
// and neither starts nor stops one.
constexpr char OWN_DISPLAY_ENV[] = "TARMINO_TEST_OWN_DISPLAY";
struct OwnDisplay {
    std::string name;
    std::unique_ptr<PrivateXServer> server;
    OwnDisplay(int w, int h, const std::string& options = "") {
        if (const char* n = std::getenv(OWN_DISPLAY_ENV)) {
            name = n;
            return;
        }
        server = std::make_unique<PrivateXServer>(test_temp_dir(), w, h, 1300, options);
        name = server->display();
        if (!name.empty()) setenv(OWN_DISPLAY_ENV, name.c_str(), 1);
    }
    ~OwnDisplay() {
        if (server) unsetenv(OWN_DISPLAY_ENV);
    }
};

// Runs in a fresh process on the given display; the exit code names the
// first check that failed (0: all held).
[[noreturn]] void fullscreen_round_trip(int w, int h, int bits) {
    OpenGLRainbows* g = new OpenGLRainbows();
    if (!g->create_window(640, 480, 0, 60, 0)) std::exit(10);
    g->set_screen_mode(w, h, bits, 0);
    const uint32_t first = g->window;
    const double frame = g->frame_time_ms;
    if (!g->enter_fullscreen()) std::exit(11);
    if (g->fullscreen != 1) std::exit(12);
    if (g->window == first || platform_window_exists(first)) std::exit(13);
    int dw = 0, dh = 0;
    settle(g, [&] {
        platform_window_drawable_size(g->window, dw, dh);
        return dw == w && dh == h;
    });
    if (dw != w || dh != h) std::exit(14);
    if (g->frame_time_ms != frame) std::exit(15);  // 60 stays 60
    if (platform_window_get_title(g->window) != "Tarmino") std::exit(16);
    if (!g->enter_windowed_mode() || g->fullscreen != 0) std::exit(17);
    if (!platform_window_is_shown(g->window)) std::exit(18);
    // A size the display cannot give: refused, the display keeps its mode.
    g->set_screen_mode(800, 600, 0, 0);
    if (g->enter_fullscreen()) std::exit(19);
    int mw = 0, mh = 0, mb = 0;
    platform_desktop_mode(mw, mh, mb);
    if (mw != w || mh != h) std::exit(20);
    delete g;
    std::exit(0);
}
}  // namespace

TEST(ScreenModesOwnDisplay, FullscreenOnADisplayWithTheExactMode) {
    test_temp_dir();
    OwnDisplay display(640, 480);
    if (display.name.empty()) GTEST_SKIP() << "Xvfb could not be started";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv own_display("DISPLAY", display.name.c_str());
    EXPECT_EXIT(fullscreen_round_trip(640, 480, 0), ::testing::ExitedWithCode(0), "");
    // A depth the display refuses, with a size it has: the size alone is asked.
    EXPECT_EXIT(fullscreen_round_trip(640, 480, 16), ::testing::ExitedWithCode(0), "");
}

namespace {
// Runs in a fresh process on a display whose work area is (100, 40, 900, 700).
[[noreturn]] void centre_in_offset_work_area() {
    OpenGLRainbows* g = new OpenGLRainbows();
    if (!g->create_window(640, 480, 0, 60, 0)) std::exit(10);
    PlatformRect area;
    if (!platform_display_work_area(g->window, area)) std::exit(11);
    if (area.x != 100 || area.y != 40 || area.w != 900 || area.h != 700) std::exit(2);  // not honoured here
    g->enter_windowed_mode();
    int x = 0, y = 0;
    // Counted from the work area's corner: (100 + 130, 40 + 110), not (130, 110).
    settle(g, [&] {
        platform_window_get_position(g->window, x, y);
        return x == 230 && y == 150;
    });
    if (x != 230 || y != 150) std::exit(12);
    delete g;
    std::exit(0);
}
}  // namespace

// A panel at the top and the left leaves a work area that starts away from
// the screen's corner; the window is centred inside it, not beside it.
TEST(ScreenModesOwnDisplay, WindowIsCentredInAWorkAreaAwayFromTheCorner) {
    test_temp_dir();
    // Without a reset when its last client leaves, the server keeps the
    // property that xprop sets until the test's own client reads it.
    OwnDisplay display(1024, 768, "-noreset");
    if (display.name.empty()) GTEST_SKIP() << "Xvfb could not be started";
    const std::string set_area = "DISPLAY=" + display.name +
                                 " xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '100, 40, 900, 700'"
                                 " >/dev/null 2>&1";
    if (std::system(set_area.c_str()) != 0) GTEST_SKIP() << "xprop (x11-utils) is needed to set a work area";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv own_display("DISPLAY", display.name.c_str());
    EXPECT_EXIT(centre_in_offset_work_area(), ::testing::ExitedWithCode(0), "");
}

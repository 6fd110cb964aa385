// A video's picture drawn into a real window (under a display) through the
// hooks start-up installs, read back: scaled into its destination, the rest
// cleared to black, the GL state as it was before.
#include "gfx2d/video_picture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/video_player.h"
#include "core/runtime_record.h"
#include "frame/runtime_hooks.h"
#include "gfx2d/gl_context.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "tests/support/audio_test_support.h"
#include "tests/support/video_fixture.h"

namespace {

double g_now = 0;

const std::vector<Rgb> kColours = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 255}, {0, 0, 0},
                                   {255, 255, 0}, {0, 255, 255}, {255, 0, 255},  {128, 128, 128}, {255, 128, 0}};

// A shown 128x128 window with a current context as the main window, the
// runtime's picture hooks installed.
class VideoPlayerDrawing : public ::testing::Test {
protected:
    uint32_t window = 0;
    PlatformGlContext ctx{};
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !platform_video_init()) GTEST_SKIP() << "no display";
        window = platform_window_create("video", 128, 128, PlatformGlAttributes{});
        if (!window) GTEST_SKIP() << "no GL window";
        ctx = platform_gl_create_context(window);
        if (!ctx) GTEST_SKIP() << "no GL context";
        platform_window_show(window);
        g_runtime.main_window = window;
        runtime_install_video_picture_hooks();
    }
    void TearDown() override {
        video_picture_release();
        video_player_set_picture_sink(VideoPictureSink{});
        g_runtime.main_window = 0;
        if (ctx) {
            platform_gl_make_current(0, nullptr);
            platform_gl_delete_context(ctx);
        }
        if (window) platform_window_destroy(window);
    }
};

// The picture drawn into a shown window: scaled into its destination, the
// rest cleared to black, the GL state as it was before.
TEST_F(VideoPlayerDrawing, PictureFillsItsDestinationAndLeavesTheGlStateAlone) {
    TempFolder tmp;
    std::string path = tmp / "clip.avi";
    ASSERT_TRUE(make_video(path, "mpeg4", 64, 48, 10, kColours));

    glEnable(GL_BLEND);
    glViewport(3, 4, 50, 60);
    // A second texture unit left on with a black texture must not darken it.
    gl_load_entry_points();
    GLuint black = 0;
    if (gl_ext.glActiveTextureARB) {
        const uint8_t px[4] = {0, 0, 0, 255};
        gl_ext.glActiveTextureARB(GL_TEXTURE1_ARB);
        glGenTextures(1, &black);
        glBindTexture(GL_TEXTURE_2D, black);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glEnable(GL_TEXTURE_2D);
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    // An offscreen screen left current: the picture still goes to the window,
    // and the screen is current again afterwards, its pixels untouched.
    using GenFb = void (*)(GLsizei, GLuint*);
    using BindFb = void (*)(GLenum, GLuint);
    using AttachTex = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
    using DeleteFb = void (*)(GLsizei, const GLuint*);
    auto gen_fb = reinterpret_cast<GenFb>(platform_gl_get_proc("glGenFramebuffersEXT"));
    auto bind_fb = reinterpret_cast<BindFb>(platform_gl_get_proc("glBindFramebufferEXT"));
    auto attach = reinterpret_cast<AttachTex>(platform_gl_get_proc("glFramebufferTexture2DEXT"));
    auto delete_fb = reinterpret_cast<DeleteFb>(platform_gl_get_proc("glDeleteFramebuffersEXT"));
    GLuint screen = 0, screen_tex = 0;
    if (gen_fb && bind_fb && attach && delete_fb) {
        glGenTextures(1, &screen_tex);
        glBindTexture(GL_TEXTURE_2D, screen_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        gen_fb(1, &screen);
        bind_fb(GL_FRAMEBUFFER_EXT, screen);
        attach(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, screen_tex, 0);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    MediaPlayer* w = video_player_open(path.c_str());
    ASSERT_NE(w, nullptr);
    MediaRect dest{0, 16, 128, 112};  // 64x48 scaled by 2, centred
    w->set_destination(dest);
    g_now = 0;
    video_player_set_clock([] { return g_now; });
    w->play();
    g_now = 250;  // frame 2: blue
    w->position_ms();

    if (screen) {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        EXPECT_EQ(GLuint(bound), screen);
        uint8_t px[4] = {};
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[2], 0);
        bind_fb(GL_FRAMEBUFFER_EXT, 0);
        delete_fb(1, &screen);
        glDeleteTextures(1, &screen_tex);
    }
    uint8_t centre[4] = {}, band[4] = {};
    // A window that the display has not mapped yet has no front pixels to
    // read; this driver's swap copies, so the back buffer still holds them.
    glReadBuffer(GL_BACK);
    glReadPixels(64, 64, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glReadPixels(64, 128 - 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, band);  // above the picture
    EXPECT_NEAR(centre[0], 0, 20) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
    EXPECT_NEAR(centre[1], 0, 20);
    EXPECT_NEAR(centre[2], 255, 20);
    EXPECT_EQ(band[0] | band[1] | band[2], 0);

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    if (gl_ext.glActiveTextureARB) {
        gl_ext.glActiveTextureARB(GL_TEXTURE1_ARB);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));  // as the game left it
        glDisable(GL_TEXTURE_2D);
        glDeleteTextures(1, &black);
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 3);
    EXPECT_EQ(vp[3], 60);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);

    media_close(w);
    video_player_set_clock(nullptr);
}

// Smoothing reads the texels beyond a picture's last row and column (the
// texture is a power of two in size): those must repeat the edge, also when a
// larger picture of another colour was drawn before.
TEST_F(VideoPlayerDrawing, EdgesOfThePictureKeepTheirColour) {
    const std::vector<uint8_t> white(64 * 48 * 4, 255);
    struct Case {
        int w, h;
        MediaRect dest;
    };
    // Magnified, minified and an odd size, each into its own destination.
    for (const Case& c : {Case{60, 44, {4, 20, 124, 108}}, Case{37, 29, {10, 10, 121, 97}},
                          Case{61, 45, {20, 30, 50, 52}}}) {
        video_picture_draw(white.data(), 64, 48, 0, 0, 128, 96);
        std::vector<uint8_t> red(static_cast<size_t>(c.w) * c.h * 4);
        for (size_t i = 0; i < red.size(); i += 4) {
            red[i] = 255;
            red[i + 3] = 255;
        }
        video_picture_draw(red.data(), c.w, c.h, c.dest.left, c.dest.top, c.dest.right, c.dest.bottom);
        glReadBuffer(GL_BACK);
        std::vector<uint8_t> px(128 * 128 * 4);
        glReadPixels(0, 0, 128, 128, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // Every pixel on the destination's border, read bottom-up from GL.
        auto at = [&](int x, int y) { return px.data() + (static_cast<size_t>(127 - y) * 128 + x) * 4; };
        int wrong = 0;
        std::string first;
        auto check = [&](int x, int y) {
            const uint8_t* p = at(x, y);
            if (p[0] >= 250 && p[1] <= 4 && p[2] <= 4) return;
            if (wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is %02x%02x%02x", x, y, p[0], p[1], p[2]);
                first = text;
            }
        };
        for (int x = c.dest.left; x < c.dest.right; ++x) {
            check(x, c.dest.top);
            check(x, c.dest.bottom - 1);
        }
        for (int y = c.dest.top; y < c.dest.bottom; ++y) {
            check(c.dest.left, y);
            check(c.dest.right - 1, y);
        }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << ": first " << first;
    }
}

}  // namespace

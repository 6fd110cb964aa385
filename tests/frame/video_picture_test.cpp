// A video's picture drawn into a real window (under a display) through the
// hooks start-up installs, read back: scaled into its destination, the rest
// cleared to black, the GL state as it was before.
#include "gfx2d/video_picture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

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

// The picture drawn into a shown window: scaled into its destination, the
// rest cleared to black, the GL state as it was before.
TEST(VideoPlayerDrawing, PictureFillsItsDestinationAndLeavesTheGlStateAlone) {
    if (!std::getenv("DISPLAY") || !platform_video_init()) GTEST_SKIP() << "no display";
    uint32_t window = platform_window_create("video", 128, 128, PlatformGlAttributes{});
    if (!window) GTEST_SKIP() << "no GL window";
    PlatformGlContext ctx = platform_gl_create_context(window);
    if (!ctx) {
        platform_window_destroy(window);
        GTEST_SKIP() << "no GL context";
    }
    platform_window_show(window);
    g_runtime.main_window = window;
    runtime_install_video_picture_hooks();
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
    video_player_set_picture_sink(VideoPictureSink{});
    g_runtime.main_window = 0;
    platform_gl_make_current(0, nullptr);
    platform_gl_delete_context(ctx);
    platform_window_destroy(window);
}

}  // namespace

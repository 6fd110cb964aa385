// Creating the window and context: size, attributes, hidden until a mode
// shows it, the trace lines, the entry points and the default 2D state.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "gfx2d/gl_context.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "platform/gl.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "tests/support/window_fixture.h"

// These tests create real windows with an OpenGL context and compare three views of the result:
// the fields of the graphics object, the state the driver reports, and the trace log. The fixture
// tests look at a window that is already made, and one of them adds a second window to the same
// object. The tests after them create their own objects, and those that depend on once-per-process
// state run in a child process that reports through its exit code.
class WindowCreation : public WindowFixture {};

TEST_F(WindowCreation, HiddenWindowOfTheAskedSizeWithTheAskedAttributes) {
    EXPECT_NE(g->window, 0u);
    EXPECT_FALSE(platform_window_is_shown(g->window));
    int w = 0, h = 0;
    ASSERT_TRUE(platform_window_drawable_size(g->window, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(g->width, 640);
    EXPECT_EQ(g->height, 480);
    EXPECT_EQ(g->fullscreen, 0);
    EXPECT_EQ(g->colour_bits, 24);  // 0 asked: the desktop's depth
    EXPECT_EQ(platform_window_get_title(g->window), "Tarmino");
    ASSERT_NE(g->gl_context, nullptr);
    // The context has to be current on this thread, because the glGet calls below ask whichever
    // context is current.
    EXPECT_EQ(platform_gl_current_context(), g->gl_context);
    GLint depth = 0, stencil = 0, doublebuffer = 0, red = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_DOUBLEBUFFER, &doublebuffer);
    glGetIntegerv(GL_RED_BITS, &red);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);
    EXPECT_EQ(doublebuffer, GL_TRUE);
    EXPECT_EQ(red, 8);
    // At 60 frames a second a frame lasts about 16.67 ms; the value is kept as a double, not
    // rounded to whole milliseconds.
    EXPECT_DOUBLE_EQ(g->frame_time_ms, 1000.0 / 60.0);
}

TEST_F(WindowCreation, TraceLinesInOrderAndNoOverflowFromTheLongExtensionList) {
    const std::string log = error_log_text();
    size_t at = 0;
    for (const char* line : {"WIN32 init video\n", "get accurate timer - 1st call\n", "flip - 1st call\n",
                             "Texture size limit: ", "init fbo\n", "2D VP\n", "OGRB init [OK]\n"}) {
        // Each search starts where the previous line was found, so a line that is logged too early
        // counts as missing. Other lines may stand between the listed ones.
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << log;
        at = found;
    }
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(ext, nullptr);
    if (g->bgra_supported) {
        EXPECT_NE(log.find("BGRA ext supported\n"), std::string::npos);
    } else {
        // The whole list, however long, reaches the log intact.
        EXPECT_NE(log.find(std::string("BGRA ext NOT supported\n") + ext + "\n"), std::string::npos);
    }
}

TEST_F(WindowCreation, EntryPointsLoadedOnlyForListedExtensions) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(ext, nullptr);
    // Which extensions exist depends on the driver, so the pointers are required only when the
    // extension is listed; otherwise the block is skipped.
    if (std::strstr(ext, "GL_ARB_multitexture")) {
        EXPECT_NE(gl_ext.glActiveTextureARB, nullptr);
        EXPECT_NE(gl_ext.glGetBufferParameterivARB, nullptr);
    }
    if (std::strstr(ext, "GL_ARB_fragment_program")) {
        EXPECT_NE(gl_ext.glCreateProgramObjectARB, nullptr);
        EXPECT_NE(gl_ext.glVertexAttrib1fARB, nullptr);
    }
    // Either name is enough for the flag. The second is matched without its vendor prefix, so any
    // vendor's form of it counts.
    EXPECT_EQ(g->bgra_supported,
              (std::strstr(ext, "GL_EXT_bgra") || std::strstr(ext, "_texture_format_BGRA8888")) ? 1 : 0);
}

TEST_F(WindowCreation, DefaultTwoDimensionalState) {
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    for (GLenum off : {GL_DEPTH_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_LINE_SMOOTH,
                       GL_DITHER, GL_TEXTURE_2D})
        EXPECT_FALSE(glIsEnabled(off)) << std::hex << off;
    GLint shade = 0, src = 0, dst = 0, front = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(shade, GL_FLAT);
    // With this pair a drawn pixel is mixed as source * alpha + destination * (1 - alpha), so
    // alpha 1 covers the background fully.
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(front, GL_CCW);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (float c : colour) EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(g->alpha, 1.0f);
    EXPECT_EQ(g->alpha_ref, 1.0f);
    // The cache must agree with what glIsEnabled reported above: 1 for blending, 0 for the depth
    // test. A cache out of step with the driver would misreport the state to code that relies on
    // it.
    EXPECT_EQ(gl_enable_cache.entries[GLC_BLEND], 1);
    EXPECT_EQ(gl_enable_cache.entries[GLC_DEPTH_TEST], 0);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 640);
    EXPECT_EQ(vp[3], 480);
}

TEST_F(WindowCreation, SecondWindowReusesTheContextSoTexturesSurvive) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // glGenTextures only reserves a name; the first bind makes it a texture object. Without this
    // bind glIsTexture would be false even in a surviving context.
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const void* context = g->gl_context;
    // create_window puts a new id into the object, so the first window can be destroyed at the end
    // only through the id kept here.
    const uint32_t first = g->window;
    ASSERT_TRUE(g->create_window(320, 200, 0, 0, 0));
    EXPECT_NE(g->window, first);
    EXPECT_EQ(g->gl_context, context);
    EXPECT_TRUE(glIsTexture(tex));
    // A frame rate of 0 can't be divided into 1000, so it yields a fixed 2 ms.
    EXPECT_DOUBLE_EQ(g->frame_time_ms, 2.0);  // fps 0
    platform_window_destroy(first);
}

TEST(WindowCreationOptions, MultisampleRequestFallsBackAndStillMakesAContext) {
    test_temp_dir();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    auto g = std::make_unique<OpenGLRainbows>();
    ASSERT_TRUE(g->create_window(200, 100, 0, 60, 4));
    const int samples = platform_gl_samples();
    // Four samples are a request, not a demand. The driver may grant fewer or none, and creation
    // must succeed all the same.
    EXPECT_TRUE(samples == 4 || samples == 2 || samples == 1 || samples == 0) << samples;
}

TEST(WindowCreationOptions, NoDisplayIsAFailureNotASuccess) {
    test_temp_dir();
    // The threadsafe style starts the test program anew for the child instead of just forking, so
    // the child doesn't inherit a video subsystem that is already running. The child exits with 0
    // when create_window returned false, which makes a reported success the failing case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The video subsystem is up in this process once any other test ran; a
    // separate process sees the missing display.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_VIDEODRIVER", "x11", 1);
            OpenGLRainbows* g = new OpenGLRainbows();
            const bool ok = g->create_window(640, 480, 0, 60, 0);
            std::exit(ok ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child wrote this line and the parent reads it here, so the log must outlive the process
    // that wrote it.
    EXPECT_NE(error_log_text().find("cannot create the game window"), std::string::npos);
}

namespace {
// Counts the boxes within the child process; the parent's copy stays at 0.
int g_boxes = 0;
std::string g_box_text;
// Stands in for the real message box, so no dialog waits for a click. Caption and text are joined
// with a bar so that one comparison covers both.
void count_box(const char* caption, const char* text) {
    ++g_boxes;
    g_box_text = std::string(caption) + "|" + text;
}
}  // namespace

// The child creates two windows, and with a software renderer exactly one box may appear, carrying
// the text of the driver file in the current directory. With a hardware renderer neither box nor
// log line may appear, so the test has something to check on both. Exit codes 10 to 14 tell which
// condition failed.
TEST(WindowCreationOptions, SoftwareRendererWarnsOncePerProcessWithTheDriverText) {
    test_temp_dir();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: the warning has not been shown in it yet.
    EXPECT_EXIT(
        {
            platform_message_box_set_hook(count_box);
            std::filesystem::current_path(test_temp_dir());
            { std::ofstream("opengldriver.txt") << "Get a real driver."; }
            error_log_clear();
            OpenGLRainbows* g = new OpenGLRainbows();
            if (!g->create_window(64, 64, 0, 60, 0)) std::exit(10);
            const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            const bool software = gl_renderer_is_software(renderer);
            if (!g->create_window(64, 64, 0, 60, 0)) std::exit(11);
            const bool logged =
                error_log_text().find("*** OpenGL Software Emulation - update driver!\n") != std::string::npos;
            if (software && (g_boxes != 1 || !logged)) std::exit(12);
            if (software && g_box_text != "No OpenGL Hardware Drivers|Get a real driver.") std::exit(13);
            if (!software && (g_boxes != 0 || logged)) std::exit(14);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A driver without the BGRA extension: the whole extension list, kilobytes
// long, goes to the log after the line that says so, cut nowhere. Mesa hides
// an extension when asked through its override variable, read once per process.
TEST(WindowCreationOptions, WithoutBgraTheWholeExtensionListIsLogged) {
    test_temp_dir();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 is a pass, and 2 means the driver gave no usable case, which is accepted too.
    // The list must have at least 1024 characters, so a short one can't pass for the long case,
    // and must be followed directly by the texture size line, so a cut or an insertion is noticed.
    EXPECT_EXIT(
        {
            setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_bgra", 1);
            error_log_clear();
            OpenGLRainbows* g = new OpenGLRainbows();
            if (!g->create_window(64, 64, 0, 60, 0)) std::exit(10);
            const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            if (!ext || std::strstr(ext, "GL_EXT_bgra") || std::strstr(ext, "_texture_format_BGRA8888"))
                std::exit(2);  // not a driver that takes the override: nothing to show
            if (g->bgra_supported != 0) std::exit(11);
            if (std::strlen(ext) < 1024) std::exit(12);
            const std::string log = error_log_text();
            const std::string line = std::string("BGRA ext NOT supported\n") + ext + "\n";
            if (log.find(line + "Texture size limit: ") == std::string::npos) std::exit(13);
            std::exit(0);
        },
        [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2); }, "");
}

// Presenting a frame on a real context: the swap, the frame-start clear
// (or background 0 in its place), the due time, and the small state setters.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "gfx2d/frame_pacing.h"
#include "gfx2d/graphics.h"
#include "platform/gl.h"
#include "tests/support/window_fixture.h"

namespace {
// Drives the frame-start clear and present_frame on a real window, then reads colours, depths and
// GL state back. Tests first paint the back buffer or depth buffer with a known value, so that a
// clear, a background drawn in its place and no clear at all each leave a different result. The
// swap is watched by an observer that samples the buffer at that moment, while pixels read after
// present_frame returns belong to the next frame. The depth clear follows its own pending flag,
// apart from the colour clear.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }
// Rows count from the bottom of the window, as in OpenGL. The read buffer goes back to GL_BACK,
// which the other reads here expect.
Rgb pixel_at(int x, int y, GLenum buffer = GL_BACK) {
    unsigned char p[4] = {};
    glReadBuffer(buffer);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glReadBuffer(GL_BACK);
    return {p[0], p[1], p[2]};
}
// The starting -1 lies outside the depth range of 0 to 1, so a read that fails cannot pass for a
// depth.
float depth_at(int x, int y) {
    float d = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}
// Fills the back buffer, leaving the clear colour as the graphics object set it.
void fill_back_buffer(float r, float g, float b) {
    GLfloat keep[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, keep);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(keep[0], keep[1], keep[2], keep[3]);
}
}  // namespace

class Present : public WindowFixture {};

TEST_F(Present, ClearToColourTakesBbggrrAndClearsAtOnce) {
    g->clear_to_colour(0x0000FF);  // red
    EXPECT_EQ(pixel_at(10, 10), (Rgb{255, 0, 0}));
    // Blue FF, green 80, red 00 gives (0, 128, 255).
    g->clear_to_colour(0xFF8000);
    EXPECT_EQ(pixel_at(10, 10), (Rgb{0, 128, 255}));
    EXPECT_EQ(g->clear_colour_enabled, 1);
}

namespace {
// The observer receives only the window, so it leaves its findings in these two lists; the test
// empties them before use.
std::vector<uint32_t> g_swapped;
std::vector<Rgb> g_at_swap;
// Has to run before the buffers are exchanged, since it reads the back buffer to see the finished
// frame.
void note_swap(uint32_t window) {
    g_swapped.push_back(window);
    g_at_swap.push_back(pixel_at(5, 5));
}
}  // namespace

TEST_F(Present, SwapsTheDrawnFrameThenClearsTheNewBackBuffer) {
    // This clears at once, so it must come before the green fill or it would wipe it.
    g->clear_to_colour(0x000000);
    fill_back_buffer(0, 1, 0);
    g->set_frame_rate(1000, false);
    g->next_due_ms = pace_clock_ms();
    g_swapped.clear();
    g_at_swap.clear();
    platform_gl_set_swap_observer(note_swap);
    const bool ok = g->present_frame(nullptr);
    // Taken off before the checks, because a failed ASSERT leaves the test and would keep the
    // observer installed for later ones.
    platform_gl_set_swap_observer(nullptr);
    EXPECT_TRUE(ok);
    // Exactly one swap, on our own window; the check also guards the index 0 below.
    ASSERT_EQ(g_swapped, std::vector<uint32_t>{g->window});
    EXPECT_EQ(g_at_swap[0], (Rgb{0, 255, 0}));  // the frame as drawn went out
    EXPECT_EQ(pixel_at(5, 5), (Rgb{0, 0, 0}));  // and the next one starts cleared
}

TEST_F(Present, NoColourClearKeepsTheBackBufferButDoesAPendingDepthClear) {
    g->clear_to_colour(-1);
    EXPECT_EQ(g->clear_colour_enabled, 0);
    fill_back_buffer(0, 0, 1);
    // Puts 0.25 in the depth buffer, then restores the clear value, so a real depth clear shows as
    // 1.0.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    g->depth_clear_pending = 1;
    g->clear_frame();
    EXPECT_EQ(pixel_at(3, 3), (Rgb{0, 0, 255}));
    EXPECT_NEAR(depth_at(3, 3), 1.0f, 1e-6);
    EXPECT_EQ(g->depth_clear_pending, 0);
    // Nothing pending: nothing at all happens.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    g->clear_frame();
    EXPECT_NEAR(depth_at(3, 3), 0.25f, 1e-6);
}

TEST_F(Present, BackgroundSlotZeroReplacesTheColourClearButNotADepthClear) {
    // One 16x16 piece of solid green at the top-left corner.
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Starts as zeros, so setting bytes 1 and 3 of each pixel gives opaque green.
    std::vector<unsigned char> green(16 * 16 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        green[i + 3] = 255;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
    BackgroundSlot& b = g->backgrounds[0];
    b.texture[0] = tex;
    b.texture_width[0] = 16;
    b.texture_height[0] = 16;
    b.piece_width[0] = 16;
    b.piece_height[0] = 16;
    b.columns = 1;
    b.rows = 1;

    g->clear_to_colour(0x000000);
    fill_back_buffer(1, 0, 0);
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    g->depth_clear_pending = 1;
    g->clear_frame();
    // 472 from the bottom is row 7 from the top, inside the 16-pixel piece.
    EXPECT_EQ(pixel_at(8, 480 - 8), (Rgb{0, 255, 0}));  // the piece
    EXPECT_EQ(pixel_at(300, 200), (Rgb{255, 0, 0}));    // not cleared, though clearing is on
    EXPECT_NEAR(depth_at(300, 200), 1.0f, 1e-6);
    EXPECT_EQ(g->depth_clear_pending, 0);
}

TEST_F(Present, DueTimeMovesOnByExactlyOneFrameWhenOnTime) {
    g->set_frame_rate(1, false);  // a frame of one second: no machine is that late
    const double d = pace_clock_ms() + 3.0;
    g->next_due_ms = d;
    g->present_frame(nullptr);
    // The next due time is counted from the old one, not from when the call returned, so small
    // waiting errors do not add up.
    EXPECT_DOUBLE_EQ(g->next_due_ms, d + 1000.0);
    // A new rate changes the frame time but not the due time.
    g->set_frame_rate(0, false);
    // A rate of 0 gives a 2 ms frame instead of a division by zero.
    EXPECT_DOUBLE_EQ(g->frame_time_ms, 2.0);
    EXPECT_DOUBLE_EQ(g->next_due_ms, d + 1000.0);
}

TEST_F(Present, AlphaTestAndTextureFilter) {
    g->set_alpha_test(0.5f);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    GLint func = 0;
    GLfloat ref = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(func, GL_GREATER);
    EXPECT_FLOAT_EQ(ref, 0.5f);
    EXPECT_FLOAT_EQ(g->alpha_ref, 0.5f);
    // Values above 1 are held at 1.0, and the test is switched off: with GL_GREATER, no alpha
    // could exceed 1.
    g->set_alpha_test(1.5f);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FLOAT_EQ(g->alpha_ref, 1.0f);

    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    for (uint8_t smooth : {0, 1}) {
        // Filters are stored in the texture object, so tex must be bound when apply_texture_filter
        // runs.
        g->set_smoothing(smooth);
        g->apply_texture_filter();
        GLint min = 0, mag = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        const GLint want = smooth ? GL_LINEAR : GL_NEAREST;
        EXPECT_EQ(min, want);
        EXPECT_EQ(mag, want);
    }
    glDeleteTextures(1, &tex);
}

// Orientation transforms between game coordinates and window pixels, and
// the viewport they produce on a real context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "gfx2d/graphics.h"
#include "tests/support/window_fixture.h"

namespace {
// These tests check how game coordinates become window pixels under four screen orientations, and
// how a viewport request becomes OpenGL state. Points, deltas and rectangles need only the size
// and orientation set by this helper, so those tests run with no window or context. The viewport
// tests use the fixture's real context, set the orientation, call set_viewport and then read back
// both the driver's state and the stored copy. Orientations 1 and 3 swap the axes, so a 640x480
// window holds a 480x640 game area.
std::unique_ptr<OpenGLRainbows> object_of(int w, int h, int orientation) {
  auto g = std::make_unique<OpenGLRainbows>();
  g->width = w;
  g->height = h;
  g->orientation = orientation;
  return g;
}
}  // namespace

// On this window orientation 1 maps (x, y) to (639 - y, x), so (10, 20) gives (619, 10);
// orientation 2 gives (639 - x, 479 - y) and orientation 3 gives (y, 479 - x). The corner rows pin
// the last pixel: subtracting from 640 instead of 639 would put (0, 0) outside the window.
TEST(Orientation, PointsOnA640x480Window) {
  struct Case {
    int o, x, y, wx, wy;
  } cases[] = {
      {0, 0, 0, 0, 0},     {0, 10, 20, 10, 20},
      {1, 0, 0, 639, 0},   {1, 479, 639, 0, 479}, {1, 10, 20, 619, 10},
      {2, 0, 0, 639, 479}, {2, 639, 479, 0, 0},
      {3, 0, 0, 0, 479},   {3, 10, 20, 20, 469},
      {4, 10, 20, 10, 20}, {-1, 10, 20, 10, 20},  // out of range behaves as upright
  };
  for (const Case& k : cases) {
    auto g = object_of(640, 480, k.o);
    int wx = -1, wy = -1;
    g->orient_point(k.x, k.y, wx, wy);
    EXPECT_EQ(wx, k.wx) << "o" << k.o << " (" << k.x << "," << k.y << ")";
    EXPECT_EQ(wy, k.wy) << "o" << k.o << " (" << k.x << "," << k.y << ")";
  }
}

TEST(Orientation, UnorientUndoesOrientOverTheWholeGameArea) {
  for (int o = 0; o < 4; ++o) {
    auto g = object_of(640, 480, o);
    const int gw = (o == 1 || o == 3) ? 480 : 640;
    const int gh = (o == 1 || o == 3) ? 640 : 480;
    for (int y = 0; y < gh; y += 7)
      for (int x = 0; x < gw; x += 5) {
        int wx, wy, bx, by;
        g->orient_point(x, y, wx, wy);
        // The round trip alone would also pass for a mapping shifted by a pixel both ways, so the
        // range is checked before the point is turned back.
        ASSERT_TRUE(wx >= 0 && wx < 640 && wy >= 0 && wy < 480) << o << " " << x << "," << y;
        g->unorient_point(wx, wy, bx, by);
        ASSERT_EQ(bx, x) << "o" << o;
        ASSERT_EQ(by, y) << "o" << o;
      }
  }
}

TEST(Orientation, DeltasAndRectangles) {
  struct Case {
    int o;
    int dx, dy, odx, ody;
    int rx, ry, rw, rh;  // orient_rect of (10, 20, 100, 50)
  } cases[] = {
      {0, 3, 4, 3, 4, 10, 20, 100, 50},
      {1, 3, 4, -4, 3, 619, 10, -50, 100},
      {2, 3, 4, -3, -4, 629, 459, -100, -50},
      {3, 3, 4, 4, -3, 20, 469, 50, -100},
  };
  for (const Case& k : cases) {
    auto g = object_of(640, 480, k.o);
    int a = k.dx, b = k.dy;
    // Under orientation 1 the result is (-dy, dx). Writing the first output before reading both
    // inputs would turn (3, 4) into (-4, -4) instead of (-4, 3).
    g->orient_delta(a, b, a, b);  // the outputs may be the inputs
    EXPECT_EQ(a, k.odx) << k.o;
    EXPECT_EQ(b, k.ody) << k.o;
    int x, y, w, h;
    g->orient_rect(10, 20, 100, 50, x, y, w, h);
    EXPECT_EQ(x, k.rx) << k.o;
    EXPECT_EQ(y, k.ry) << k.o;
    EXPECT_EQ(w, k.rw) << k.o;
    EXPECT_EQ(h, k.rh) << k.o;
    int cx, cy, cw, ch;
    g->orient_rect_copy(10, 20, 100, 50, cx, cy, cw, ch);
    EXPECT_EQ(cx, x);
    EXPECT_EQ(cy, y);
    // For the turned orientations the copy variant keeps the position but flips both size signs:
    // orientation 1 gives (-50, 100) from orient_rect and (50, -100) here.
    const bool turned = k.o == 1 || k.o == 3;
    EXPECT_EQ(cw, turned ? -w : w) << k.o;
    EXPECT_EQ(ch, turned ? -h : h) << k.o;
  }
}

class ViewportTest : public WindowFixture {};

// OpenGL counts y from the bottom, the game from the top. Under orientation 1 the part (10, 20,
// 100, 50) covers window x 640 - 20 - 50 = 570 and GL y 480 - 10 - 100 = 370, sized 50x100. The
// stored rectangle stays in game coordinates.
TEST_F(ViewportTest, WholeWindowAndPartsInEveryOrientation) {
  struct Case {
    int o, x, y, w, h;
    GLint gl[4];
    int32_t stored[4];
  } cases[] = {
      {0, 0, 0, 0, 0, {0, 0, 640, 480}, {0, 0, 640, 480}},
      {1, 0, 0, 0, 0, {0, 0, 640, 480}, {0, 0, 480, 640}},
      {1, 10, 20, 100, 50, {570, 370, 50, 100}, {10, 20, 100, 50}},
      {2, 10, 20, 100, 50, {530, 20, 100, 50}, {10, 20, 100, 50}},
      {3, 10, 20, 100, 50, {20, 10, 50, 100}, {10, 20, 100, 50}},
      {0, 5, 5, 0, 100, {0, 0, 640, 480}, {0, 0, 640, 480}},  // w 0: the whole window
      {0, 10, 20, 100, 50, {10, 410, 100, 50}, {10, 20, 100, 50}},
  };
  for (const Case& k : cases) {
    g->orientation = k.o;
    g->set_viewport(k.x, k.y, k.w, k.h);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vp[i], k.gl[i]) << "o" << k.o << " i" << i;
    const int32_t* stored = g->get_viewport();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stored[i], k.stored[i]) << "o" << k.o << " i" << i;
    // The matrix mode must be back on modelview, or later matrix calls would change the projection
    // instead.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
}

TEST_F(ViewportTest, ProjectionIsTheTurnedOrthographicMatrix) {
  g->orientation = 1;
  g->set_viewport(0, 0, 0, 0);
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  // Game point (0, 0) lands on the window's top-right corner, (480, 640) on
  // its bottom-left: in clip space (1, 1) and (-1, -1).
  auto clip = [&](float x, float y, float& cx, float& cy) {
    // OpenGL returns matrices column by column, so the x row is m[0], m[4], m[12]. The z term
    // drops out because z is 0.
    cx = m[0] * x + m[4] * y + m[12];
    cy = m[1] * x + m[5] * y + m[13];
  };
  float cx, cy;
  clip(0, 0, cx, cy);
  EXPECT_NEAR(cx, 1.0f, 1e-5);
  EXPECT_NEAR(cy, 1.0f, 1e-5);
  clip(480, 640, cx, cy);
  EXPECT_NEAR(cx, -1.0f, 1e-5);
  EXPECT_NEAR(cy, -1.0f, 1e-5);
}

TEST_F(ViewportTest, BoundScreenUsesItsOwnSizeWhateverTheOrientation) {
  g->sprites[7].image_height = 100;
  g->screens[3].width = 200;
  g->screens[3].height = 100;
  g->screens[3].sprite = 7;
  g->current_screen = 3;
  for (int o = 0; o < 4; ++o) {
    g->orientation = o;
    GLint vp[4];
    g->set_viewport(0, 0, 0, 0);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], 200);
    EXPECT_EQ(vp[3], 100);
    g->set_viewport(10, 20, 50, 30);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 10);
    // The bound screen's height of 100 replaces the window's: 100 - 20 - 30 = 50 from the bottom.
    EXPECT_EQ(vp[1], 50);
    EXPECT_EQ(vp[2], 50);
    EXPECT_EQ(vp[3], 30);
  }
  g->current_screen = -1;
  g->screens[3] = ScreenEntry{};
}

TEST_F(ViewportTest, GetViewportReturnsOneStaticCopy) {
  g->orientation = 0;
  g->set_viewport(1, 2, 3, 4);
  const int32_t* a = g->get_viewport();
  g->set_viewport(5, 6, 7, 8);
  const int32_t* b = g->get_viewport();
  // Both calls return the same address, so the second one overwrites what the first pointer shows.
  // A caller that needs an older viewport has to copy the four numbers.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0], 5);
}

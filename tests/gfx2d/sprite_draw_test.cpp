// Sprite and animation drawing, read back from the frame: placement, stretching, mirroring,
// turning and zooming, frames of sheets, billboards, texture units, and that the sprite queue
// draws exactly what one-by-one drawing draws.
#include <gtest/gtest.h>

#include "gfx2d/gl_context.h"
#include "gfx2d/polygon_list.h"
#include "gfx2d/sprite_draw.h"
#include "tests/support/gl_fixture.h"

namespace {

// Draws pictures of known flat colours through the drawing object g, reads the finished frame
// back, and compares blocks of pixels with the exact colours they must hold. Most tests follow one
// path: make a sprite in a numbered slot, set a frame size if it is a sheet, draw, then call
// read_frame and check with rect_is. Black rectangles just outside a sprite prove that nothing
// spills over. Drawing state lives in g and in GL, so a test that takes two pictures clears the
// frame between them and must put back any setting that would change the second.
class SpriteDraw : public GlFixture {};

// Every pixel of the rectangle has the colour.
::testing::AssertionResult rect_is(const Picture& p, int x0, int y0, int w, int h, uint32_t c) {
    // The expected colour gets full alpha before the comparison, so callers may pass it with any
    // alpha. The scan stops at the first mismatch, and a rectangle of zero width or height passes.
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (p.rgb(x, y) != (c | 0xFF000000u))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << p.rgb(x, y)
                       << ", expected " << (c | 0xFF000000u);
    return ::testing::AssertionSuccess();
}

// A 16 x 8 picture has quadrants of 8 x 4, so at (10, 20) it covers columns 10..25 and rows
// 20..27. The four one-pixel strips at columns 9 and 26 and rows 19 and 28 would catch a sprite
// that is shifted or one pixel too large.
TEST_F(SpriteDraw, WholeSpriteIsPlacedUprightAtItsImageSize) {
    make_quadrant_sprite(1, 16, 8);
    g->draw_sprite(1, 10, 20);
    const Picture p = read_frame();
    EXPECT_TRUE(rect_is(p, 10, 20, 8, 4, RED));
    EXPECT_TRUE(rect_is(p, 18, 20, 8, 4, GREEN));
    EXPECT_TRUE(rect_is(p, 10, 24, 8, 4, BLUE));
    EXPECT_TRUE(rect_is(p, 18, 24, 8, 4, YELLOW));
    EXPECT_TRUE(rect_is(p, 9, 20, 1, 8, BLACK));
    EXPECT_TRUE(rect_is(p, 26, 20, 1, 8, BLACK));
    EXPECT_TRUE(rect_is(p, 10, 19, 16, 1, BLACK));
    EXPECT_TRUE(rect_is(p, 10, 28, 16, 1, BLACK));
}

TEST_F(SpriteDraw, StretchScalesAndNegativeWidthMirrors) {
    make_quadrant_sprite(1, 16, 8);
    // Twice the image size, so each 8 x 4 quadrant becomes 16 x 8 and yellow starts at (116, 108).
    g->stretch_sprite(1, 100, 100, 32, 16);
    g->stretch_sprite(1, 250, 100, -16, 8);  // covers 234..249, left and right swapped
    const Picture p = read_frame();
    EXPECT_TRUE(rect_is(p, 100, 100, 16, 8, RED));
    EXPECT_TRUE(rect_is(p, 116, 108, 16, 8, YELLOW));
    EXPECT_TRUE(rect_is(p, 234, 100, 8, 4, GREEN));
    EXPECT_TRUE(rect_is(p, 242, 100, 8, 4, RED));
    EXPECT_TRUE(rect_is(p, 242, 104, 8, 4, BLUE));
    EXPECT_TRUE(rect_is(p, 233, 100, 1, 8, BLACK));
    EXPECT_TRUE(rect_is(p, 250, 100, 1, 8, BLACK));
}

TEST_F(SpriteDraw, RotationTurnsCounterClockwiseAndZoomGrowsAboutTheCentre) {
    make_quadrant_sprite(1, 16, 16);
    // Quarter turn: the right edge (green over yellow) ends on top.
    g->rotozoom_sprite(1, 100, 100, 90.0f, 1.0f);
    // Zoom 2 about the same centre: 32 x 32 from (192, 92).
    g->rotozoom_sprite(1, 200, 100, 0.0f, 2.0f);
    const Picture p = read_frame();
    // The unzoomed sprite covers 100..115, and each checked block is one pixel smaller on every
    // side than its 8 x 8 quadrant, which leaves out the edge pixels that a turn may round either
    // way.
    EXPECT_TRUE(rect_is(p, 101, 101, 6, 6, GREEN));
    EXPECT_TRUE(rect_is(p, 109, 101, 6, 6, YELLOW));
    EXPECT_TRUE(rect_is(p, 101, 109, 6, 6, RED));
    EXPECT_TRUE(rect_is(p, 109, 109, 6, 6, BLUE));
    // The centre is (208, 108) and the zoomed half side is 16, so the sprite spans 192..223. The
    // black columns at 190 and 226 stand a little off those edges for the same rounding reason.
    EXPECT_TRUE(rect_is(p, 193, 93, 14, 14, RED));
    EXPECT_TRUE(rect_is(p, 209, 109, 14, 14, YELLOW));
    EXPECT_TRUE(rect_is(p, 190, 90, 1, 36, BLACK));
    EXPECT_TRUE(rect_is(p, 226, 90, 1, 36, BLACK));
}

TEST_F(SpriteDraw, UnturnedRotozoomMatchesThePlainDrawInside) {
    make_quadrant_sprite(1, 16, 16);
    g->draw_sprite(1, 0, 0);
    const Picture plain = read_frame(32, 32);
    // Without this clear the plain sprite would still be in the frame and the second picture would
    // match even if rotozoom drew nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    g->rotozoom_sprite(1, 0, 0, 0.0f, 1.0f);
    const Picture turned = read_frame(32, 32);
    // Shows that the plain picture is not blank, since two empty frames would also compare equal.
    EXPECT_TRUE(rect_is(plain, 0, 0, 8, 8, RED));
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x) ASSERT_EQ(plain.at(x, y), turned.at(x, y)) << x << "," << y;
}

// A 100 x 32 sheet of 32 x 16 frames: 3 columns (a partial one ignored), 2 rows.
const uint32_t FRAME_COLOURS[6] = {RED, GREEN, BLUE, YELLOW, WHITE, rgba(0, 255, 255)};
ImageBuffer sheet_picture() {
    return make_picture(100, 32, [](int x, int y) {
        // Pixel (40, 20) is in column 1, row 1, so it takes colour 4, white. Columns 96..99 fall
        // in column 3 and get a grey that belongs to no frame, so grey on screen means the partial
        // column was counted.
        const int column = x / 32, row = y / 16;
        return column < 3 ? FRAME_COLOURS[row * 3 + column] : rgba(128, 128, 128);
    });
}

TEST_F(SpriteDraw, FramesRunRowByRowAcrossWholeColumns) {
    make_sprite(2, sheet_picture());
    g->set_anim_frame_size(2, 32, 16);
    // Frames are 32 wide but 40 apart, leaving black gaps of 8 such as columns 32..39. Were the
    // partial column counted, frame 3 would show grey instead of yellow.
    for (int n = 0; n < 6; ++n) g->draw_anim(2, n, 40 * n, 50);
    const Picture p = read_frame();
    for (int n = 0; n < 6; ++n) EXPECT_TRUE(rect_is(p, 40 * n, 50, 32, 16, FRAME_COLOURS[n])) << n;
    EXPECT_TRUE(rect_is(p, 32, 50, 8, 16, BLACK));
    EXPECT_TRUE(rect_is(p, 0, 66, 32, 1, BLACK));
}

TEST_F(SpriteDraw, FrameMethodsDrawNothingWithoutAFrameSize) {
    make_sprite(2, sheet_picture());
    // One zero side is enough to stop all three frame methods. The sheet itself is loaded, so the
    // black frame cannot come from an empty slot.
    g->set_anim_frame_size(2, 0, 16);
    g->draw_anim(2, 0, 0, 0);
    g->stretch_anim(2, 0, 0, 0, 50, 50);
    g->rotozoom_anim(2, 0, 30, 30, 10.0f, 1.0f);
    const Picture p = read_frame(100, 100);
    EXPECT_TRUE(rect_is(p, 0, 0, 100, 100, BLACK));
}

TEST_F(SpriteDraw, StretchedFrameReachesOneTenthPastItsSize) {
    make_sprite(2, sheet_picture());
    g->set_anim_frame_size(2, 32, 16);
    g->stretch_anim(2, 4, 0, 0, 10, 10);
    const Picture p = read_frame(20, 20);
    EXPECT_TRUE(rect_is(p, 0, 0, 10, 10, WHITE));
    // A pixel is filled when its centre is covered, so an edge at 10.1 still leaves out pixel 10,
    // whose centre is at 10.5.
    EXPECT_TRUE(rect_is(p, 10, 0, 1, 11, BLACK));
    EXPECT_TRUE(rect_is(p, 0, 10, 11, 1, BLACK));
}

TEST_F(SpriteDraw, TurnedFrameFollowsTheSpriteTurn) {
    make_sprite(2, make_picture(64, 32, [](int x, int y) {
                    // The second frame is plain white, so a turned frame 0 that samples past its
                    // own half of the sheet would show white among the quadrants.
                    return x < 32 ? quadrant_colour(x, y, 32, 32) : WHITE;
                }));
    g->set_anim_frame_size(2, 32, 32);
    g->rotozoom_anim(2, 0, 100, 100, 90.0f, 1.0f);
    const Picture p = read_frame();
    EXPECT_TRUE(rect_is(p, 102, 102, 12, 12, GREEN));
    EXPECT_TRUE(rect_is(p, 118, 102, 12, 12, YELLOW));
    EXPECT_TRUE(rect_is(p, 102, 118, 12, 12, RED));
    EXPECT_TRUE(rect_is(p, 118, 118, 12, 12, BLUE));
}

TEST_F(SpriteDraw, BillboardIsHalfTheImageSizeStandingOnItsAnchor) {
    make_sprite(3, make_picture(64, 32, [](int, int) { return WHITE; }));
    g->draw_sprite_billboard(3, 300.0f, 200.0f, 0.0f, 1.0f);
    const Picture p = read_frame();
    // The box starts inside out so that the first lit pixel sets all four sides. If nothing is
    // drawn, left stays 640 and the checks fail.
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (p.rgb(x, y) != (BLACK | 0xFF000000u)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Half of 64 x 32 is 32 x 16, centred on x 300: columns 300 - 16 = 284 to 300 + 15 = 315.
    EXPECT_EQ(left, 284);
    EXPECT_EQ(right, 315);
    EXPECT_EQ(bottom - top + 1, 16);
    EXPECT_TRUE(top == 200 || bottom == 199);  // one edge on the anchor line
}

TEST_F(SpriteDraw, TwoSpriteBindPutsTheSecondOnUnitZero) {
    if (!gl_ext.glActiveTextureARB) GTEST_SKIP() << "no multitexturing";
    make_quadrant_sprite(5, 16, 16);
    make_quadrant_sprite(7, 16, 16);
    g->bind_sprite_texture(5, 7, false, nullptr);
    GLint unit0 = 0, unit1 = 0;
    // The binding query answers for the active unit, so each unit is selected first. Unit 0 comes
    // last and stays active for the calls that follow.
    gl_ext.glActiveTextureARB(GL_TEXTURE1_ARB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
    EXPECT_EQ(GLuint(unit0), g->sprites[7].texture);
    EXPECT_EQ(GLuint(unit1), g->sprites[5].texture);
    // The sprite on record as bound is the first one, although its texture sits on unit 1.
    EXPECT_EQ(bound_sprite_get(), 5);
    g->bind_sprite_texture(-1, -1, false, nullptr);
    EXPECT_EQ(bound_sprite_get(), -1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// A frame of many plain draws mixed with other drawing, in two textures and both filters.
void draw_mixed_scene(OpenGLRainbows* g) {
    for (int i = 0; i < 300; ++i) {
        // The steps scatter the sprites in a fixed pattern with many overlaps, so both runs draw
        // the same scene and a change of order can show.
        const int x = (i * 37) % 600, y = (i * 53) % 440;
        // Multiples of 3 leave i % 6 at 0 or 3, so the sheet contributes only its first and fourth
        // frames, and its texture alternates with that of sprite 1.
        if (i % 3 == 0)
            g->draw_anim(2, i % 6, x, y);
        else
            g->draw_sprite(1, x, y);
        // Rectangles come at i = 7, 57, 107 and so on, stretched sprites at 11, 81, 151 and so on.
        // Both fall between plain draws, so a queue that does not keep its place among them
        // changes the picture.
        if (i % 50 == 7) g->fill_rect(x, y, 20, 5, 0x00FF8800);
        if (i % 70 == 11) g->stretch_sprite(1, x, y, 24, 9);
        // Changes the filter halfway, so draws up to 150 and those after it need different texture
        // settings.
        if (i == 150) g->smoothing = 1;
    }
    // The scene runs twice, and the second run has to start with the same filter as the first.
    g->smoothing = 0;
}

TEST_F(SpriteDraw, QueuedDrawsGiveTheSamePictureAsOneByOne) {
    make_quadrant_sprite(1, 16, 8);
    make_sprite(2, sheet_picture());
    g->set_anim_frame_size(2, 32, 16);
    // With blending on, the result of overlapping pixels can depend on the order of the draws.
    glEnable(GL_BLEND);
    draw_batch_set_enabled(false);
    draw_mixed_scene(g);
    const Picture one_by_one = read_frame();
    glClear(GL_COLOR_BUFFER_BIT);
    draw_batch_set_enabled(true);
    draw_mixed_scene(g);
    const Picture queued = read_frame();
    EXPECT_TRUE(one_by_one == queued);
}

TEST_F(SpriteDraw, SettingTheTransparentColourChangesBothKeys) {
    g->set_transparent_colour(0x123456);
    EXPECT_EQ(g->sprite_colour_key, 0x123456u);
    EXPECT_EQ(g->font_colour_key, 0x123456u);
}

}  // namespace

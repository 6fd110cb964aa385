// Pixels, lines, rectangles, pixel reads in every orientation, grabs into sprites and the copy of
// the frame into a background, checked on the frame read back.
#include <gtest/gtest.h>

#include "gfx2d/primitives.h"
#include "tests/support/gl_fixture.h"

namespace {

// Draws on the window and judges the result by the frame read back, counting lit pixels as well as
// probing single ones so that strays are noticed. Grabs and the background copy are checked by
// clearing the frame, drawing the copy and comparing it with the original picture. Sprites made by
// grab_sprite are entered in made_sprites by hand, and orientation changes are followed by
// set_viewport before drawing.
class Primitives : public GlFixture {
protected:
    // Runs even after a failed ASSERT, so a turned screen or a forced alpha depth does not reach
    // the next test. The base fixture goes last because the lines above still use g.
    void TearDown() override {
        grab_alpha_bits_override(-1);
        if (g) {
            g->orientation = 0;
            g->set_viewport(0, 0, 0, 0);
            g->delete_background(3);
        }
        GlFixture::TearDown();
    }
};

// Alpha is forced to 255 on both sides, so only a difference in colour counts as lit.
int count_lit(const Picture& p) {
    int n = 0;
    for (uint32_t c : p.pixels) n += (c | 0xFF000000u) != (BLACK | 0xFF000000u);
    return n;
}

TEST_F(Primitives, NegativeRectangleSizesEndAtTheStartingPixel) {
    // Width -5 from x = 10 covers 6 to 10, and height 3 covers rows 10 to 12: 15 pixels. The next
    // one covers 30 to 31 by 9 to 10: 4 pixels.
    g->fill_rect(10, 10, -5, 3, 0x0000FF);
    g->fill_rect(30, 10, 2, -2, 0x00FF00);
    const Picture p = read_frame(40, 20);
    for (int x = 5; x <= 11; ++x)
        EXPECT_EQ(p.rgb(x, 10), x >= 6 && x <= 10 ? RED | 0xFF000000u : BLACK | 0xFF000000u) << x;
    EXPECT_TRUE(pixels_are(p, {
        {6, 12, RED},
        {6, 13, BLACK},
        {30, 9, GREEN},
        {31, 10, GREEN},
        {30, 11, BLACK},
    }));
    EXPECT_EQ(count_lit(p), 15 + 4);
}

TEST_F(Primitives, LinesIncludeBothEndsAndAZeroLineIsOnePixel) {
    // OpenGL's own line rule leaves out the last pixel and draws nothing for a line of no length,
    // so draw_line has to supply that pixel.
    g->draw_line(0, 0, 0, 0, 0xFFFFFF);
    Picture p = read_frame(20, 20);
    EXPECT_EQ(count_lit(p), 1);
    EXPECT_EQ(p.rgb(0, 0), WHITE | 0xFF000000u);
    glClear(GL_COLOR_BUFFER_BIT);
    g->draw_line(5, 5, 9, 5, 0xFFFFFF);
    g->draw_line(2, 8, 2, 12, 0xFFFFFF);
    p = read_frame(20, 20);
    // Five pixels for each line, which do not cross.
    EXPECT_EQ(count_lit(p), 10);
    for (int x = 5; x <= 9; ++x) EXPECT_EQ(p.rgb(x, 5), WHITE | 0xFF000000u);
    for (int y = 8; y <= 12; ++y) EXPECT_EQ(p.rgb(2, y), WHITE | 0xFF000000u);
}

TEST_F(Primitives, KeyColourIsInvisibleAndColourIsResetAfterEveryPrimitive) {
    g->alpha = 0.5f;
    g->set_pixel(3, 3, DEFAULT_SPRITE_COLOUR_KEY);
    g->fill_rect(5, 5, 4, 4, DEFAULT_SPRITE_COLOUR_KEY);
    EXPECT_EQ(count_lit(read_frame(20, 20)), 0);
    // The current colour must return to white with the drawing alpha, here 0.5: textures are
    // multiplied by it, so a leftover 0x123456 would tint the next sprite.
    for (int kind = 0; kind < 3; ++kind) {
        if (kind == 0) g->set_pixel(1, 1, 0x123456);
        if (kind == 1) g->draw_line(1, 1, 4, 4, 0x123456);
        if (kind == 2) g->fill_rect(1, 1, 4, 4, 0x123456);
        GLfloat c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        EXPECT_EQ(c[0], 1.0f);
        EXPECT_EQ(c[1], 1.0f);
        EXPECT_EQ(c[2], 1.0f);
        EXPECT_EQ(c[3], 0.5f) << kind;
    }
    g->alpha = 1.0f;
}

TEST_F(Primitives, ReadPixelIsTheDrawnPixelInEveryOrientation) {
    const int points[][2] = {{0, 0}, {5, 7}, {100, 20}, {479, 300}};
    for (int o = 0; o < 4; ++o) {
        g->orientation = o;
        g->set_viewport(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const auto& pt : points) {
            // All three channels differ, so swapped red and blue would show; the diagonal
            // neighbour catches a read that is off by one.
            g->set_pixel(pt[0], pt[1], 0x3366CC);
            EXPECT_EQ(g->get_pixel(pt[0], pt[1]), 0x3366CCu) << "orientation " << o;
            EXPECT_EQ(g->get_pixel(pt[0] + 1, pt[1] + 1), 0u) << "orientation " << o;
        }
    }
}

TEST_F(Primitives, GrabCopiesTheRectangleIntoAPaddedTexture) {
    make_quadrant_sprite(1, 100, 20);
    g->draw_sprite(1, 30, 40);
    ASSERT_TRUE(g->grab_sprite(2, 30, 40, 100, 20));
    made_sprites.push_back(2);
    const SpriteEntry& e = g->sprites[2];
    // Sizes are padded to the next power of two, 100 to 128 and 20 to 32, so the picture ends at
    // 100 / 128 and 20 / 32 of the texture.
    EXPECT_EQ(e.texture_width, 128);
    EXPECT_EQ(e.texture_height, 32);
    EXPECT_FLOAT_EQ(e.u_max, 0.78125f);
    EXPECT_FLOAT_EQ(e.v_max, 0.625f);
    const Picture before = read_frame(140, 70);
    glClear(GL_COLOR_BUFFER_BIT);
    g->draw_sprite(2, 30, 40);
    EXPECT_TRUE(read_frame(140, 70) == before);
}

TEST_F(Primitives, GrabWithoutFrameAlphaMakesKeyPixelsTransparent) {
    // Acts as a frame buffer without alpha bits, where the grab has to recognise transparent
    // pixels by the key colour.
    grab_alpha_bits_override(0);
    g->fill_rect(0, 0, 32, 16, 0x00FF00);
    g->alpha = 1.0f;
    // With blending on, the key colour is drawn invisibly; switching it off lets the colour itself
    // land in the frame.
    glDisable(GL_BLEND);
    g->fill_rect(8, 4, 8, 8, DEFAULT_SPRITE_COLOUR_KEY);  // drawn opaque, blending off
    glEnable(GL_BLEND);
    ASSERT_TRUE(g->grab_sprite(2, 0, 0, 32, 16));
    made_sprites.push_back(2);
    // The key probe really drew (blending was on) and put the probed pixel back.
    EXPECT_EQ(g->get_pixel(4, 4), 0x00FF00u);
    EXPECT_EQ(g->pixel_readback_test(), 0xFF008000u);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // A blue clear tells a transparent pixel from one drawn black. Frame pixel (110, 106) is
    // sprite pixel (10, 6), inside the key patch of 8 to 15 by 4 to 11.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    g->draw_sprite(2, 100, 100);
    const Picture p = read_frame();
    EXPECT_TRUE(pixels_are(p, {
        {100, 100, GREEN},
        {110, 106, BLUE},  // the key pixel lets the clear colour through
    }));
}

TEST_F(Primitives, GrabInATurnedScreenKeepsTheGamePicture) {
    make_quadrant_sprite(1, 16, 16);
    g->orientation = 1;
    g->set_viewport(0, 0, 0, 0);
    g->draw_sprite(1, 50, 60);
    ASSERT_TRUE(g->grab_sprite(2, 50, 60, 16, 16));
    made_sprites.push_back(2);
    // Upright again, the grab and the original are drawn 20 pixels apart. Had the grab kept the
    // turned layout, their quadrants would differ.
    g->orientation = 0;
    g->set_viewport(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    g->draw_sprite(2, 0, 0);
    g->draw_sprite(1, 20, 0);
    const Picture p = read_frame(40, 20);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(p.rgb(x, y), p.rgb(x + 20, y)) << x << "," << y;
}

TEST_F(Primitives, EmptyGrabDeletesTheSpriteAndSucceeds) {
    make_quadrant_sprite(4, 16, 16);
    // A width of 0 counts as success but frees the slot: no size and no texture remain.
    EXPECT_TRUE(g->grab_sprite(4, 0, 0, 0, 10));
    EXPECT_EQ(g->sprites[4].image_width, 0);
    EXPECT_EQ(g->sprites[4].texture, 0u);
}

TEST_F(Primitives, FrameCopiedIntoABackgroundDrawsTheSameFrame) {
    make_quadrant_sprite(1, 64, 32);
    g->draw_sprite(1, 0, 0);
    // Unlike marks near opposite corners and in the middle would reveal a flipped or shifted copy.
    g->draw_sprite(1, 560, 440);
    g->fill_rect(300, 200, 40, 30, 0xFFFFFF);
    const Picture before = read_frame();
    g->copy_screen_to_background(3);
    EXPECT_EQ(g->backgrounds[3].columns, 1);
    EXPECT_EQ(g->backgrounds[3].rows, 1);
    // 640 pixels fit in one texture of the next power of two, so a single piece holds the frame.
    EXPECT_EQ(g->backgrounds[3].texture_width[0], 1024);
    glClear(GL_COLOR_BUFFER_BIT);
    g->draw_background(3);
    EXPECT_TRUE(read_frame() == before);
}

}  // namespace

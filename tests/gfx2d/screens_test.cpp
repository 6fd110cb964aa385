// Offscreen screens: their textures and framebuffers, drawing into them and then showing them,
// switching between them, refusing screens that were never made, and the emulation on the back
// buffer for drivers without framebuffer objects.
#include <gtest/gtest.h>

#include "gfx2d/gl_context.h"
#include "gfx2d/screens.h"
#include "tests/support/gl_fixture.h"

namespace {

// Follows a screen through its life: create_screen ties a screen number to a sprite's texture,
// use_screen sends drawing there, end_screen returns it to the window, and drawing the sprite
// shows the result. The order matters, since get_pixel reads whichever target is current and the
// window can be checked only after end_screen. Tests compare current_screen and the saved bindings
// with what OpenGL reports, then look at pixels. One test switches framebuffer objects off and
// takes the same path on the back buffer.
class Screens : public GlFixture {
protected:
    // A skip here also skips the test body, but TearDown still runs. g is tested because the base
    // set-up may have left none.
    void SetUp() override {
        GlFixture::SetUp();
        if (g && !fbo_is_supported()) GTEST_SKIP() << "no framebuffer objects";
    }
    // Framebuffer support is switched back on before anything is released. The screens are ended
    // and destroyed while the context still exists, ahead of the base fixture.
    void TearDown() override {
        fbo_force_unsupported(false);
        if (g) {
            g->end_screen();
            for (ScreenEntry& e : g->screens) fbo_destroy(e);
        }
        GlFixture::TearDown();
    }
    // A failed ASSERT leaves only this helper, not the calling test, and the sprite is then not
    // recorded.
    void make_screen(int screen, int sprite, int w, int h) {
        ASSERT_TRUE(g->create_screen(screen, sprite, w, h));
        made_sprites.push_back(sprite);
    }
};

TEST_F(Screens, ScreenSpriteIsAPaddedTextureShowingTheAskedSize) {
    make_screen(0, 5, 640, 480);
    const SpriteEntry& e = g->sprites[5];
    EXPECT_EQ(e.texture_width, 1024);
    EXPECT_EQ(e.texture_height, 512);
    EXPECT_EQ(e.image_width, 640);
    EXPECT_EQ(e.image_height, 480);
    // 640 / 1024 and 480 / 512: drawing stops at the asked size and leaves the padding out.
    EXPECT_FLOAT_EQ(e.u_max, 0.625f);
    EXPECT_FLOAT_EQ(e.v_max, 0.9375f);
    EXPECT_EQ(g->screens[0].sprite, 5);
    // The screen keeps the padded texture width, not the 640 asked for. Creating it does not
    // select it.
    EXPECT_EQ(g->screens[0].width, 1024);
    EXPECT_EQ(g->current_screen, -1);
}

TEST_F(Screens, WhatIsDrawnIntoAScreenShowsWhenItsSpriteIsDrawn) {
    make_screen(0, 5, 200, 100);
    make_quadrant_sprite(1, 16, 16);
    g->use_screen(0);
    ASSERT_EQ(g->current_screen, 0);
    g->draw_sprite(1, 0, 0);
    // Fills the last 10 pixels of the 200 x 100 picture in both directions, so a sprite shown cut
    // short or shifted would miss it.
    g->fill_rect(190, 90, 10, 10, 0xFFFFFF);
    EXPECT_EQ(g->get_pixel(0, 0), 0x0000FFu);  // reads the screen, not the window
    EXPECT_EQ(g->get_pixel(195, 95), 0xFFFFFFu);
    g->end_screen();
    EXPECT_EQ(g->current_screen, -1);
    EXPECT_EQ(read_frame(50, 50).rgb(2, 2), BLACK | 0xFF000000u);  // the window is untouched
    g->draw_sprite(5, 300, 200);
    // With the sprite at (300, 200), probe (312, 212) is screen pixel (12, 12) in the yellow
    // quadrant, and (500, 250) lies just past the right edge.
    const Picture p = read_frame();
    EXPECT_TRUE(pixels_are(p, {
        {302, 202, RED},
        {312, 212, YELLOW},
        {495, 295, WHITE},
        {350, 250, BLACK},
        {500, 250, BLACK},
    }));
}

TEST_F(Screens, UsingAnotherScreenEndsTheFirst) {
    make_screen(0, 5, 64, 64);
    make_screen(1, 6, 64, 64);
    g->use_screen(0);
    g->use_screen(1);
    EXPECT_EQ(g->current_screen, 1);
    EXPECT_EQ(g->screens[0].saved_binding, -1);
    // 0 is the window's binding. Had the first screen still been active, its framebuffer would
    // have been saved here and end_screen would return to it.
    EXPECT_EQ(g->screens[1].saved_binding, 0);
    EXPECT_EQ(fbo_current_binding(), int(g->screens[1].framebuffer));
    EXPECT_EQ(fbo_attached_texture(), g->sprites[6].texture);
    g->end_screen();
    EXPECT_EQ(fbo_current_binding(), 0);
}

TEST_F(Screens, ScreensOutsideTheTableOrNeverMadeLeaveDrawingOnTheWindow) {
    make_screen(0, 5, 64, 64);
    // Above the table, below it, and inside it but never made. Screen 0 is selected before each,
    // so a refusal must also leave the screen in use.
    for (int screen : {40, -1, 3}) {
        g->use_screen(0);
        g->use_screen(screen);
        EXPECT_EQ(g->current_screen, -1) << screen;
        EXPECT_EQ(fbo_current_binding(), 0) << screen;
    }
    g->fill_rect(0, 0, 4, 4, 0xFFFFFF);
    EXPECT_EQ(read_frame(8, 8).rgb(1, 1), WHITE | 0xFF000000u);
}

TEST_F(Screens, AScreenOfNoSizeDeletesItsSpriteAndFails) {
    make_quadrant_sprite(5, 16, 16);
    // The call fails, yet the old sprite is already gone afterwards; callers cannot count on
    // keeping it.
    EXPECT_FALSE(g->create_screen(0, 5, 0, 100));
    EXPECT_EQ(g->sprites[5].image_width, 0);
    EXPECT_FALSE(g->create_screen(32, 5, 10, 10));
    EXPECT_FALSE(g->create_screen(0, -1, 10, 10));
}

TEST_F(Screens, GrabbedPictureBecomesTheScreenAsTheGameDoesIt) {
    make_quadrant_sprite(1, 32, 32);
    g->draw_sprite(1, 0, 0);
    ASSERT_TRUE(g->grab_sprite(100, 0, 0, 640, 480));
    made_sprites.push_back(100);
    // Making a screen on a sprite in use replaces its picture: the red grabbed at (5, 5) is black
    // at the end.
    make_screen(0, 100, 640, 480);
    g->use_screen(0);
    g->draw_sprite(1, 100, 100);
    g->end_screen();
    glClear(GL_COLOR_BUFFER_BIT);
    g->draw_sprite(100, 0, 0);
    const Picture p = read_frame();
    EXPECT_TRUE(pixels_are(p, {
        {105, 105, RED},
        {5, 5, BLACK},  // a new screen starts cleared
    }));
}

TEST_F(Screens, WithoutFramebufferObjectsTheScreenIsDrawnOnTheBackBuffer) {
    fbo_force_unsupported(true);
    make_quadrant_sprite(1, 16, 16);
    g->fill_rect(0, 0, 100, 100, 0x00FF00);  // what the window shows under the screen
    // False only reports that there is no framebuffer; sprite 5 and the screen are still usable.
    // make_screen would fail on that result, so the sprites are recorded by hand.
    EXPECT_FALSE(g->create_screen(0, 5, 64, 32));
    made_sprites.push_back(5);
    made_sprites.push_back(SCREEN_SAVE_SPRITE);
    g->use_screen(0);
    ASSERT_EQ(g->current_screen, 0);
    g->draw_sprite(1, 4, 4);
    g->end_screen();
    const Picture window = read_frame(100, 100);
    // The sprite covered this pixel in red while the screen was in use, so green shows that
    // end_screen put the window's picture back.
    EXPECT_EQ(window.rgb(8, 8), GREEN | 0xFF000000u);  // the window's picture came back
    glClear(GL_COLOR_BUFFER_BIT);
    g->draw_sprite(5, 200, 200);
    // Sprite 1 sat at (4, 4) on the screen, so (217, 217) is its pixel (13, 13), and (201, 201)
    // lies outside it on the cleared screen.
    const Picture p = read_frame();
    EXPECT_TRUE(pixels_are(p, {
        {205, 205, RED},
        {217, 217, YELLOW},
        {201, 201, BLACK},  // the window's green stayed out
    }));
}

}  // namespace

TEST_F(Screens, ScreensHaveAStencilBufferThatMarksOnlyWhatWasDrawn) {
    if (!gl_has_extension("GL_EXT_packed_depth_stencil")) GTEST_SKIP() << "no packed depth and stencil";
    make_screen(0, 5, 64, 64);
    g->use_screen(0);
    ASSERT_EQ(g->current_screen, 0);
    GLint stencil_bits = 0, depth_bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    EXPECT_EQ(stencil_bits, 8);
    EXPECT_GE(depth_bits, 24);
    // Mark the left half in the stencil, then fill where it is marked.
    g->fill_rect(0, 0, 64, 64, 0);
    // Rectangles wait in a batch, so each must be sent before the stencil or colour mask changes,
    // or it would be drawn under the next step's state.
    draw_batch_flush();
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    // Each drawn pixel raises its mark by one, 0 to 1 in the left half, while the colour mask
    // keeps the picture black.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    g->fill_rect(0, 0, 32, 64, 0xFFFFFF);
    draw_batch_flush();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Passes only where the mark is not 0, and GL_KEEP leaves the marks unchanged for the reads
    // below.
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    g->fill_rect(0, 0, 64, 64, 0x00FF00);
    draw_batch_flush();
    glDisable(GL_STENCIL_TEST);
    EXPECT_EQ(g->get_pixel(10, 30), 0x00FF00u);
    EXPECT_EQ(g->get_pixel(50, 30), 0u);
    uint8_t marks[2] = {};
    glReadPixels(10, 30, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &marks[0]);
    glReadPixels(50, 30, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &marks[1]);
    // Exactly 1 means the rectangle touched the pixel once; drawing it twice would give 2.
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[1], 0);
    g->end_screen();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Background images: the picture cut into pieces of at most 512 pixels, drawn opaque from the
// top-left corner, read back equal; no colour key; broken files leave the slot as it was.
#include <gtest/gtest.h>

#include "gfx2d/graphics.h"
#include "gfx2d/image_write.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_test_support.h"

namespace {

// Red rises with x and green with y, each from 0 at the first index to 255 at the last (639 and
// 479), while blue jumps from 40 to 200 at x = 320. A picture that is flipped, shifted or wrongly
// joined therefore compares unequal.
uint32_t corners(int x, int y) {
    return rgba(uint32_t(x * 255 / 639), uint32_t(y * 255 / 479), x < 320 ? 40 : 200);
}

}  // namespace

class Background : public GlFixture {
protected:
    void TearDown() override {
        // All slots are deleted, loaded or not, so a test may leave its pictures behind. This
        // needs g, so it comes before the base class teardown.
        for (int s = 0; s < BACKGROUND_SLOT_COUNT; ++s) g->delete_background(s);
        GlFixture::TearDown();
    }
};

TEST_F(Background, WindowSizedPictureDrawsExactly) {
    ImageBuffer picture = make_picture(640, 480, corners);
    const std::string path = temp_file("back.png");
    ASSERT_TRUE(png_image_save(path.c_str(), picture.pixels, 640, 480));
    ASSERT_TRUE(g->load_background(1, path.c_str()));
    const BackgroundSlot& bg = g->backgrounds[1];
    // 640 is 512 + 128, which takes two columns; 480 fits in one row.
    EXPECT_EQ(bg.columns, 2);
    EXPECT_EQ(bg.rows, 1);
    // Pieces are indexed column * 8 + row, so 8 is the top piece of the second column. Its texture
    // is 512 wide although only 128 picture columns are left for it.
    EXPECT_EQ(bg.texture_width[8], 512);
    g->draw_background(1);
    const Picture frame = read_frame();
    // The steps keep the check short but still sample both sides of the seam at 512, at x = 510
    // and x = 515.
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 5) ASSERT_EQ(frame.rgb(x, y), corners(x, y)) << x << "," << y;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(g->alpha, 1.0f);
}

TEST_F(Background, LargePicturesBecomeAGridAndKeepTheKeyColour) {
    ImageBuffer picture = make_picture(1100, 600, [](int, int) { return rgba(0xFF, 0x00, 0x80); });
    const std::string path = temp_file("wide.bmp");
    ASSERT_TRUE(bmp_image_save(path.c_str(), picture));
    ASSERT_TRUE(g->load_background(2, path.c_str()));
    const BackgroundSlot& bg = g->backgrounds[2];
    // 1100 is 512 + 512 + 76 and 600 is 512 + 88, hence three columns and two rows.
    EXPECT_EQ(bg.columns, 3);
    EXPECT_EQ(bg.rows, 2);
    for (int i : {0, 1, 8, 9, 16, 17}) EXPECT_NE(bg.texture[i], 0u) << i;
    // Index 2 would be a third row of column 0, which this picture does not have.
    EXPECT_EQ(bg.texture[2], 0u);
    g->draw_background(2);
    EXPECT_EQ(read_frame().rgb(100, 100), rgba(0xFF, 0x00, 0x80));

    // Wider than 8 pieces: the first eight columns are kept.
    ImageBuffer strip = make_picture(512 * 9 + 5, 4, [](int, int) { return WHITE; });
    const std::string strip_path = temp_file("strip.png");
    ASSERT_TRUE(png_image_save(strip_path.c_str(), strip.pixels, strip.width, 4));
    ASSERT_TRUE(g->load_background(3, strip_path.c_str()));
    // 4613 pixels would need ten columns; the load still succeeds and drops the rest.
    EXPECT_EQ(g->backgrounds[3].columns, 8);
}

TEST_F(Background, UnreadableFileLeavesTheSlotUnchanged) {
    ImageBuffer picture = make_picture(20, 20, [](int, int) { return GREEN; });
    const std::string path = temp_file("small.png");
    ASSERT_TRUE(png_image_save(path.c_str(), picture.pixels, 20, 20));
    ASSERT_TRUE(g->load_background(0, path.c_str()));
    // The texture name is kept so that a slot refilled by a failed load would show.
    const uint32_t texture = g->backgrounds[0].texture[0];
    EXPECT_FALSE(g->load_background(0, write_temp_file("junk.png", {'j', 'u', 'n', 'k'}).c_str()));
    EXPECT_FALSE(g->load_background(0, temp_file("missing.png").c_str()));
    EXPECT_EQ(g->backgrounds[0].texture[0], texture);
    g->delete_background(0);
    EXPECT_EQ(g->backgrounds[0].columns, 0);
    // A slot number below the table has to be ignored; the test only needs the call to return.
    g->delete_background(-1);
}

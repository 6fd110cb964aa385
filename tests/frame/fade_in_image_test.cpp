// The fade to a picture on the real frame end: with no time it shows one
// blended frame, then keeps the picture as the background; a missing name is error 3.
#include "frame/fade_in_image.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "gfx2d/gfx_commands.h"
#include "gfx2d/image_write.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_test_support.h"

namespace {

// A w x h PNG of one colour in the test's temporary folder.
std::string write_png(const char* name, int w, int h, uint32_t colour) {
    ImageBuffer image = make_picture(w, h, [&](int, int) { return colour; });
    const std::string path = (test_temp_dir() / name).string();
    EXPECT_TRUE(png_image_save(path.c_str(), image.pixels, w, h));
    return path;
}

class FadeInImage : public GlFixture {
protected:
    void TearDown() override {
        gfx_set_alpha_mode(-1.0);
        GlFixture::TearDown();
    }
};

TEST_F(FadeInImage, FadeWithNoTimeShowsOneBlendedFrameThenThePicture) {
    const std::string bg = write_png("fade.png", 640, 480, BLUE);
    g->set_frame_rate(0, false);
    g->fill_rect(0, 0, 640, 480, 0x0000FF);
    gfx_fade_in_image(bg.c_str(), 0);
    EXPECT_EQ(error_last_code(), ERROR_SUCCESS);
    EXPECT_EQ(g->backgrounds[1].columns, 0);
    EXPECT_EQ(g->backgrounds[2].columns, 0);
    ASSERT_GT(g->backgrounds[0].columns, 0);  // the picture is now drawn behind every frame
    EXPECT_EQ(g->alpha, 1.0f);
    EXPECT_EQ(gfx_get_pixel(100, 100), 0xFF0000u);
    g->delete_background(0);
    gfx_fade_in_image("no/such/fade.png", 100);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
}

}  // namespace

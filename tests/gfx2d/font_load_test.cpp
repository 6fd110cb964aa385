// Fonts on the graphics object: a font picture loaded from a file with its glyphs measured and
// its bitmap uploaded for nearest filtering, the built-in font, and a failed load.
#include <gtest/gtest.h>

#include "gfx2d/font_picture.h"
#include "gfx2d/graphics.h"
#include "gfx2d/image_write.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_test_support.h"

class FontLoad : public GlFixture {};

TEST_F(FontLoad, BlackBackgroundBecomesTransparentAndGlyphsAreMeasured) {
    // 256 x 128 BMP, black cells, 'A' inked white in columns 3..9 of its cell.
    ImageBuffer picture = make_picture(256, 128, [](int x, int y) {
        const bool a_cell = x >= 16 && x < 32 && y >= 64 && y < 80;
        return (a_cell && x - 16 >= 3 && x - 16 <= 9 && y == 70) ? WHITE : BLACK;
    });
    const std::string path = temp_file("font.bmp");
    ASSERT_TRUE(bmp_image_save(path.c_str(), picture));
    ASSERT_TRUE(g->load_font(5, path.c_str()));
    const SpriteEntry& e = g->sprites[FONT_SPRITE_BASE + 5];
    EXPECT_EQ(e.image_width, 256);
    EXPECT_EQ(e.mip_texture, 0u);
    EXPECT_EQ(g->font_scale[5], 1.0f);
    EXPECT_EQ(g->fonts[5].glyphs['A'].left_offset, 3);
    EXPECT_EQ(g->fonts[5].glyphs['A'].width, 8);
    EXPECT_EQ(g->fonts[5].glyphs['B'].width, 16);
    glBindTexture(GL_TEXTURE_2D, e.texture);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    bound_sprite_reset();
    int cw = 0, ch = 0;
    g->get_font_cell_size(5, cw, ch);
    EXPECT_EQ(cw, 16);
    EXPECT_EQ(ch, 16);

    // A failed load deletes the picture but keeps the measured glyphs.
    EXPECT_FALSE(g->load_font(5, write_temp_file("notafont.png", {'n', 'o'}).c_str()));
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 5].image_width, 0);
    EXPECT_EQ(g->fonts[5].glyphs['A'].width, 8);
}

TEST_F(FontLoad, BuiltInFontUploadsItsPictureWithFixedMetrics) {
    g->build_default_font(6);
    const SpriteEntry& e = g->sprites[FONT_SPRITE_BASE + 6];
    EXPECT_EQ(e.texture_width, 128);
    EXPECT_EQ(e.image_height, 64);
    EXPECT_EQ(e.u_max, 1.0f);
    EXPECT_EQ(g->font_scale[6], 4.0f);
    for (int c : {0, int('A'), 255}) {
        EXPECT_EQ(g->fonts[6].glyphs[c].width, 8);
        EXPECT_FLOAT_EQ(g->fonts[6].glyphs[c].u_left, (c % 16) * 8 / 128.0f);
    }
    ImageBuffer expected;
    image_render_default_font(expected);
    ImageBuffer read;
    ASSERT_TRUE(g->read_sprite_pixels(FONT_SPRITE_BASE + 6, read));
    EXPECT_EQ(std::memcmp(read.pixels, expected.pixels, 128 * 64 * 4), 0);
    const uint32_t name = e.texture;
    g->build_default_font(6);  // the texture name is reused
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 6].texture, name);
    g->delete_sprite(FONT_SPRITE_BASE + 6);
}

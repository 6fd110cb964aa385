// Font pictures without GL: the built-in font's pixels and the glyph measurement rules
// (inked columns, one column of spacing, empty cells, the space taking the width of 'j', and
// the cell layout chosen by the picture's shape).
#include "gfx2d/font_picture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t pixel_rgba(const ImageBuffer& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Inks columns [first, last] of glyph g's cell in a picture of the given layout.
void ink(ImageBuffer& img, int g, int first, int last) {
    const FontLayout l = font_layout_for(img.width, img.height);
    for (int x = first; x <= last; ++x) img.pixel((g % 16) * l.cell_width + x, (g / 16) * l.cell_height + 1)[3] = 255;
}

}  // namespace

TEST(FontPicture, BuiltInLetterAIsWhiteWithADarkOutline) {
    ImageBuffer img;
    image_render_default_font(img);
    ASSERT_EQ(img.width, 128);
    ASSERT_EQ(img.height, 64);
    const uint32_t white = 0xFFFFFFFFu, grey = 0xFF080808u;
    const int white_pixels[][2] = {{10, 33}, {11, 33}, {12, 33}, {10, 34}, {12, 34}, {10, 35},
                                   {11, 35}, {12, 35}, {10, 36}, {12, 36}, {10, 37}, {12, 37}};
    for (const auto& p : white_pixels) EXPECT_EQ(pixel_rgba(img, p[0], p[1]), white) << p[0] << "," << p[1];
    EXPECT_EQ(pixel_rgba(img, 11, 34), grey);
    EXPECT_EQ(pixel_rgba(img, 11, 32), grey);
    // Below the A (its sixth glyph row is blank) nothing is drawn; one row further down, the
    // outline above the Q's first row begins.
    EXPECT_EQ(pixel_rgba(img, 9, 39), 0u);
    EXPECT_EQ(pixel_rgba(img, 9, 40), grey);
    // Codes below 32 are empty, and cell column 7 always stays clear.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(pixel_rgba(img, x, y), 0u);
    for (int y = 0; y < 64; ++y) ASSERT_EQ(pixel_rgba(img, 8 * 5 + 7, y), 0u);
}

TEST(FontPicture, LayoutFollowsThePictureShape) {
    struct Case {
        int w, h, glyphs, cw, ch;
    } cases[] = {{256, 128, 128, 16, 16}, {128, 256, 256, 8, 16}, {256, 256, 128, 16, 32},
                 {64, 64, 128, 4, 8}, {128, 64, 128, 8, 8}};
    for (const Case& c : cases) {
        const FontLayout l = font_layout_for(c.w, c.h);
        EXPECT_EQ(l.glyph_count, c.glyphs) << c.w << "x" << c.h;
        EXPECT_EQ(l.cell_width, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(l.cell_height, c.ch) << c.w << "x" << c.h;
    }
}

TEST(FontPicture, MeasuresInkedColumnsWithOneColumnOfSpacing) {
    ImageBuffer img;
    ASSERT_TRUE(image_resize(img, 256, 128));
    ink(img, 'A', 3, 9);
    ink(img, 'W', 0, 15);
    ink(img, 'j', 5, 8);
    ink(img, ' ', 2, 2);
    FontSlot slot;
    std::memset(&slot, 0, sizeof slot);
    font_measure_glyphs(img, 256, slot);
    const GlyphEntry& a = slot.glyphs['A'];
    EXPECT_EQ(a.left_offset, 3);
    EXPECT_EQ(a.width, 8);
    EXPECT_FLOAT_EQ(a.u_left, (1 * 16 + 3) / 256.0f);
    EXPECT_FLOAT_EQ(a.u_right, (1 * 16 + 3 + 8) / 256.0f);
    EXPECT_EQ(slot.glyphs['W'].width, 16);
    // An empty cell advances a whole cell.
    EXPECT_EQ(slot.glyphs['~'].left_offset, 0);
    EXPECT_EQ(slot.glyphs['~'].width, 16);
    // The space takes the advance of 'j' but keeps its own left offset...
    const GlyphEntry& space = slot.glyphs[' '];
    EXPECT_EQ(space.width, 5);
    EXPECT_EQ(space.left_offset, 2);
    EXPECT_FLOAT_EQ(space.u_left, 0.0f);
    EXPECT_FLOAT_EQ(space.u_right, slot.glyphs['j'].u_right - slot.glyphs['j'].u_left);
    // ...while its copy at 160 keeps what was measured before 'j' came.
    EXPECT_EQ(slot.glyphs[160].width, 2);
    EXPECT_EQ(std::memcmp(&slot.glyphs['A' + 128], &a, sizeof a), 0);
}

TEST(FontPicture, TallPicturesHoldTwoHundredFiftySixGlyphsWithoutRepeats) {
    ImageBuffer img;
    ASSERT_TRUE(image_resize(img, 128, 256));
    ink(img, 'A', 1, 2);
    ink(img, 200, 0, 7);
    FontSlot slot;
    std::memset(&slot, 0, sizeof slot);
    font_measure_glyphs(img, 128, slot);
    EXPECT_EQ(slot.glyphs['A'].width, 3);
    EXPECT_EQ(slot.glyphs['A' + 128].width, 8);  // an empty cell of its own
    EXPECT_EQ(slot.glyphs[200].width, 8);
    EXPECT_EQ(slot.glyphs[200].left_offset, 0);
}

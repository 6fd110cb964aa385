// Text printing with the built-in font and with hand-set glyph widths: placement, fixed and
// proportional spacing, the end of text at glyph 0, widths, and text at a point of the 3D scene.
#include <gtest/gtest.h>

#include "gfx2d/scene_link.h"
#include "gfx2d/text_print.h"
#include "tests/support/gl_fixture.h"

namespace {

// A scene that is only a camera: what text in the scene asks of it.
struct SceneCamera final : SceneLink {
    float view_matrix[16] = {};
    float projection_matrix[16] = {};
    void leave_3d_mode(int) override {}
    void reset_for_2d() override {}
    const float* view() const override { return view_matrix; }
    const float* projection() const override { return projection_matrix; }
};

class TextPrint : public GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (!g) return;
        g->build_default_font(0);  // 128 x 64 picture, 8 x 8 cells, scale 4
    }
    void TearDown() override {
        if (g) g->scene3d = nullptr;
        GlFixture::TearDown();
    }
    // Bounding box of the lit pixels.
    static void lit_box(const Picture& p, int& l, int& t, int& r, int& b) {
        l = p.width, t = p.height, r = -1, b = -1;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if ((p.at(x, y) & 0xFFFFFF) != 0) {
                    l = std::min(l, x), r = std::max(r, x);
                    t = std::min(t, y), b = std::max(b, y);
                }
    }
};

TEST_F(TextPrint, FixedTextStartsAtTheRoundedUpPointInScaledCells) {
    g->print_text(0, "AB", 10.2f, 5.7f, 0.0f, false, true);
    const Picture p = read_frame(200, 100);
    int l, t, r, b;
    lit_box(p, l, t, r, b);
    // Two 32 x 32 cells from (11, 6); the glyphs sit a pixel in from each cell's corner.
    EXPECT_GE(l, 11);
    EXPECT_GE(t, 6);
    EXPECT_LT(r, 11 + 64);
    EXPECT_LT(b, 6 + 32);
    // 'A' is white at cell pixel (2, 1) and outlined dark grey at (1, 1).
    EXPECT_TRUE(pixels_are(p, {
        {11 + 2 * 4 + 1, 6 + 1 * 4 + 1, WHITE},
        {11 + 1 * 4 + 1, 6 + 1 * 4 + 1, rgba(8, 8, 8)},
        // 'B' begins in the second cell.
        {11 + 32 + 2 * 4 + 1, 6 + 1 * 4 + 1, WHITE},
    }));
}

TEST_F(TextPrint, GlyphZeroEndsTheTextAndHighBytesWrapInA128GlyphFont) {
    g->print_text(0, "A\x80" "B", 0, 0, 0, false, true);
    const Picture stopped = read_frame(100, 40);
    glClear(GL_COLOR_BUFFER_BIT);
    g->print_text(0, "A", 0, 0, 0, false, true);
    const Picture a_only = read_frame(100, 40);
    EXPECT_TRUE(stopped == a_only);
    glClear(GL_COLOR_BUFFER_BIT);
    g->print_text(0, "\xC1", 0, 0, 0, false, true);  // 0xC1 % 128 is 'A'
    EXPECT_TRUE(read_frame(100, 40) == a_only);
}

TEST_F(TextPrint, EmptyTextDrawsNothingAndLeavesTheVertexList) {
    g->text_vertices.count = 7;
    g->print_text(0, "", 0, 0, 0, false, true);
    EXPECT_EQ(g->text_vertices.count, 7);
    g->text_vertices.count = 0;
}

TEST_F(TextPrint, ProportionalGlyphsAdvanceByTheirOwnWidth) {
    // Narrow 'A' to its inked columns 1..5 of the cell, advance 5 picture pixels.
    GlyphEntry& a = g->fonts[0].glyphs['A'];
    a.width = 5;
    a.u_left = (1 * 8 + 1) / 128.0f;
    a.u_right = (1 * 8 + 6) / 128.0f;
    g->print_text(0, "AA", 0, 0, 0, true, true);
    const Picture p = read_frame(100, 40);
    // Each 'A' is 20 pixels wide: outline column, then the top bar.
    EXPECT_TRUE(pixels_are(p, {
        {1, 5, rgba(8, 8, 8)},
        {5, 5, WHITE},
        {21, 5, rgba(8, 8, 8)},
        {25, 5, WHITE},
    }));
    int l, t, r, b;
    lit_box(p, l, t, r, b);
    EXPECT_EQ(r, 39);
    EXPECT_EQ(g->text_width(0, "AA", true), 40);
    EXPECT_EQ(g->text_width(0, "AA", false), 64);
}

TEST_F(TextPrint, WidthIsScaledAndCountsEveryByteByItsOwnGlyph) {
    EXPECT_EQ(g->text_width(0, "", false), 0);
    SpriteEntry& bitmap = g->sprites[FONT_SPRITE_BASE + 2];
    const SpriteEntry saved = bitmap;
    bitmap.image_width = 160;  // 10-pixel cells
    g->font_scale[2] = 1.5f;
    EXPECT_EQ(g->text_width(2, "abc", false), 45);
    for (auto& glyph : g->fonts[2].glyphs) glyph.width = 1;
    g->fonts[2].glyphs[0x80].width = 7;
    EXPECT_EQ(g->text_width(2, "a\x80", true), int((1 + 7) * 1.5f));
    EXPECT_EQ(g->text_width(40, "abc", false), 0);  // no such font
    bitmap = saved;
}

TEST_F(TextPrint, OverlayTextIsCentredOnTheProjectedPoint) {
    SceneCamera scene;
    g->scene3d = &scene;
    // Identity camera; projection mapping x, y in 0..640 x 0..480 onto the viewport, y up.
    for (int i = 0; i < 16; ++i) scene.view_matrix[i] = scene.projection_matrix[i] = i % 5 == 0;
    scene.projection_matrix[0] = 2.0f / 640.0f;
    scene.projection_matrix[5] = 2.0f / 480.0f;
    scene.projection_matrix[12] = -1.0f;
    scene.projection_matrix[13] = -1.0f;
    glEnable(GL_CULL_FACE);
    gl_enable_cache.entries[GLC_CULL_FACE] = 1;
    g->print_text_overlay(0, "AB", 320.0f, 240.0f, 0.0f, 0.0f, false);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));  // restored
    glDisable(GL_CULL_FACE);
    gl_enable_cache.entries[GLC_CULL_FACE] = 0;
    const Picture p = read_frame();
    int l, t, r, b;
    lit_box(p, l, t, r, b);
    // Unscaled: two 8 x 8 cells, centred on x 320, standing 8 pixels above y 240.
    EXPECT_GE(l, 312);
    EXPECT_LE(r, 327);
    EXPECT_GE(t, 232);
    EXPECT_LE(b, 239);
    EXPECT_GT(r, l);

    // A point whose clip w is 0 draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    scene.projection_matrix[15] = 0.0f;
    g->print_text_overlay(0, "AB", 0.0f, 0.0f, 0.0f, 0.0f, false);
    lit_box(read_frame(), l, t, r, b);
    EXPECT_EQ(r, -1);
}

TEST_F(TextPrint, OverlayTextWithASizeIsBuiltAlongTheCameraAxes) {
    SceneCamera scene;
    g->scene3d = &scene;
    for (int i = 0; i < 16; ++i) scene.view_matrix[i] = scene.projection_matrix[i] = i % 5 == 0;
    // Right is +x and up is +y, which the 2D projection shows downwards: 16-pixel glyphs
    // centred on x 100 with their lower edge on y 100.
    g->print_text_overlay(0, "AB", 100.0f, 100.0f, 0.0f, 2.0f, false);
    const Picture p = read_frame(200, 200);
    int l, t, r, b;
    lit_box(p, l, t, r, b);
    EXPECT_GE(l, 84);
    EXPECT_LT(r, 116);
    EXPECT_GE(t, 100);
    EXPECT_LT(b, 116);
    EXPECT_GT(r - l, 16);  // both glyphs are there
}

TEST_F(TextPrint, FontLayoutFollowsThePictureShape) {
    SpriteEntry wide{};
    wide.image_width = 256;
    wide.image_height = 128;
    wide.u_max = wide.v_max = 1.0f;
    FontLayout l = font_layout(wide);
    EXPECT_EQ(l.glyphs, 128);
    EXPECT_EQ(l.cell_w, 16);
    EXPECT_EQ(l.cell_h, 16);
    SpriteEntry tall = wide;
    tall.image_width = 128;
    tall.image_height = 256;
    l = font_layout(tall);
    EXPECT_EQ(l.glyphs, 256);
    EXPECT_EQ(l.cell_w, 8);
    EXPECT_EQ(l.cell_h, 16);
    EXPECT_FLOAT_EQ(l.dv, 0.0625f);
}

}  // namespace

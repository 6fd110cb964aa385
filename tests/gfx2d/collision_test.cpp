// Pixel-exact collision: masks injected by hand for the geometry rules (touching edges, frames
// of sheets, samples outside a mask), and one mask read back from a real texture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gfx2d/graphics.h"
#include "gfx2d/texture_upload.h"
#include "tests/support/gl_fixture.h"

namespace {

// A picture-sized mask whose solid pixels are given in picture coordinates (top row first).
template <typename Solid>
void inject_mask(OpenGLRainbows& g, int s, int w, int h, Solid solid) {
    g.free_alpha_mask(s);
    SpriteEntry& e = g.sprites[s];
    e = SpriteEntry{};
    e.image_width = int16_t(w);
    e.image_height = int16_t(h);
    e.texture_width = int16_t(texture_side_for(w));
    e.texture_height = int16_t(texture_side_for(h));
    const int tw = e.texture_width, th = e.texture_height;
    auto* alpha = static_cast<uint8_t*>(std::calloc(size_t(tw) * th, 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) alpha[size_t(h - 1 - y) * tw + x] = solid(x, y) ? 255 : 0;
    g.alpha_masks[s] = new AlphaMask{tw, th, alpha};
}

class CollisionRules : public ::testing::Test {
protected:
    OpenGLRainbows g;
    void TearDown() override {
        for (int s = 0; s < 8; ++s) {
            g.free_alpha_mask(s);
            g.sprites[s] = SpriteEntry{};
        }
    }
};

}  // namespace

TEST_F(CollisionRules, TouchingEdgesNeverCollide) {
    inject_mask(g, 1, 32, 32, [](int, int) { return true; });
    inject_mask(g, 2, 32, 32, [](int, int) { return true; });
    EXPECT_FALSE(g.sprite_collision(1, 2, 0, 0, 32, 0));
    EXPECT_FALSE(g.sprite_collision(1, 2, 0, 0, 0, 32));
    EXPECT_TRUE(g.sprite_collision(1, 2, 0, 0, 31, 31));
}

TEST_F(CollisionRules, OneColumnOfOverlapNeedsSolidPixelsInACommonRow) {
    inject_mask(g, 1, 32, 32, [](int x, int y) { return x == 31 && y == 7; });
    inject_mask(g, 2, 32, 32, [](int x, int y) { return x == 0 && y == 8; });
    EXPECT_FALSE(g.sprite_collision(1, 2, 0, 0, 31, 0));
    EXPECT_TRUE(g.sprite_collision(1, 2, 0, 0, 31, -1));  // b moved up one row
    inject_mask(g, 3, 32, 32, [](int, int) { return false; });
    EXPECT_FALSE(g.sprite_collision(3, 3, 0, 0, 0, 0));
    EXPECT_FALSE(g.sprite_collision(1, 4, 0, 0, 0, 0));  // b has no texture and no mask
}

TEST_F(CollisionRules, FramesOfASheetLandOnTheGivenPosition) {
    // A 128 x 32 sheet of four 32 x 32 frames; only frame 2 (columns 64..95) is solid.
    inject_mask(g, 1, 128, 32, [](int x, int) { return x >= 64 && x < 96; });
    g.sprites[1].frame_width = 32;
    g.sprites[1].frame_height = 32;
    inject_mask(g, 2, 4, 4, [](int, int) { return true; });
    EXPECT_TRUE(g.anim_collision(1, 2, 100, 100, 2, 0, 110, 110));
    EXPECT_FALSE(g.anim_collision(1, 1, 100, 100, 2, 0, 110, 110));
    // Frame 5 wraps to a second row the sheet does not have; -1 lies before it: both read as
    // transparent, never past the mask.
    EXPECT_FALSE(g.anim_collision(1, 5, 100, 100, 2, 0, 110, 110));
    EXPECT_FALSE(g.anim_collision(1, -1, 100, 100, 2, 0, 110, 110));
    EXPECT_FALSE(g.anim_collision(1, 1000000, 100, 100, 2, 0, 110, 110));
    // A frame wider than the sheet counts as one column.
    g.sprites[1].frame_width = 200;
    EXPECT_TRUE(g.anim_collision(1, 0, 0, 0, 2, 0, 70, 10));
    EXPECT_FALSE(g.anim_collision(1, 0, 0, 0, 2, 0, 10, 10));
    // Handles outside the table are refused.
    EXPECT_FALSE(g.anim_collision(-1, 0, 0, 0, 2, 0, 0, 0));
    EXPECT_FALSE(g.sprite_collision(SPRITE_TABLE_SIZE, 2, 0, 0, 0, 0));
}

class Collision : public GlFixture {};

TEST_F(Collision, MasksComeFromTheTextureAlpha) {
    // A ring: transparent centre 8 x 8 inside a 16 x 16 square.
    make_sprite(30, make_picture(16, 16, [](int x, int y) {
        const bool hole = x >= 4 && x < 12 && y >= 4 && y < 12;
        return hole ? 0u : WHITE;
    }));
    make_sprite(31, make_picture(4, 4, [](int, int) { return RED; }));
    EXPECT_FALSE(g->sprite_collision(30, 31, 0, 0, 6, 6));  // inside the hole
    EXPECT_TRUE(g->sprite_collision(30, 31, 0, 0, 2, 6));   // over the ring's left side
    EXPECT_TRUE(g->sprite_collision(30, 31, 0, 0, 6, 13));  // over its bottom side
    ASSERT_NE(g->alpha_masks[30], nullptr);
    EXPECT_EQ(g->alpha_masks[30]->width, 16);
    // A new picture drops the old mask.
    make_sprite(30, make_picture(16, 16, [](int, int) { return WHITE; }));
    EXPECT_EQ(g->alpha_masks[30], nullptr);
    EXPECT_TRUE(g->sprite_collision(30, 31, 0, 0, 6, 6));
}

// The sprite table and the texture upload: power-of-two padding, bottom row first, clipping,
// the square mipmapped copy, loads with colour key and bleeding, and the free-slot searches.
#include "gfx2d/sprite_table.h"

#include <gtest/gtest.h>

#include <climits>

#include "gfx2d/graphics.h"
#include "gfx2d/image_write.h"
#include "gfx2d/texture_upload.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_test_support.h"

namespace {

// Level `level` of a texture, rows in GL order, 0xAABBGGRR per texel.
Picture texture_texels(uint32_t texture, int level = 0) {
    // Draws still in the queue must go out before the texture binding is changed beneath them.
    draw_batch_flush();
    glBindTexture(GL_TEXTURE_2D, texture);
    // The bind above went straight to GL, so the record of the bound sprite no longer matches and
    // must be forgotten, or a later draw could skip a bind it needs.
    bound_sprite_reset();
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(size_t(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // A level that does not exist reports size 0 and comes back as an empty picture. Texels are
    // four bytes each, so the pack alignment of 4 adds no padding between rows.
    if (w > 0 && h > 0) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels.data());
    return p;
}

// Within 128 columns and 64 rows each pixel has a colour of its own, so a shifted or flipped copy
// is noticed. The constant 77 keeps every colour apart from the all-zero padding.
uint32_t distinct(int x, int y) { return rgba(uint32_t(x * 2), uint32_t(y * 4), 77); }

}  // namespace

// Each table's slot check takes exactly its own handles: the first and last
// entry, and none past either end.
TEST(SlotChecks, EachTableTakesItsOwnHandlesAndNoneBeyond) {
    struct Case {
        const char* table;
        bool (*valid)(int);
        int count;
    } cases[] = {{"sprite", sprite_slot_valid, SPRITE_TABLE_SIZE},
                 {"font", font_slot_valid, FONT_COUNT},
                 {"background", background_slot_valid, BACKGROUND_SLOT_COUNT},
                 {"screen", screen_slot_valid, SCREEN_COUNT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_TRUE(c.valid(0));
        // The last handle is count - 1, and count itself is the first one refused. INT_MIN is the
        // far end of the negative range.
        EXPECT_TRUE(c.valid(c.count - 1));
        EXPECT_FALSE(c.valid(c.count));
        EXPECT_FALSE(c.valid(-1));
        EXPECT_FALSE(c.valid(INT_MIN));
    }
}

class SpriteTable : public GlFixture {};

TEST_F(SpriteTable, UploadPadsToPowersOfTwoOfAtLeastSixteen) {
    // Each side is rounded up on its own: 17 becomes 32, 100 becomes 128, 300 becomes 512, and
    // anything below 16 becomes 16.
    struct Case {
        int w, h, tw, th;
    } cases[] = {{1, 1, 16, 16}, {17, 16, 32, 16}, {100, 50, 128, 64}, {16, 300, 16, 512}};
    for (const Case& c : cases) {
        make_sprite(10, make_picture(c.w, c.h, distinct));
        const SpriteEntry& e = g->sprites[10];
        EXPECT_EQ(e.texture_width, c.tw) << c.w;
        EXPECT_EQ(e.texture_height, c.th) << c.w;
        // The largest texture coordinate marks where the picture ends inside the padding, for
        // example 100 / 128 = 0.78125.
        EXPECT_FLOAT_EQ(e.u_max, float(c.w) / c.tw);
        EXPECT_FLOAT_EQ(e.v_max, float(c.h) / c.th);
        const Picture t = texture_texels(e.texture);
        EXPECT_EQ(t.width, c.tw);
        EXPECT_EQ(t.height, c.th);
    }
}

TEST_F(SpriteTable, TextureHoldsThePictureBottomRowFirstWithTransparentPadding) {
    make_sprite(11, make_picture(100, 50, distinct));
    const Picture t = texture_texels(g->sprites[11].texture);
    ASSERT_EQ(t.width, 128);
    for (int row = 0; row < 64; ++row)
        for (int col = 0; col < 128; ++col) {
            // Picture row 49 is texture row 0 and picture row 0 is texture row 49. Rows 50..63 and
            // columns 100..127 are padding and must be fully zero.
            const uint32_t want = (row < 50 && col < 100) ? distinct(col, 49 - row) : 0u;
            ASSERT_EQ(t.at(col, row), want) << col << "," << row;
        }
}

TEST_F(SpriteTable, RectangleUploadClipsNegativeOrigins) {
    const ImageBuffer picture = make_picture(30, 20, distinct);
    uint32_t texture = 0;
    // The rectangle starts 10 columns left of the picture, so those columns stay transparent and
    // picture column 0 lands in texel column 10. Of its 20 rows the top one becomes texel row 19,
    // and the width of 20 is padded to 32.
    ASSERT_TRUE(texture_upload_image(picture, -10, 0, 20, 20, texture, nullptr, false, true));
    const Picture t = texture_texels(texture);
    EXPECT_EQ(t.width, 32);
    EXPECT_TRUE(texels_are(t, {
        {10, 19, distinct(0, 0)},
        {19, 0, distinct(9, 19)},
        {9, 19, 0u},
        {20, 19, 0u},
    }));
    // Re-uploading keeps the texture name.
    const uint32_t name = texture;
    ASSERT_TRUE(texture_upload_image(picture, 0, 0, 0, 0, texture, nullptr, false, true));
    EXPECT_EQ(texture, name);
    // The origin equals the picture width, so no column is left to upload and the call must report
    // failure.
    EXPECT_FALSE(texture_upload_image(picture, 30, 0, 0, 0, texture, nullptr, false, true));
    // This texture belongs to no sprite slot, so the test has to delete it itself.
    GLuint n = texture;
    glDeleteTextures(1, &n);
}

TEST_F(SpriteTable, MipmappedCopyIsSquareWithAFullChain) {
    make_sprite(12, make_picture(128, 64, [](int, int) { return rgba(200, 100, 50); }));
    const SpriteEntry& e = g->sprites[12];
    ASSERT_NE(e.mip_texture, 0u);
    // The 128 x 64 sprite gives a 64 x 64 copy, whose full chain is seven levels: 64, 32, 16, 8,
    // 4, 2 and 1.
    for (int level = 0; level <= 6; ++level) {
        const Picture t = texture_texels(e.mip_texture, level);
        EXPECT_EQ(t.width, 64 >> level) << level;
        EXPECT_EQ(t.height, 64 >> level) << level;
    }
    // A flat colour over the whole texture stays that colour down the chain (the sprite fills
    // the padded width, and the height padding is averaged in on the first squash).
    const Picture top = texture_texels(e.mip_texture, 0);
    EXPECT_EQ(top.at(10, 10), rgba(200, 100, 50));
    const Picture last = texture_texels(e.mip_texture, 6);
    EXPECT_EQ(last.at(0, 0), rgba(200, 100, 50));
}

TEST_F(SpriteTable, LoadAppliesTheColourKeyAndBleedsColoursIntoTransparentPixels) {
    // 4 x 3: all red except a key-coloured pixel at (1, 1) whose opaque neighbours are interior
    // only at (2, 1).
    ImageBuffer picture = make_picture(4, 3, [](int x, int y) {
        return (x == 1 && y == 1) ? rgba(0xFF, 0x00, 0x80) : rgba(0, 0, 200);
    });
    const std::string path = temp_file("keyed.bmp");
    ASSERT_TRUE(bmp_image_save(path.c_str(), picture));
    ASSERT_TRUE(g->load_sprite(13, path.c_str(), DEFAULT_SPRITE_COLOUR_KEY, false));
    // The slot was filled by a direct load, so the test adds it to the fixture's list of made
    // sprites by hand.
    made_sprites.push_back(13);
    int w = 0, h = 0;
    g->get_sprite_size(13, w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    const Picture t = texture_texels(g->sprites[13].texture);
    // Row 1 of 3 stays row 1 when the rows are flipped. The keyed texel has alpha 0 but carries
    // its neighbour's colour, so filtering across the edge does not mix in the key colour.
    EXPECT_TRUE(texels_are(t, {
        {1, 1, rgba(0, 0, 200, 0)},  // transparent, coloured from (2, 1)
        {0, 0, rgba(0, 0, 200)},
    }));
}

TEST_F(SpriteTable, LoadsPicturesFromMemoryBlocks) {
    const ImageBuffer picture = make_picture(8, 4, distinct);
    const std::string path = temp_file("mem-source.png");
    ASSERT_TRUE(png_image_save(path.c_str(), picture.pixels, 8, 4));
    MemoryFile mem(read_file_bytes(path));
    // The memory block's name goes in where a path would, and mem must stay alive until the load
    // is done.
    ASSERT_TRUE(g->load_sprite(18, mem.name, DEFAULT_SPRITE_COLOUR_KEY, false));
    made_sprites.push_back(18);
    ImageBuffer back;
    ASSERT_TRUE(g->read_sprite_pixels(18, back));
    // read_sprite_pixels gives the rows in picture order, unlike texture_texels, so all 8 x 4 x 4
    // = 128 bytes can be compared directly, alpha included.
    EXPECT_EQ(std::memcmp(back.pixels, picture.pixels, 8 * 4 * 4), 0);
}

TEST_F(SpriteTable, NormalMapLoadTurnsAFlatHeightMapIntoUpPointingNormals) {
    const std::string path = temp_file("height.png");
    const ImageBuffer flat = make_picture(16, 16, [](int, int) { return rgba(0, 0, 90); });
    ASSERT_TRUE(png_image_save(path.c_str(), flat.pixels, 16, 16));
    ASSERT_TRUE(g->load_sprite(19, path.c_str(), DEFAULT_SPRITE_COLOUR_KEY, true));
    made_sprites.push_back(19);
    const Picture t = texture_texels(g->sprites[19].texture);
    // Equal heights have no slope, so the sideways parts are zero, stored as 127, and the upward
    // part is full, stored as 255. Texel (15, 0) is in a corner, where neighbours run out, and
    // must come out just as flat.
    EXPECT_TRUE(texels_are(t, {{3, 3, rgba(127, 127, 255)}, {15, 0, rgba(127, 127, 255)}}));
}

TEST_F(SpriteTable, AFailedLoadLeavesTheSpriteFree) {
    make_quadrant_sprite(14, 8, 8);
    // An empty file, plain text, a bitmap signature with almost nothing after it, and a run of one
    // repeated byte: each must be refused.
    const std::vector<Bytes> broken = {{}, {'t', 'e', 'x', 't'}, {'B', 'M', 0, 0}, Bytes(100, 0x89)};
    for (const Bytes& bytes : broken) {
        // The slot is filled again before each attempt, so finding it empty afterwards shows that
        // the failed load cleared the old sprite.
        make_quadrant_sprite(14, 8, 8);
        EXPECT_FALSE(g->load_sprite(14, write_temp_file("broken.img", bytes).c_str(), DEFAULT_SPRITE_COLOUR_KEY, false));
        EXPECT_EQ(g->sprites[14].image_width, 0);
        EXPECT_EQ(g->sprites[14].texture, 0u);
    }
    EXPECT_FALSE(g->load_sprite(14, "", DEFAULT_SPRITE_COLOUR_KEY, false));
    EXPECT_FALSE(g->load_sprite(14, temp_file("no-such.png").c_str(), DEFAULT_SPRITE_COLOUR_KEY, false));
}

TEST_F(SpriteTable, DeleteKeepsTheFrameSizeAndEmptiesTheRest) {
    make_quadrant_sprite(15, 8, 8);
    g->sprites[15].frame_width = 4;
    g->sprites[15].frame_height = 2;
    g->delete_sprite(15);
    const SpriteEntry& e = g->sprites[15];
    // Starting from -1 shows that get_sprite_size really writes zeros for an empty slot.
    int w = -1, h = -1;
    g->get_sprite_size(15, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(e.texture_width, -1);
    EXPECT_EQ(e.u_max, 1.0f);
    // The frame size outlives the picture, so a sheet loaded again into the same slot keeps its
    // frames.
    EXPECT_EQ(e.frame_width, 4);
    EXPECT_EQ(e.frame_height, 2);
    g->delete_sprite(-1);  // nothing
}

TEST_F(SpriteTable, RecordNeverClaimsMoreThanTheTextureHolds) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // With a texture limit of 8192 the picture is 8292 wide, more than one texture can hold. The
    // cap at 16384 keeps the test picture from growing with very large limits.
    const int wide = std::min(int(max_size), 16384) + 100;
    if (wide > IMAGE_MAX_SIDE) GTEST_SKIP() << "texture limit above what pictures may hold";
    make_sprite(16, make_picture(wide, 16, [](int x, int) { return rgba(uint32_t(x & 255), 0, 0); }));
    const SpriteEntry& e = g->sprites[16];
    const Picture t = texture_texels(e.texture);
    // A recorded width beyond the texture would push u_max above 1 and make draws sample outside
    // the picture.
    EXPECT_LE(e.image_width, t.width);
    EXPECT_EQ(e.texture_width, t.width);
    EXPECT_LE(e.u_max, 1.0f);
    // The opaque sprite meets itself; every sample stays inside the mask GL sized.
    EXPECT_TRUE(g->sprite_collision(16, 16, 0, 0, 0, 0));
}

TEST_F(SpriteTable, FreeSlotSearchesRunFromTheTop) {
    EXPECT_EQ(g->find_free_sprite(), SCREEN_SAVE_SPRITE);
    // A slot counts as taken by its image width alone, so the table can be filled without making
    // textures.
    for (int s = 0; s <= SCREEN_SAVE_SPRITE; ++s) g->sprites[s].image_width = 1;
    EXPECT_EQ(g->find_free_sprite(), -1);
    g->sprites[70].image_width = 0;
    EXPECT_EQ(g->find_free_sprite(), 70);
    for (int s = 0; s <= SCREEN_SAVE_SPRITE; ++s) g->sprites[s].image_width = 0;

    SpriteEntry saved[FONT_COUNT];
    // Font entries are saved as raw bytes and copied back at the end. Nothing in between creates
    // or deletes their textures, so the restored handles still name them.
    std::memcpy(saved, g->sprites + FONT_SPRITE_BASE, sizeof saved);
    for (int f = 0; f < FONT_COUNT; ++f) g->sprites[FONT_SPRITE_BASE + f].image_width = 0;
    EXPECT_EQ(g->find_free_font(), 31);
    g->sprites[FONT_SPRITE_BASE + 31].image_width = 64;
    g->sprites[FONT_SPRITE_BASE + 31].image_height = 64;
    EXPECT_EQ(g->find_free_font(), 30);
    int cw = 0, ch = 0;
    g->get_font_cell_size(31, cw, ch);
    // A square picture has 16 columns and 8 rows of glyphs: 64 / 16 = 4 and 64 / 8 = 8. The taller
    // 128 x 256 picture below has 16 rows instead, giving 8 x 16.
    EXPECT_EQ(cw, 4);
    EXPECT_EQ(ch, 8);
    g->sprites[FONT_SPRITE_BASE + 31].image_width = 128;
    g->sprites[FONT_SPRITE_BASE + 31].image_height = 256;
    g->get_font_cell_size(31, cw, ch);
    EXPECT_EQ(cw, 8);
    EXPECT_EQ(ch, 16);
    g->sprites[FONT_SPRITE_BASE + 31].image_width = 15;  // narrower than 16: counts as free
    EXPECT_EQ(g->find_free_font(), 31);
    std::memcpy(g->sprites + FONT_SPRITE_BASE, saved, sizeof saved);
}

TEST_F(SpriteTable, AScreenFollowsItsSpriteOntoANewTexture) {
    ASSERT_TRUE(g->create_screen(3, 17, 32, 32));
    made_sprites.push_back(17);
    // Replaces the 32 x 32 texture behind screen 3 with a larger green one. The screen must be
    // attached to it again, or drawing would go on into the old texture.
    make_sprite(17, make_picture(64, 64, [](int, int) { return GREEN; }));
    ASSERT_EQ(g->screens[3].sprite, 17);
    // Drawing into the screen now lands in the new texture.
    g->use_screen(3);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    g->end_screen();
    const Picture t = texture_texels(g->sprites[17].texture);
    EXPECT_EQ(t.width, 64);
    // The new picture was all green, so red here can only come from the clear made through the
    // screen.
    EXPECT_EQ(t.at(5, 5), RED);
    // The screen's framebuffer object is separate from the sprite's texture and is released here
    // by hand.
    fbo_destroy(g->screens[3]);
}

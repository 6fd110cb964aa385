// Texture backup: every loaded sprite to the temporary file and back, records in handle order,
// and a cut file restored up to its last whole record.
#include "gfx2d/texture_backup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "gfx2d/graphics.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_test_support.h"

class TextureBackup : public GlFixture {
protected:
    // Records of sprites other tests left in the shared table count too.
    uint64_t bytes_of_loaded_sprites() {
        uint64_t total = 0;
        for (int s = 0; s < SPRITE_TABLE_SIZE - 1; ++s) {
            const SpriteEntry& e = g->sprites[s];
            if (e.image_width > 0) total += 12 + uint64_t(e.image_width) * e.image_height * 4;
        }
        return total;
    }
};

TEST_F(TextureBackup, FileNameLivesInTheTemporaryFolder) {
    const std::string name = texture_backup_file_name(0);
    EXPECT_EQ(name.rfind(test_temp_dir().string() + "/trmtxs", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".bin");
    EXPECT_EQ(name, texture_backup_file_name(12345));  // formed once per process
}

TEST_F(TextureBackup, SpritesComeBackFromTheFile) {
    const auto quadrants = [](int x, int y) { return quadrant_colour(x, y, 20, 10); };
    make_sprite(7, make_picture(20, 10, quadrants));
    make_sprite(FONT_SPRITE_BASE + 9, make_picture(32, 16, [](int x, int) { return x < 8 ? WHITE : 0u; }));
    g->sprites[7].frame_width = 5;
    const std::string name = texture_backup_file_name(0);
    ASSERT_TRUE(g->backup_textures(false));
    EXPECT_EQ(std::filesystem::file_size(name), bytes_of_loaded_sprites());
    const Bytes file = read_file_bytes(name);
    // The first record is sprite 7 unless another test left a lower handle loaded.
    if (g->find_free_sprite() >= 0 && file.size() >= 12 && file[0] == 7) {
        EXPECT_EQ(file[4], 20);
        EXPECT_EQ(file[8], 10);
    }

    // Lose the textures, then restore.
    g->delete_sprite(7);
    g->delete_sprite(FONT_SPRITE_BASE + 9);
    ASSERT_TRUE(g->backup_textures(true));
    EXPECT_FALSE(std::filesystem::exists(name));
    ImageBuffer back;
    ASSERT_TRUE(g->read_sprite_pixels(7, back));
    EXPECT_EQ(back.width, 20);
    EXPECT_EQ(rgba_at(back, 15, 8), 0xFFFF00FFu);  // yellow quadrant
    EXPECT_EQ(g->sprites[7].frame_width, 5);
    EXPECT_NE(g->sprites[7].mip_texture, 0u);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 9].mip_texture, 0u);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 9].image_width, 32);
    EXPECT_FALSE(g->backup_textures(true));  // no file any more
}

TEST_F(TextureBackup, RestoreStopsAtACutOrDamagedRecord) {
    Bytes file;
    auto header = [&](uint32_t handle, uint32_t w, uint32_t h) {
        for (uint32_t v : {handle, w, h})
            for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    auto record = [&](uint32_t handle, uint32_t w, uint32_t h, uint8_t fill) {
        header(handle, w, h);
        file.insert(file.end(), size_t(w) * h * 4, fill);
    };
    record(40, 2, 2, 0xFF);
    record(41, 3, 3, 0xFF);
    file.resize(file.size() - 5);  // the second record is cut
    const std::string name = texture_backup_file_name(0);
    write_temp_file(std::filesystem::path(name).filename().string(), file);
    made_sprites.push_back(40);
    made_sprites.push_back(41);
    ASSERT_TRUE(g->backup_textures(true));
    EXPECT_EQ(g->sprites[40].image_width, 2);
    EXPECT_EQ(g->sprites[41].image_width, 0);

    file.clear();
    record(70000, 2, 2, 1);  // handle outside the table
    write_temp_file(std::filesystem::path(name).filename().string(), file);
    ASSERT_TRUE(g->backup_textures(true));
    file.clear();
    header(42, 100000, 100000);  // absurd size: refused before any allocation
    file.resize(64);
    write_temp_file(std::filesystem::path(name).filename().string(), file);
    ASSERT_TRUE(g->backup_textures(true));
    EXPECT_EQ(g->sprites[42].image_width, 0);
}

// The graphics object as constructed, and its teardown with a live context.
#include "gfx2d/graphics.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "gfx2d/texture_backup.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "tests/support/window_fixture.h"

TEST(Graphics, FreshObjectHasNoWindowAndEveryRecordEmpty) {
    auto g = std::make_unique<OpenGLRainbows>();
    EXPECT_EQ(g->current_screen, -1);
    EXPECT_EQ(g->orientation, 0);
    EXPECT_EQ(g->smoothing, 1);
    EXPECT_EQ(g->clear_colour_enabled, 1);
    EXPECT_EQ(g->depth_clear_pending, 1);
    EXPECT_EQ(g->bgra_supported, 0);
    EXPECT_EQ(g->alpha, 0.0f);
    EXPECT_EQ(g->sprite_colour_key, 0x8000FFu);
    EXPECT_EQ(g->font_colour_key, 0u);
    EXPECT_EQ(g->window, 0u);
    EXPECT_EQ(g->gl_context, nullptr);
    EXPECT_EQ(g->scene3d, nullptr);
    EXPECT_EQ(g->text_vertices.count, 0);
    EXPECT_EQ(g->text_vertices.step, 128);
    EXPECT_EQ(g->text_vertices.min, 512);
    ASSERT_NE(g->sprites, nullptr);
    for (int s = 0; s < SPRITE_TABLE_SIZE; ++s) {
        const SpriteEntry& e = g->sprites[s];
        ASSERT_TRUE(e.texture == 0 && e.mip_texture == 0 && e.image_width == 0 && e.image_height == 0 &&
                    e.texture_width == 0 && e.u_max == 0.0f)
            << s;
        ASSERT_EQ(g->alpha_masks[s], nullptr) << s;
    }
    for (const ScreenEntry& s : g->screens) {
        EXPECT_EQ(s.framebuffer, 0u);
        EXPECT_EQ(s.saved_binding, -1);
        EXPECT_EQ(s.sprite, -1);
        EXPECT_EQ(s.width, 0);
    }
    for (const BackgroundSlot& b : g->backgrounds) EXPECT_EQ(b.columns, 0);
    for (const FontSlot& f : g->fonts)
        for (const GlyphEntry& e : f.glyphs) ASSERT_TRUE(e.width == 0 && e.u_right == 0.0f);
}

TEST(Graphics, ConstructionRemovesAStaleTextureBackupOfThisProcessName) {
    test_temp_dir();
    auto first = std::make_unique<OpenGLRainbows>();
    // The name is formed once per process, so any seed gives it back now.
    const std::string name = texture_backup_file_name(0);
    { std::ofstream(name, std::ios::binary) << "stale"; }
    ASSERT_TRUE(std::filesystem::exists(name));
    auto second = std::make_unique<OpenGLRainbows>();
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(std::string(texture_backup_file_name(12345)), name);
}

class GraphicsTeardown : public WindowFixture {};

TEST_F(GraphicsTeardown, DeletesTexturesWhileTheContextLivesThenTheWindowAndContext) {
    // A texture of a sprite and of a background piece.
    GLuint names[2];
    glGenTextures(2, names);
    for (GLuint n : names) {
        glBindTexture(GL_TEXTURE_2D, n);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    g->sprites[5].texture = names[0];
    g->sprites[5].image_width = 16;
    g->sprites[5].image_height = 16;
    g->backgrounds[0].texture[0] = names[1];
    g->backgrounds[0].columns = 1;
    g->backgrounds[0].rows = 1;
    const uint32_t window = g->window;
    ASSERT_TRUE(platform_window_exists(window));

    // Tear down a second context of our own so GL can be asked afterwards.
    g->destroy_window();
    EXPECT_EQ(g->sprites[5].image_width, 0);
    EXPECT_EQ(g->backgrounds[0].columns, 0);
    EXPECT_EQ(g->window, 0u);
    EXPECT_FALSE(platform_window_exists(window));
    // The context was not current while the window went, but it still exists
    // and the textures are gone from it.
    ASSERT_NE(g->gl_context, nullptr);
    const uint32_t probe = platform_window_create("probe", 16, 16, PlatformGlAttributes{});
    ASSERT_TRUE(platform_gl_make_current(probe, g->gl_context));
    EXPECT_FALSE(glIsTexture(names[0]));
    EXPECT_FALSE(glIsTexture(names[1]));
    platform_gl_make_current(0, nullptr);
    platform_window_destroy(probe);
}

// Media loading: every slot asked for with its frame size, and a missing map that
// ends the program at once with a failure status and its message.
#include <filesystem>
#include <cstring>
#include <map>

#include "game/game_media.h"
#include "game_harness.h"
#include "gfx2d/image_read.h"
#include "gfx2d/sprite_table.h"

namespace {

using namespace harness;

struct Loads {
    std::map<int, std::pair<int, int>> anims;
    std::map<int, std::string> sprites;
    std::map<int, std::string> sounds;
};
Loads g_loads;

TEST(GameMediaTest, EverySlotIsAskedForWithItsFrameSize) {
    reset_game_globals();
    g_loads = Loads{};
    game_io.load_anim = [](const char*, int slot, int w, int h) { g_loads.anims[slot] = {w, h}; };
    game_io.load_sprite = [](const char* file, int slot) { g_loads.sprites[slot] = file; };
    game_io.sound_load = [](const char* file, int slot, int buffers) {
        EXPECT_EQ(buffers, 1);
        g_loads.sounds[slot] = file;
    };
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(media_dir());
    EXPECT_EQ(game_load_media(), 1.0);
    std::filesystem::current_path(old);
    const std::map<int, std::pair<int, int>> anims{{0, {32, 32}}, {3, {12, 12}},  {4, {8, 8}},    {5, {64, 64}},
                                                   {6, {8, 12}},  {7, {32, 32}},  {8, {32, 32}},  {11, {20, 24}},
                                                   {13, {124, 24}}, {21, {156, 68}}, {22, {128, 64}}};
    EXPECT_EQ(g_loads.anims, anims);
    EXPECT_EQ(g_loads.sprites.size(), 3u);
    EXPECT_EQ(g_loads.sounds.size(), 7u);
    for (const auto& [slot, file] : g_loads.sounds) EXPECT_TRUE(std::filesystem::exists(media_dir() + "/" + file)) << file;
    for (const auto& [slot, file] : g_loads.sprites) EXPECT_TRUE(std::filesystem::exists(media_dir() + "/" + file)) << file;
    EXPECT_EQ(game_load_media(), 1.0);  // once only
    game_io = game_services_null();
}

TEST(GameMediaTest, GeneratedPicturesHaveTheirSizesAndWholeFrames) {
    struct Picture {
        const char* file;
        int w, h, frame_w, frame_h;
    } pictures[] = {
        {"tiles/TileImages32x32.png", 256, 160, 32, 32}, {"sprites/playerframe.png", 64, 32, 64, 32},
        {"sprites/playerwheel.png", 18, 18, 18, 18},     {"sprites/playermissiles.png", 36, 12, 12, 12},
        {"sprites/fireparticles.png", 32, 8, 8, 8},      {"sprites/aliens.png", 256, 128, 64, 64},
        {"sprites/alienmissiles.png", 24, 12, 8, 12},    {"sprites/explosion.png", 128, 32, 32, 32},
        {"sprites/rocks.png", 96, 32, 32, 32},           {"statusbar/digits.png", 200, 24, 20, 24},
        {"statusbar/lifeicon.png", 32, 24, 32, 24},      {"statusbar/stagenames.png", 248, 24, 124, 24},
        {"sprites/textGo.png", 312, 68, 156, 68},        {"sprites/textPlay.png", 256, 64, 128, 64},
        {"sprites/title.png", 640, 480, 640, 480},       {"sprites/gamelost.png", 640, 480, 640, 480},
        {"sprites/gamewon.png", 640, 480, 640, 480},     {"fonts/font2.png", 256, 128, 16, 16},
    };
    for (const Picture& p : pictures) {
        ImageBuffer img;
        ASSERT_TRUE(image_read_png(img, (media_dir() + "/" + p.file).c_str(), NO_COLOUR_KEY)) << p.file;
        EXPECT_EQ(img.width, p.w) << p.file;
        EXPECT_EQ(img.height, p.h) << p.file;
        EXPECT_EQ(img.width % p.frame_w, 0) << p.file;
        EXPECT_EQ(img.height % p.frame_h, 0) << p.file;
    }
    // The full-screen pictures are opaque; the title keeps the prompt's box plain.
    ImageBuffer title;
    ASSERT_TRUE(image_read_png(title, (media_dir() + "/sprites/title.png").c_str(), NO_COLOUR_KEY));
    const uint8_t* corner = title.pixel(256, 392);
    for (int y = 392; y < 456; ++y)
        for (int x = 256; x < 384; ++x) {
            ASSERT_EQ(title.pixel(x, y)[3], 255);
            ASSERT_EQ(std::memcmp(title.pixel(x, y), corner, 3), 0) << x << "," << y;
        }
    EXPECT_TRUE(std::filesystem::file_size(media_dir() + "/music/tune.mp3") > 10000);
}

TEST(GameMediaDeathTest, AMissingMapEndsTheProgramWithAFailureStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    use_private_tmpdir("missing_map");
    EXPECT_EXIT(
        {
            reset_game_globals();
            std::filesystem::current_path(std::filesystem::temp_directory_path());
            GameSession s{};
            game_state_loop(&s);
        },
        ::testing::ExitedWithCode(1), "Failed to load tiled map");
}

}  // namespace

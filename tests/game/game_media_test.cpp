// Media loading: every slot asked for with its frame size, and a missing map that
// ends the program at once with a failure status and its message.
#include <filesystem>
#include <map>

#include "game/game_media.h"
#include "game_harness.h"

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

TEST(GameMediaDeathTest, AMissingMapEndsTheProgramWithAFailureStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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

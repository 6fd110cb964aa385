// Media loading: every slot asked for with its frame size, and a missing map that
// ends the program at once with a failure status and its message.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "game/game_media.h"
#include "game_harness.h"
#include "gfx2d/image_read.h"
#include "gfx2d/sprite_table.h"
#include "tests/support/file_bytes.h"
#include "tests/support/in_folder.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace harness;

// Replaces the game's loading services with recorders and compares what game_load_media asks for
// against a fixed table, then reads the shipped pictures and sounds themselves. The recording
// lambdas capture nothing, so they report through g_loads, which has to be cleared before a load
// and read after it. The picture test checks sheet sizes against frame sizes. The sound test turns
// each file into samples through wav_samples and measures peak and loudness. The last test runs
// the game loop in a child process, because the expected outcome is the end of that process.
struct Loads {
    std::map<int, std::pair<int, int>> anims;
    std::map<int, std::string> sprites;
    std::map<int, std::string> sounds;
};
Loads g_loads;

TEST(GameMediaTest, EverySlotIsAskedForWithItsFrameSize) {
    reset_game_globals();
    // g_loads outlives the test, so entries from an earlier run in the same process would hide a
    // slot that is no longer asked for.
    g_loads = Loads{};
    game_io.load_anim = [](const char*, int slot, int w, int h) { g_loads.anims[slot] = {w, h}; };
    game_io.load_sprite = [](const char* file, int slot) { g_loads.sprites[slot] = file; };
    game_io.sound_load = [](const char* file, int slot, int buffers) {
        EXPECT_EQ(buffers, 1);
        g_loads.sounds[slot] = file;
    };
    {
        // The inner block keeps in_media to this one call; the later checks build their paths from
        // media_dir() instead.
        InFolder in_media(media_dir());
        EXPECT_EQ(game_load_media(), 1.0);
    }
    // Slot number to frame width and height. The maps are compared whole, so an extra slot fails
    // just as a missing one does.
    const std::map<int, std::pair<int, int>> anims{{0, {32, 32}}, {3, {12, 12}},  {4, {8, 8}},    {5, {64, 64}},
                                                   {6, {8, 12}},  {7, {32, 32}},  {8, {32, 32}},  {11, {20, 24}},
                                                   {13, {124, 24}}, {21, {156, 68}}, {22, {128, 64}}};
    EXPECT_EQ(g_loads.anims, anims);
    EXPECT_EQ(g_loads.sprites.size(), 3u);
    EXPECT_EQ(g_loads.sounds.size(), 7u);
    for (const auto& [slot, file] : g_loads.sounds) EXPECT_TRUE(std::filesystem::exists(media_dir() + "/" + file)) << file;
    for (const auto& [slot, file] : g_loads.sprites) EXPECT_TRUE(std::filesystem::exists(media_dir() + "/" + file)) << file;
    EXPECT_EQ(game_load_media(), 1.0);  // once only
    // Takes the recording lambdas out again, so that later tests do not write into g_loads.
    game_io = game_services_null();
}

TEST(GameMediaTest, GeneratedPicturesHaveTheirSizesAndWholeFrames) {
    // Size of the whole sheet, then of one frame: the tile sheet's 256 by 160 at 32 by 32 gives 8
    // columns and 5 rows.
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
        // A remainder would mean a cut-off frame at the edge; the digits' 200 pixels divide into
        // ten frames of 20.
        EXPECT_EQ(img.width % p.frame_w, 0) << p.file;
        EXPECT_EQ(img.height % p.frame_h, 0) << p.file;
    }
    // The full-screen pictures are opaque; the title keeps the prompt's box plain.
    ImageBuffer title;
    ASSERT_TRUE(image_read_png(title, (media_dir() + "/sprites/title.png").c_str(), NO_COLOUR_KEY));
    // The box's top left pixel is the reference for the rest. The box is 128 by 64, the frame size
    // of textPlay.png.
    const uint8_t* corner = title.pixel(256, 392);
    for (int y = 392; y < 456; ++y)
        for (int x = 256; x < 384; ++x) {
            ASSERT_EQ(title.pixel(x, y)[3], 255);
            ASSERT_EQ(std::memcmp(title.pixel(x, y), corner, 3), 0) << x << "," << y;
        }
    EXPECT_TRUE(std::filesystem::file_size(media_dir() + "/music/tune.mp3") > 10000);
}

// 16-bit mono PCM of a RIFF/WAVE file; empty when it is not one.
std::vector<int16_t> wav_samples(const std::string& path) {
    const std::string bytes = read_file(path);
    std::vector<int16_t> pcm;
    // Anything too short for the 12-byte header gives an empty vector, which the caller's size
    // check turns into a failure.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return pcm;
    // Walks the chunks, each a 4-byte name and a 4-byte length before its data. The bound keeps
    // both fields inside the file.
    for (size_t p = 12; p + 8 <= bytes.size();) {
        uint32_t len;
        std::memcpy(&len, &bytes[p + 4], 4);
        if (std::memcmp(&bytes[p], "data", 4) == 0) {
            // The stated length is cut to the bytes really there, and halving drops an odd last
            // byte: 1001 bytes give 500 samples.
            pcm.resize(std::min<size_t>(len, bytes.size() - p - 8) / 2);
            std::memcpy(pcm.data(), &bytes[p + 8], pcm.size() * 2);
            break;
        }
        // Chunks are padded to an even length, so one of 5 bytes moves p by 8 + 5 + 1 = 14.
        p += 8 + len + (len & 1);
    }
    return pcm;
}

// Every effect and the music, the latter decoded back from the shipped MP3, is
// loud enough and never still for a whole second.
TEST(GameMediaTest, SoundsAndMusicAreAudibleThroughout) {
    TempFolder tmp("game_media_");
    const std::string decoded = tmp / "tune.wav";
    // Needs the lame program on the path. Without its output there is nothing to measure, so the
    // test stops here.
    ASSERT_EQ(std::system(("lame --quiet --decode '" + media_dir() + "/music/tune.mp3' '" + decoded + "'").c_str()), 0);
    std::vector<std::string> files = {decoded};
    for (const char* f : {"PlayerFires", "PlayerJump", "PlayerCrash", "PlayerDestroyed", "AlienFires", "AlienDestroyed",
                          "RockDestroyed"})
        files.push_back(media_dir() + "/sounds/" + f + ".wav");
    for (const std::string& f : files) {
        std::vector<int16_t> pcm = wav_samples(f);
        // At least a tenth of a second at 22050 samples per second, which also rejects the empty
        // result of an unreadable file.
        ASSERT_GT(pcm.size(), 22050u / 10) << f;
        int peak = 0;
        // Widened to int first, since -32768 has no positive counterpart in 16 bits.
        for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 12000) << f;
        // Whole seconds only: a shorter tail is left out, and a sound under one second is judged
        // by its peak alone.
        for (size_t a = 0; a + 22050 <= pcm.size(); a += 22050) {
            double sum = 0;
            for (size_t i = a; i < a + 22050; ++i) sum += double(pcm[i]) * pcm[i];
            EXPECT_GT(std::sqrt(sum / 22050), 1000) << f << " second " << a / 22050;
        }
    }
}

TEST(GameMediaDeathTest, AMissingMapEndsTheProgramWithAFailureStatus) {
    // This style starts the test program afresh for the child instead of only forking the running
    // one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PrivateTmpdir tmpdir("missing_map_");
    // The block runs in the child, so its change of folder does not reach the other tests.
    // Returning from the loop would fail the test too; it must exit with status 1 and print the
    // message.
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

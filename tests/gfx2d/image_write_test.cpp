// Writing pictures: the format chosen by the name, the exact BMP bytes, round trips through our
// readers, refusals of memory names and unwritable places, and saving sprites and the window.
#include "gfx2d/image_write.h"

#include <gtest/gtest.h>
// The file size limit stands in for a full disk: writes past it fail as they would there.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "gfx2d/graphics.h"
#include "gfx2d/image_read.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_test_support.h"
#include "tests/support/in_folder.h"

namespace {

ImageBuffer three_by_two() {
    return make_picture(3, 2, [](int x, int y) {
        if (x == 1 && y == 0) return rgba(10, 20, 30, 128);  // half transparent
        return rgba(uint32_t(x * 50), uint32_t(y * 90), 7);
    });
}

std::string kind_of(const Bytes& b) {
    if (b.size() >= 4 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return "png";
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return "jpg";
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return "bmp";
    return "?";
}

}  // namespace

TEST(ImageWrite, FormatFollowsTheLastThreeLettersOfTheName) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.PNG", "png"}, {"b.png", "png"}, {"c.jpg", "jpg"}, {"d.JpG", "jpg"}, {"e.jpeg", "bmp"},
        {"f.bmp", "bmp"}, {"noext", "bmp"}, {".png", "bmp"}, {"x.pngx", "bmp"}};
    // Names are taken as given, so work inside the temporary folder: ".png" alone has only four
    // characters and is no PNG name.
    InFolder here(test_temp_dir());
    for (const auto& [name, kind] : cases) {
        ImageBuffer img = three_by_two();
        const std::string path = name;
        std::filesystem::remove(path);
        ASSERT_TRUE(image_write_file(path.c_str(), img)) << name;
        EXPECT_EQ(kind_of(read_file_bytes(path)), kind) << name;
    }
}

TEST(ImageWrite, BmpBytesAreExactAndNonOpaquePixelsCarryTheKey) {
    ImageBuffer img = three_by_two();
    const std::string path = temp_file("exact.bmp");
    ASSERT_TRUE(bmp_image_save(path.c_str(), img));
    const Bytes b = read_file_bytes(path);
    ASSERT_EQ(b.size(), 78u);
    const Bytes header = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0,
                          0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 0, 0, 0x10, 0x27,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), b.begin()));
    // File row 0 is the picture's bottom row (y = 1); row 1 holds the half-transparent pixel.
    const Bytes rows = {7, 90, 0, 7, 90, 50, 7, 90, 100, 0, 0, 0,
                        7, 0, 0, 0x80, 0x00, 0xFF, 7, 0, 100, 0, 0, 0};
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), b.begin() + 54));
    ImageBuffer back;
    ASSERT_TRUE(image_read_bmp(back, path.c_str(), DEFAULT_SPRITE_COLOUR_KEY));
    EXPECT_TRUE(image_pixels_are(back, {{1, 0, 0u}, {2, 1, 0x645A07FFu}}));
}

TEST(ImageWrite, MemoryNamesAndUnwritablePlacesAreRefused) {
    MemoryFile mem(Bytes(64, 0));
    const std::string in_missing_folder = temp_file("no/such/folder/x");
    for (const char* ext : {".png", ".jpg", ".bmp"}) {
        ImageBuffer img = three_by_two();
        EXPECT_FALSE(image_write_file((std::string(mem.name) + ext).c_str(), img)) << ext;
        EXPECT_FALSE(image_write_file((in_missing_folder + ext).c_str(), img)) << ext;
    }
    ImageBuffer img = three_by_two();
    EXPECT_FALSE(image_write_file("", img));
    // A picture too large for JPEG is an error, not an ended process, and leaves no file.
    ImageBuffer wide;
    ASSERT_TRUE(image_resize(wide, 30000, 1));
    const std::string path = temp_file("wide.jpg");
    EXPECT_FALSE(jpeg_image_save(path.c_str(), wide.pixels, 70000, 1));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A write that runs out of room is a failed save with nothing left behind, in every format.
TEST(ImageWrite, WritesCutShortFailAndRemoveTheirFile) {
    ImageBuffer noisy = make_picture(200, 200, [](int x, int y) {
        return rgba(uint32_t(x * 7919 + y * 104729) % 251, uint32_t(x * y) % 253, uint32_t(x ^ y));
    });
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::pair<std::string, bool>> results;
    for (const char* name : {"full.png", "full.jpg", "full.bmp"}) {
        ImageBuffer copy = make_picture(200, 200, [&](int x, int y) {
            const uint8_t* p = noisy.pixel(x, y);
            return rgba(p[0], p[1], p[2], p[3]);
        });
        results.emplace_back(temp_file(name), image_write_file(temp_file(name).c_str(), copy));
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    for (const auto& [path, ok] : results) {
        EXPECT_FALSE(ok) << path;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    // With room again, the same saves succeed.
    EXPECT_TRUE(image_write_file(temp_file("room.bmp").c_str(), noisy));
    EXPECT_TRUE(png_image_save(temp_file("room.png").c_str(), noisy.pixels, 200, 200));
}

class SpriteSave : public GlFixture {};

TEST_F(SpriteSave, SavedSpritesLoadBackEqual) {
    const auto colour = [](int x, int y) { return quadrant_colour(x, y, 100, 50); };
    make_sprite(20, make_picture(100, 50, colour));
    for (const char* name : {"sprite.png", "sprite.bmp", "sprite.jpg"}) {
        const std::string path = temp_file(name);
        ASSERT_TRUE(g->save_sprite(20, path.c_str())) << name;
        ImageBuffer back;
        ASSERT_TRUE(image_read_any(back, path.c_str(), NO_COLOUR_KEY)) << name;
        ASSERT_EQ(back.width, 100) << name;
        ASSERT_EQ(back.height, 50) << name;
        const bool lossy = std::string(name).ends_with(".jpg");
        for (int y = 3; y < 50; y += 12)
            for (int x = 3; x < 100; x += 12) {
                const uint32_t want = colour(x, y);
                const uint8_t* p = back.pixel(x, y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(p[c], (want >> (8 * c)) & 255, lossy ? 24 : 0) << name << " " << x << "," << y;
            }
    }
    EXPECT_FALSE(g->save_sprite(21, temp_file("free.png").c_str()));
}

TEST_F(SpriteSave, SavedScreenMatchesTheFrame) {
    make_quadrant_sprite(22, 64, 32);
    g->draw_sprite(22, 10, 20);
    const Picture frame = read_frame();
    const std::string path = temp_file("screen.png");
    ASSERT_TRUE(g->save_screen(path.c_str()));
    ImageBuffer back;
    ASSERT_TRUE(image_read_png(back, path.c_str(), NO_COLOUR_KEY));
    ASSERT_EQ(back.width, 640);
    ASSERT_EQ(back.height, 480);
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3) ASSERT_EQ(rgba_at(back, x, y) | 0xFF, __builtin_bswap32(frame.rgb(x, y)) | 0xFF) << x << "," << y;
    // The temporary sprite is given back.
    EXPECT_EQ(g->find_free_sprite(), SCREEN_SAVE_SPRITE);
}

TEST_F(SpriteSave, SaveScreenFailsWhenEverySpriteIsInUse) {
    for (int s = 0; s <= SCREEN_SAVE_SPRITE; ++s)
        if (g->sprites[s].image_width == 0) g->sprites[s].image_width = -1;
    EXPECT_FALSE(g->save_screen(temp_file("none.png").c_str()));
    EXPECT_FALSE(std::filesystem::exists(temp_file("none.png")));
    for (int s = 0; s <= SCREEN_SAVE_SPRITE; ++s)
        if (g->sprites[s].image_width == -1) g->sprites[s].image_width = 0;
}

// The 2D commands: alpha modes, the colour not surviving into the next frame, handles outside
// their tables, sizes and zooms, fonts, loads with their error codes and pixel arrays.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.h"
#include "gfx2d/draw_state_reset.h"
#include "gfx2d/gfx_commands.h"
#include "gfx2d/image_write.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/image_test_support.h"

namespace {

// The commands change state that outlasts a single test, so the teardown puts orientation,
// viewport and alpha mode back before the fixture's own cleanup.
class GfxCommands : public GlFixture {
protected:
    void TearDown() override {
        // Teardown also has to work when there is no graphics object.
        if (g) {
            g->orientation = 0;
            g->set_viewport(0, 0, 0, 0);
        }
        // A negative mode selects ordinary alpha blending and -1 gives it full alpha, so the next
        // test starts with neither additive drawing nor a faded colour.
        gfx_set_alpha_mode(-1.0);
        GlFixture::TearDown();
    }
    // Reads the alpha GL itself holds, so that a test can tell it apart from the copy in g->alpha
    // and check that both agree.
    static float current_alpha() {
        GLfloat c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        return c[3];
    }
};

// The sign of the mode picks the blend: positive adds to the target, negative mixes with it. The
// magnitude becomes the alpha, capped at 1, so -3.0 gives 1.0. Zero turns blending off with alpha
// 1, and so does 1e-50, which is not zero as a double but is too small for a float.
TEST_F(GfxCommands, AlphaModeChoosesBlendingAndAlpha) {
    struct Case {
        double mode;
        bool blend;
        GLint dst;
        float alpha;
    } cases[] = {{0.5, true, GL_ONE, 0.5f},
                 {-0.5, true, GL_ONE_MINUS_SRC_ALPHA, 0.5f},
                 {-3.0, true, GL_ONE_MINUS_SRC_ALPHA, 1.0f},
                 {2.0, true, GL_ONE, 1.0f},
                 {1e-50, false, 0, 1.0f},
                 {0.0, false, 0, 1.0f}};
    for (const Case& c : cases) {
        gfx_set_alpha_mode(c.mode);
        EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.blend) << c.mode;
        // With blending off the factors have no effect, so the zero in the table's dst column is
        // not compared.
        if (c.blend) {
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            EXPECT_EQ(src, GL_SRC_ALPHA) << c.mode;
            EXPECT_EQ(dst, c.dst) << c.mode;
        }
        EXPECT_EQ(g->alpha, c.alpha) << c.mode;
        EXPECT_EQ(current_alpha(), c.alpha) << c.mode;
    }
}

TEST_F(GfxCommands, HalfAlphaOfOneFrameDoesNotReachTheNext) {
    gfx_set_alpha_mode(-0.5);
    // The reset has to restore both the stored alpha and GL's current colour; if either kept 0.5,
    // the two checks below would differ.
    draw_state_reset_2d();
    EXPECT_EQ(g->alpha, 1.0f);
    EXPECT_EQ(current_alpha(), 1.0f);
    make_quadrant_sprite(1, 16, 16);
    g->smoothing = 0;
    gfx_draw_sprite(1, 0, 0);
    // A leftover half alpha would mix the red with what lies beneath it and give a darker value.
    EXPECT_EQ(read_frame(16, 16).rgb(2, 2), RED | 0xFF000000u);
}

TEST_F(GfxCommands, HandlesOutsideTheirTablesAndEmptySpritesAreIgnored) {
    // -1 and SPRITE_TABLE_SIZE are the nearest handles outside the table on either side; the other
    // two lie far out, where an unchecked index would reach distant memory.
    const int bad[] = {-1, -70000, SPRITE_TABLE_SIZE, 1 << 30};
    for (int s : bad) {
        gfx_draw_sprite(s, 0, 0);
        gfx_draw_anim(s, 0, 0, 0);
        gfx_stretch_sprite(s, 0, 0, 10, 10);
        gfx_rotate_sprite(s, 5, 5, 30);
        gfx_rotozoom_anim(s, 2, 5, 5, 30, 2);
        gfx_set_anim_frame_size(s, 8, 8);
        // Both start at 1, so a zero sum shows that the call wrote them even for a bad handle.
        int w = 1, h = 1;
        gfx_get_sprite_size(s, w, h);
        EXPECT_EQ(w + h, 0);
        EXPECT_EQ(gfx_get_sprite_texture(s), 0u);
        EXPECT_FALSE(gfx_grab_sprite(s, 0, 0, 4, 4));
        // Screen number 0 is also used here with a bad sprite handle, and the handle alone must
        // make the call fail.
        EXPECT_FALSE(gfx_create_screen(0, s, 4, 4));
        // The test never creates this file, yet the error is about the handle and not about a
        // missing file: the range test takes precedence.
        gfx_load_sprite("whatever.png", s);
        EXPECT_EQ(error_last_code(), ERROR_OUT_OF_MEMORY);
    }
    g->delete_sprite(9);  // an empty slot inside the table: stretched forms draw nothing
    gfx_stretch_sprite(9, 0, 0, 50, 50);
    gfx_rotate_sprite(9, 10, 10, 45);
    gfx_use_screen(77);
    gfx_poly_start(SPRITE_TABLE_SIZE + 5, 0);
    // Neither the unknown screen 77 nor the polygon start with a bad handle may redirect drawing;
    // -1 is the value for no selected screen.
    EXPECT_EQ(g->current_screen, -1);
    const Picture p = read_frame(64, 64);
    // Alpha is forced on both sides so that only colour counts. A single pixel that is not black
    // means one of the calls above drew something.
    for (uint32_t c : p.pixels) ASSERT_EQ(c | 0xFF000000u, BLACK | 0xFF000000u);
}

TEST_F(GfxCommands, ZoomStaysCentredOnTheUnzoomedRectangle) {
    make_sprite(1, make_picture(10, 10, [](int, int) { return WHITE; }));
    // The unzoomed sprite covers 100..109 with its centre at 105. Doubled to 20 pixels around that
    // centre it covers 95..114, so the samples sit on the first and last white pixels and just
    // beyond them.
    gfx_zoom_sprite(1, 100, 100, 2.0, 2.0);
    const Picture p = read_frame(200, 200);
    EXPECT_TRUE(pixels_are(p, {
        {95, 95, WHITE},
        {114, 114, WHITE},
        {94, 100, BLACK},
        {115, 100, BLACK},
        {100, 115, BLACK},
    }));
}

TEST_F(GfxCommands, FontNumbersOutsideTheSlotsAreRefused) {
    g_runtime.current_font = 3;
    g->font_scale[3] = 1.0f;
    // A refused number changes nothing: font 3 stays current and the scale 2.0 is not stored
    // anywhere the test can see.
    gfx_set_font(32, 2.0);
    EXPECT_EQ(error_last_code(), ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(gfx_get_font(), 3);
    EXPECT_EQ(g->font_scale[3], 1.0f);
    gfx_set_font(3, 2.5);
    EXPECT_EQ(g->font_scale[3], 2.5f);
    // An empty name is range-tested too, and a missing font file builds the built-in font.
    gfx_load_font("", 40);
    EXPECT_EQ(error_last_code(), ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(gfx_get_font(), 3);
    gfx_load_font("no/such/font.png", 3);
    // The error is reported even though the slot ends up usable with the built-in font. Its scale
    // of 4 replaces the 2.5 set above.
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    EXPECT_EQ(g->font_scale[3], 4.0f);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 3].image_width, 128);
    int w, h;
    gfx_get_font_size(w, h);
    // The built-in picture is 128 pixels wide with 16 cells to a row, so a cell is 8 pixels and
    // the scale of 4 makes it 32.
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    // The current font is global state and would otherwise carry over into later tests.
    g_runtime.current_font = 0;
}

TEST_F(GfxCommands, SpriteLoadsReportMissingFilesAndEmptyNamesClearTheSprite) {
    make_quadrant_sprite(12, 16, 16);
    // An empty name is a request to clear, so it ends in success and not in a missing file error.
    gfx_load_sprite("", 12);
    EXPECT_EQ(error_last_code(), ERROR_SUCCESS);
    EXPECT_EQ(g->sprites[12].image_width, 0);
    gfx_load_anim("no/such/picture.png", 12, 8, 8);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    EXPECT_EQ(g->sprites[12].image_width, 0);
    // The frame size passed to a failed load must not stay behind in the empty sprite.
    EXPECT_EQ(g->sprites[12].frame_width, 0);
    gfx_load_background("no/such/background.png");
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    EXPECT_EQ(g->backgrounds[0].columns, 0);
}

TEST_F(GfxCommands, PixelArraysRoundTripThroughASprite) {
    RtArray<int32_t> pixels;
    // One element short of the 10 x 10 = 100 pixels asked for below, so the call must refuse
    // before it touches the sprite.
    array_dim_int_exact(&pixels, 99);
    make_quadrant_sprite(13, 16, 16);
    EXPECT_FALSE(gfx_pixels_to_sprite(&pixels, 13, 10, 10));
    EXPECT_EQ(g->sprites[13].image_width, 16);  // untouched
    // -9 times -11 is 99, exactly the array's length. A check of the product alone would accept
    // it, so each side has to be tested for its sign.
    EXPECT_FALSE(gfx_pixels_to_sprite(&pixels, 13, -9, -11));
    array_dim_int_exact(&pixels, 6);
    // Each pixel gets its own low byte, from 0 to 200, so swapped rows or columns would show in
    // the comparison.
    for (int i = 0; i < 6; ++i) pixels.data[i] = int32_t(0xFF000000u | uint32_t(i * 40));
    ASSERT_TRUE(gfx_pixels_to_sprite(&pixels, 13, 3, 2));
    RtArray<int32_t> back;
    ASSERT_TRUE(gfx_sprite_to_pixels(&back, 13));
    // The call sizes the destination itself: 3 x 2 gives 6 elements.
    ASSERT_EQ(back.count, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back.data[i], pixels.data[i]) << i;
}

TEST_F(GfxCommands, ScreenSizeFollowsOrientationAndScreens) {
    int w, h;
    gfx_set_orientation(7);
    // Orientations are clamped and not wrapped: 7 becomes 3, and -2 further down becomes 0.
    EXPECT_EQ(gfx_get_orientation(), 3);
    gfx_set_orientation(1);
    gfx_get_screen_size(w, h);
    // Orientation 1 swaps the sides of the 640 x 480 window.
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 640);
    gfx_set_orientation(-2);
    EXPECT_EQ(gfx_get_orientation(), 0);
    gfx_get_screen_size(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The screen part is checked only where a screen can be created; a failure here does not fail
    // the test.
    if (gfx_create_screen(2, 20, 100, 50)) {
        made_sprites.push_back(20);
        gfx_use_screen(2);
        gfx_get_screen_size(w, h);
        // While a screen is selected, its own size is reported instead of the window's.
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 50);
        gfx_use_screen(-1);
        EXPECT_EQ(g->current_screen, -1);
    }
}

TEST_F(GfxCommands, LastFrameTimeIsOneBeforeAnyFrame) {
    g_runtime.last_frame_time = g_runtime.previous_frame_time = 0.0;
    // Two equal times would give a difference of 0; the command answers 1 instead, so a caller may
    // divide by it.
    EXPECT_EQ(gfx_get_last_frame_ms(), 1.0);
    g_runtime.last_frame_time = 40.0;
    g_runtime.previous_frame_time = 23.5;
    EXPECT_EQ(gfx_get_last_frame_ms(), 16.5);
    // These times are global, so they are cleared again for the tests that follow.
    g_runtime.last_frame_time = g_runtime.previous_frame_time = 0.0;
}

TEST_F(GfxCommands, RectanglesAndPixelsGoThroughInProgramOrder) {
    make_sprite(1, make_picture(16, 16, [](int, int) { return WHITE; }));
    gfx_draw_sprite(1, 0, 0);       // queued
    // Sprites wait in a queue, so the rectangle has to flush it first; otherwise the white sprite
    // would be drawn later and cover it. Command colours carry red in the low byte, which makes
    // 0x0000FF red.
    gfx_draw_rect(4, 4, 4, 4, 0x0000FF);  // must land on top of it
    gfx_draw_sprite(1, 20, 0);
    gfx_set_pixel(22, 2, 0x00FF00);
    // Reading a pixel must also see everything drawn so far. The samples are inside the rectangle
    // at 4..7, on the first sprite beside it, and on the pixel set over the second sprite.
    EXPECT_TRUE(colours_match(gfx_get_pixel, {
        {5, 5, 0x0000FFu},
        {1, 1, 0xFFFFFFu},
        {22, 2, 0x00FF00u},
    }));
}

// Writes a w x h PNG of one colour into the test's temporary folder.
std::string write_png(const char* name, int w, int h, uint32_t colour) {
    ImageBuffer image = make_picture(w, h, [&](int, int) { return colour; });
    const std::string path = (test_temp_dir() / name).string();
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a string.
    EXPECT_TRUE(png_image_save(path.c_str(), image.pixels, w, h));
    return path;
}

TEST_F(GfxCommands, LoadedFilesDrawAsSpritesFramesAndBackgrounds) {
    const std::string sheet = write_png("sheet.png", 32, 16, GREEN);
    // 32 x 16 pixels make two 16 x 16 frames, so frame 1 drawn below is the last one.
    gfx_load_anim(sheet.c_str(), 14, 16, 16);
    made_sprites.push_back(14);
    EXPECT_EQ(error_last_code(), ERROR_SUCCESS);
    EXPECT_EQ(g->sprites[14].frame_width, 16);
    gfx_draw_anim(14, 1, 0, 0);
    EXPECT_EQ(gfx_get_pixel(8, 8), 0x00FF00u);
    const std::string bg = write_png("bg.png", 640, 480, BLUE);
    gfx_load_background(bg.c_str());
    EXPECT_EQ(error_last_code(), ERROR_SUCCESS);
    // No draw command is needed between loading and reading: the loaded background is already in
    // the frame. Blue lies in the high byte of the colour.
    EXPECT_EQ(gfx_get_pixel(320, 240), 0xFF0000u);
    gfx_clear_screen(0x0000FF);
    // Clearing the screen also drops the background in slot 0, which would otherwise cover the
    // clear colour.
    EXPECT_EQ(g->backgrounds[0].columns, 0);
    EXPECT_EQ(gfx_get_pixel(320, 240), 0x0000FFu);
}

// Every broken picture is error 3 with the sprite left free, and no file stays open.
TEST_F(GfxCommands, BrokenPicturesAreErrorThreeAndLeaveTheSpriteFree) {
    ImageBuffer picture = make_picture(48, 32, [](int x, int y) { return rgba(x * 5, y * 7, 90); });
    const Bytes png = read_file_bytes(write_png("good.png", 48, 32, GREEN));
    const std::string jpg_path = temp_file("good.jpg");
    ASSERT_TRUE(image_write_file(jpg_path.c_str(), picture));
    const Bytes jpg = read_file_bytes(jpg_path);
    const std::string bmp_path = temp_file("good.bmp");
    ASSERT_TRUE(bmp_image_save(bmp_path.c_str(), picture));
    const Bytes bmp = read_file_bytes(bmp_path);
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
    // The bytes are taken by value, so each case damages its own copy and the good file stays
    // intact. Bytes are overwritten in place and the length never changes.
    auto poke = [](Bytes b, size_t at, std::initializer_list<uint8_t> v) {
        for (uint8_t x : v) b[at++] = x;
        return b;
    };
    // The search looks for the marker FF C0. The height starts 5 bytes after it and the width 7.
    // The bound of 9 keeps the four overwritten bytes inside the file even if the marker is never
    // found.
    size_t sof = 0;  // the JPEG frame header holds height and width
    while (sof + 9 < jpg.size() && !(jpg[sof] == 0xFF && jpg[sof + 1] == 0xC0)) ++sof;
    // The offsets follow the file formats. A PNG has its width at byte 16, so a cut at 20 ends
    // right after it. A BMP has width and height at bytes 18 and 22, low byte first, so the patch
    // makes both 65535. The absurd sizes must be refused without the pixels to back them.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"png cut in IHDR", cut(png, 20)},
        {"png cut in IDAT", cut(png, png.size() / 2)},
        {"png corrupt data", poke(png, png.size() / 2, {0x55, 0xAA, 0x55})},
        {"png absurd size", poke(png, 16, {0x7F, 0xFF, 0xFF, 0xFF})},
        {"jpeg cut in header", cut(jpg, 100)},
        {"jpeg absurd size", poke(jpg, sof + 5, {0xFF, 0xDC, 0xFF, 0xDC})},
        {"bmp cut in pixels", cut(bmp, bmp.size() - 10)},
        {"bmp cut in header", cut(bmp, 30)},
        {"bmp absurd size", poke(bmp, 18, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00})},
    };
    // Counted after the good files are written and read, so any difference at the end comes from
    // the failing loads.
    const size_t descriptors = open_descriptors();
    for (const auto& [name, bytes] : cases) {
        // The sprite is filled again for each case, so an empty one afterwards proves that this
        // load cleared it.
        make_quadrant_sprite(21, 16, 16);
        gfx_load_sprite(write_temp_file("broken.img", bytes).c_str(), 21);
        EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE) << name;
        EXPECT_EQ(g->sprites[21].image_width, 0) << name;
        EXPECT_EQ(g->sprites[21].texture, 0u) << name;
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    // The good files themselves load.
    for (const std::string& good : {bmp_path, jpg_path}) {
        gfx_load_sprite(good.c_str(), 21);
        EXPECT_EQ(error_last_code(), ERROR_SUCCESS) << good;
        EXPECT_EQ(g->sprites[21].image_width, 48) << good;
    }
    g->delete_sprite(21);
}

// A picture file straight into a pixel array: keyed pixels transparent, R in the low byte.
TEST_F(GfxCommands, PicturesLoadIntoPixelArrays) {
    const std::string path = temp_file("pixels.bmp");
    ImageBuffer picture = make_picture(3, 2, [](int x, int y) {
        return x == 1 && y == 1 ? rgba(9, 9, 9, 0) : rgba(uint32_t(10 + x), uint32_t(20 + y), 30);
    });
    ASSERT_TRUE(bmp_image_save(path.c_str(), picture));  // the clear pixel is written in the key
    RtArray<int32_t> pixels;
    int w = 0, h = 0;
    // An old error is planted first to show that a successful load resets the code.
    error_set(ERROR_NO_SUCH_FILE);
    ASSERT_TRUE(gfx_load_image_pixels(path.c_str(), &pixels, w, h));
    EXPECT_EQ(error_last_code(), ERROR_SUCCESS);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    ASSERT_EQ(pixels.count, 6);
    EXPECT_EQ(uint32_t(pixels.data[0]), rgba(10, 20, 30));
    // Rows run from the top, so index 5 is x = 2, y = 1 and holds 10 + 2 and 20 + 1. The clear
    // pixel at (1, 1) is index 1 * 3 + 1 = 4.
    EXPECT_EQ(uint32_t(pixels.data[5]), rgba(12, 21, 30));
    // The whole value is 0, so the key's colour is gone along with the alpha.
    EXPECT_EQ(uint32_t(pixels.data[4]), 0u);
    EXPECT_FALSE(gfx_load_image_pixels("no/such/pixels.bmp", &pixels, w, h));
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    // A file that no reader takes is a plain false, without an error code.
    EXPECT_FALSE(gfx_load_image_pixels(write_temp_file("junk.bmp", {'j', 'u', 'n', 'k'}).c_str(), &pixels, w, h));
    // The code was ERROR_NO_SUCH_FILE after the call before, so this load reset it although it
    // failed.
    EXPECT_EQ(error_last_code(), ERROR_SUCCESS);
}

// A fade frame as the fade draws it: the old picture weighted 0.9 and the new one 0.1, added.
TEST_F(GfxCommands, FadeFramesAddBothPicturesByTheirWeights) {
    ASSERT_TRUE(g->load_background(2, write_png("old.png", 640, 480, BLUE).c_str()));
    ASSERT_TRUE(g->load_background(1, write_png("new.png", 640, 480, RED).c_str()));
    gfx_set_alpha_mode(0.9);
    // The second argument makes the background obey the current alpha mode. Positive modes add, so
    // the order of the two pictures does not matter to the sum.
    g->draw_background(2, true);
    gfx_set_alpha_mode(0.1);
    g->draw_background(1, true);
    const uint32_t c = gfx_get_pixel(300, 200);
    // The expected red is 25.5 and the expected blue 229.5; the tolerance of 1.5 covers rounding
    // to whole colour steps.
    EXPECT_NEAR(double(c & 0xFF), 0.1 * 255, 1.5);
    EXPECT_EQ((c >> 8) & 0xFF, 0u);
    EXPECT_NEAR(double((c >> 16) & 0xFF), 0.9 * 255, 1.5);
    // Drawn plainly, a background is opaque whatever the alpha mode.
    g->draw_background(2);
    // The mode is still 0.1 here, yet full blue replaces the faded mix and no red remains.
    EXPECT_EQ(gfx_get_pixel(300, 200), 0xFF0000u);
    g->delete_background(1);
    g->delete_background(2);
}

}  // namespace

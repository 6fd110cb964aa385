// The picture filters: the colour bleed into transparent pixels, the height-to-normal map with
// its wrap-around, and pixel doubling.
#include "gfx2d/image_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

void set(ImageBuffer& img, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = img.pixel(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

uint32_t at(const ImageBuffer& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace

TEST(ImageFilters, BleedAveragesOpaqueInteriorNeighbours) {
    ImageBuffer img;
    ASSERT_TRUE(image_resize(img, 5, 5));
    set(img, 1, 1, 255, 0, 0, 255);
    set(img, 3, 2, 0, 0, 255, 255);
    set(img, 0, 4, 9, 9, 9, 255);  // on the border: never counts
    set(img, 4, 4, 1, 2, 3, 4);    // not transparent: untouched
    image_bleed_transparent_colours(img);
    EXPECT_EQ(at(img, 2, 1), 0x7F007F00u);  // red and blue neighbours, alpha stays 0
    EXPECT_EQ(at(img, 0, 0), 0xFF000000u);  // only red
    EXPECT_EQ(at(img, 1, 3), 0x00000000u);  // the only opaque neighbour lies on the border
    EXPECT_EQ(at(img, 4, 4), 0x01020304u);
    EXPECT_EQ(at(img, 1, 1), 0xFF0000FFu);

    ImageBuffer opaque;
    ASSERT_TRUE(image_resize(opaque, 3, 3));
    std::memset(opaque.pixels, 200, 36);
    image_bleed_transparent_colours(opaque);
    for (int i = 0; i < 36; ++i) ASSERT_EQ(opaque.pixels[i], 200);
}

TEST(ImageFilters, FlatHeightMapPointsStraightUp) {
    ImageBuffer img;
    ASSERT_TRUE(image_resize(img, 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) set(img, x, y, 0, 0, 90, uint8_t(x * 10));
    ASSERT_TRUE(image_height_to_normal_map(img));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(at(img, x, y), (127u << 24) | (127u << 16) | (255u << 8) | uint32_t(x * 10));
}

TEST(ImageFilters, NormalMapWrapsAroundTheEdges) {
    // One bright column at x = 63 of a 64 x 32 map: column 0 sees it as its left neighbour.
    ImageBuffer img;
    ASSERT_TRUE(image_resize(img, 64, 32));
    for (int y = 0; y < 32; ++y) set(img, 63, y, 0, 0, 255, 255);
    ASSERT_TRUE(image_height_to_normal_map(img));
    // dX = 4 on the right of the ridge (column 0), -4 on its left (column 62); dY = 0.
    const double k = 1.0 / double(float(std::sqrt(17.0)));
    EXPECT_EQ(img.pixel(0, 5)[0], uint8_t(int((4 * k + 1) * 0.5 * 255)));
    EXPECT_EQ(img.pixel(62, 5)[0], uint8_t(int((-4 * k + 1) * 0.5 * 255)));
    EXPECT_EQ(img.pixel(0, 5)[1], 127);
    EXPECT_EQ(img.pixel(30, 5)[0], 127);
}

TEST(ImageFilters, DoubleSizeMakesTwoByTwoBlocks) {
    ImageBuffer img;
    ASSERT_TRUE(image_resize(img, 2, 1));
    set(img, 0, 0, 1, 2, 3, 4);
    set(img, 1, 0, 5, 6, 7, 8);
    ASSERT_TRUE(image_double_size(img));
    ASSERT_EQ(img.width, 4);
    ASSERT_EQ(img.height, 2);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(at(img, 0, y), 0x01020304u);
        EXPECT_EQ(at(img, 1, y), 0x01020304u);
        EXPECT_EQ(at(img, 2, y), 0x05060708u);
        EXPECT_EQ(at(img, 3, y), 0x05060708u);
    }
}

TEST(ImageBuffer, ResizeRefusesSizesBeyondTheCaps) {
    ImageBuffer img;
    EXPECT_TRUE(image_resize(img, 3, 2));
    EXPECT_EQ(img.capacity, 24);
    img.has_alpha = 0;
    EXPECT_TRUE(image_resize(img, 2, 2));  // fits: no new allocation, has_alpha kept
    EXPECT_EQ(img.capacity, 24);
    EXPECT_EQ(img.has_alpha, 0);
    EXPECT_TRUE(image_resize(img, 0, 0));
    EXPECT_FALSE(image_resize(img, -1, 5));
    EXPECT_FALSE(image_resize(img, 40000, 1));
    EXPECT_FALSE(image_resize(img, 32767, 32767));
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.width, 0);
}

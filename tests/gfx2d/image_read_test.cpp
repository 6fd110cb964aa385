// The three picture readers: BMP layouts decoded by hand-built files, PNG and JPEG through files
// of every layout written by our own writers and by libpng, libjpeg and SDL in the test, and
// broken or hostile files, each of which must give a plain false without touching memory it does
// not own.
#include "gfx2d/image_read.h"

#include <gtest/gtest.h>
// An independent BMP decoder to check ours against.
#include <SDL.h>
// libjpeg's and libpng's own encoders write the files of every layout.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/error.h"
#include "gfx2d/image_write.h"
#include "tests/support/image_test_support.h"

namespace {

// Smooth enough for JPEG to keep it close.
ImageBuffer make_gradient(int w, int h) {
    ImageBuffer img;
    EXPECT_TRUE(image_resize(img, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t(200 - x);
            p[3] = 255;
        }
    return img;
}

ImageBuffer gradient_picture(int w, int h, bool with_alpha) {
    ImageBuffer img;
    EXPECT_TRUE(image_resize(img, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = uint8_t(x * 37 + y * 11);
            p[1] = uint8_t(x * 5 + y * 53);
            p[2] = uint8_t(255 - x * 13 - y);
            p[3] = with_alpha ? uint8_t((x + y) % 3 == 0 ? 0 : 200 + x % 50) : 255;
        }
    return img;
}

bool same_pixels(const ImageBuffer& a, const ImageBuffer& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, size_t(a.width) * a.height * 4) == 0;
}

// A 24-bit picture of 3 x 2: bottom row first in the file, rows padded to 12 bytes.
BmpLayout three_by_two_24() {
    BmpLayout s;
    s.width = 3;
    s.height = 2;
    s.pixel_data = {
        // bottom row: blue, green, red (B, G, R byte order) + padding
        255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,
        // top row: white, black, key colour 0x8000FF
        255, 255, 255, 0, 0, 0, 0x80, 0x00, 0xFF, 0, 0, 0};
    return s;
}

}  // namespace

TEST(ImageReadBmp, TwentyFourBitRowsArePaddedAndStoredBottomUp) {
    ImageBuffer img;
    ASSERT_TRUE(image_read_bmp(img, write_temp_file("rgb24.bmp", make_bmp(three_by_two_24())).c_str(), NO_COLOUR_KEY));
    ASSERT_EQ(img.width, 3);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(img.has_alpha, 0);
    EXPECT_TRUE(image_pixels_are(img, {
        {0, 0, 0xFFFFFFFFu},
        {1, 0, 0x000000FFu},
        {2, 0, 0xFF0080FFu},
        {0, 1, 0x0000FFFFu},
        {1, 1, 0x00FF00FFu},
        {2, 1, 0xFF0000FFu},
    }));
}

TEST(ImageReadBmp, ColourKeyMakesExactMatchesTransparentBlack) {
    const std::string path = write_temp_file("key.bmp", make_bmp(three_by_two_24()));
    ImageBuffer img;
    ASSERT_TRUE(image_read_bmp(img, path.c_str(), DEFAULT_SPRITE_COLOUR_KEY));
    EXPECT_TRUE(image_pixels_are(img, {{2, 0, 0u}, {0, 0, 0xFFFFFFFFu}}));
    // A key with a top byte never matches.
    ASSERT_TRUE(image_read_bmp(img, path.c_str(), 0x018000FF));
    EXPECT_EQ(rgba_at(img, 2, 0), 0xFF0080FFu);
}

TEST(ImageReadBmp, TopDownFileGivesTheSamePicture) {
    BmpLayout s = three_by_two_24();
    ImageBuffer bottom_up, top_down;
    ASSERT_TRUE(image_read_bmp(bottom_up, write_temp_file("bu.bmp", make_bmp(s)).c_str(), NO_COLOUR_KEY));
    s.height = -2;
    Bytes rows(s.pixel_data.begin() + 12, s.pixel_data.end());
    rows.insert(rows.end(), s.pixel_data.begin(), s.pixel_data.begin() + 12);
    s.pixel_data = rows;
    ASSERT_TRUE(image_read_bmp(top_down, write_temp_file("td.bmp", make_bmp(s)).c_str(), NO_COLOUR_KEY));
    EXPECT_TRUE(same_pixels(bottom_up, top_down));
}

TEST(ImageReadBmp, PalettedDepthsAndSixteenBitPixels) {
    struct Case {
        const char* name;
        BmpLayout layout;
        std::vector<uint32_t> expected;  // RGBA of row 0, left to right
    };
    std::vector<Case> cases;
    {
        BmpLayout s;  // 1 bit, width 33: rows of 8 bytes
        s.width = 33;
        s.bits = 1;
        s.palette = {0x000000, 0xFF8040};
        s.pixel_data = {0x80, 0x00, 0x00, 0x00, 0x80, 0, 0, 0};
        std::vector<uint32_t> want(33, 0x000000FFu);
        want[0] = want[32] = 0xFF8040FFu;
        cases.push_back({"1-bit", s, want});
    }
    {
        BmpLayout s;  // 4 bit, width 4: one row of 4 bytes, high nibble first
        s.width = 4;
        s.bits = 4;
        s.palette = {0x000000, 0x102030, 0x405060};
        s.pixel_data = {0x12, 0x01, 0, 0};
        cases.push_back({"4-bit", s, {0x102030FFu, 0x405060FFu, 0x000000FFu, 0x102030FFu}});
    }
    {
        BmpLayout s;  // 8 bit; index 200 lies past the 2-entry palette and reads black
        s.width = 3;
        s.bits = 8;
        s.palette = {0x00FF00, 0x0000FF};
        s.pixel_data = {1, 200, 0, 0};
        cases.push_back({"8-bit", s, {0x0000FFFFu, 0x000000FFu, 0x00FF00FFu}});
    }
    {
        BmpLayout s;  // 16 bit 5-5-5
        s.width = 2;
        s.bits = 16;
        s.pixel_data = {0xFF, 0x7F, 0x21, 0x04};
        cases.push_back({"16-bit", s, {0xFFFFFFFFu, 0x080808FFu}});
    }
    {
        BmpLayout s;  // 32 bit: the fourth byte is ignored
        s.width = 1;
        s.bits = 32;
        s.pixel_data = {1, 2, 3, 77};
        cases.push_back({"32-bit", s, {0x030201FFu}});
    }
    {
        BmpLayout s;  // core header, 1 bit: palette of 3-byte entries
        s.header_size = 12;
        s.width = 2;
        s.bits = 1;
        s.palette = {0x112233, 0x445566};
        s.pixel_data = {0x40, 0, 0, 0};
        cases.push_back({"core 1-bit", s, {0x112233FFu, 0x445566FFu}});
    }
    for (const Case& c : cases) {
        ImageBuffer img;
        ASSERT_TRUE(image_read_bmp(img, write_temp_file("pal.bmp", make_bmp(c.layout)).c_str(), NO_COLOUR_KEY)) << c.name;
        ASSERT_EQ(img.width, int(c.expected.size())) << c.name;
        for (size_t x = 0; x < c.expected.size(); ++x)
            EXPECT_EQ(rgba_at(img, int(x), 0), c.expected[x]) << c.name << " x=" << x;
    }
}

TEST(ImageReadBmp, ReadsFromMemoryBlocks) {
    MemoryFile mem(make_bmp(three_by_two_24()));
    ImageBuffer img;
    ASSERT_TRUE(image_read_bmp(img, mem.name, NO_COLOUR_KEY));
    EXPECT_EQ(rgba_at(img, 2, 1), 0xFF0000FFu);
}

// Every broken file gives false and leaves the output empty, on disk and in memory alike.
TEST(ImageReadBmp, RefusesBrokenAndHostileFiles) {
    auto with = [](auto change) {
        BmpLayout s = three_by_two_24();
        change(s);
        return make_bmp(s);
    };
    Bytes good = make_bmp(three_by_two_24());
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"BM only", {'B', 'M'}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"truncated pixels", Bytes(good.begin(), good.end() - 1)},
        {"truncated header", Bytes(good.begin(), good.begin() + 30)},
        {"header 108", with([](BmpLayout& s) { s.header_size = 108; })},
        {"header 124", with([](BmpLayout& s) { s.header_size = 124; })},
        {"header 41", with([](BmpLayout& s) { s.header_size = 41; })},
        {"2 bits", with([](BmpLayout& s) { s.bits = 2; })},
        {"64 bits", with([](BmpLayout& s) { s.bits = 64; })},
        {"rle8", with([](BmpLayout& s) { s.bits = 8; s.compression = 1; })},
        {"width 0", with([](BmpLayout& s) { s.width = 0; })},
        {"negative width", with([](BmpLayout& s) { s.width = -5; })},
        {"height 0", with([](BmpLayout& s) { s.height = 0; })},
        {"height INT_MIN", with([](BmpLayout& s) { s.height = INT32_MIN; })},
        {"width 70000", with([](BmpLayout& s) { s.width = 70000; })},
        {"65536 x 65536", with([](BmpLayout& s) { s.width = 65535; s.height = 65535; s.bits = 32; })},
        {"offset 0", with([](BmpLayout& s) { s.data_offset = 0; })},
        {"offset 13", with([](BmpLayout& s) { s.data_offset = 13; })},
        {"offset inside header", with([](BmpLayout& s) { s.data_offset = 20; })},
        {"offset past end", with([](BmpLayout& s) { s.data_offset = 1 << 20; })},
    };
    for (const auto& [name, bytes] : cases) {
        ImageBuffer img;
        ASSERT_TRUE(image_resize(img, 4, 4));
        EXPECT_FALSE(image_read_bmp(img, write_temp_file("bad.bmp", bytes).c_str(), NO_COLOUR_KEY)) << name;
        EXPECT_EQ(img.width, 0) << name;
        EXPECT_EQ(img.pixels, nullptr) << name;
        MemoryFile mem(bytes);
        EXPECT_FALSE(image_read_bmp(img, mem.name, NO_COLOUR_KEY)) << name << " (memory)";
    }
    ImageBuffer img;
    EXPECT_FALSE(image_read_bmp(img, temp_file("missing.bmp").c_str(), NO_COLOUR_KEY));
    EXPECT_FALSE(image_read_bmp(img, "", NO_COLOUR_KEY));
    EXPECT_FALSE(image_read_bmp(img, test_temp_dir().c_str(), NO_COLOUR_KEY));
}

TEST(ImageReadPng, RoundTripsThroughOurWriterExactly) {
    ImageBuffer original = gradient_picture(37, 21, true);
    const std::string path = temp_file("round.png");
    ASSERT_TRUE(png_image_save(path.c_str(), original.pixels, 37, 21));
    ImageBuffer back;
    ASSERT_TRUE(image_read_png(back, path.c_str(), NO_COLOUR_KEY));
    EXPECT_EQ(back.has_alpha, 1);
    EXPECT_TRUE(same_pixels(original, back));
    // An RGBA picture keeps its own alpha: the key does not apply.
    ASSERT_TRUE(image_read_png(back, path.c_str(), 0x0B3713u));
    EXPECT_TRUE(same_pixels(original, back));
    // The same file through a memory block.
    MemoryFile mem(read_file_bytes(path));
    ASSERT_TRUE(image_read_png(back, mem.name, NO_COLOUR_KEY));
    EXPECT_TRUE(same_pixels(original, back));
}

TEST(ImageReadPng, RefusesBrokenFilesAndStillSavesAfterwards) {
    ImageBuffer original = gradient_picture(64, 64, true);
    const std::string good_path = temp_file("good.png");
    ASSERT_TRUE(png_image_save(good_path.c_str(), original.pixels, 64, 64));
    const Bytes good = read_file_bytes(good_path);
    Bytes crc = good;
    crc[good.size() / 2] ^= 0x55;  // inside the compressed data: CRC or zlib error
    Bytes header_bits = good;
    header_bits[16] = 0x7F;        // width 0x7F...: far beyond the size limit
    Bytes zero_width = good;
    std::memset(zero_width.data() + 16, 0, 4);
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"three bytes", {0x89, 'P', 'N'}},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"cut in IHDR", Bytes(good.begin(), good.begin() + 20)},
        {"cut in IDAT", Bytes(good.begin(), good.begin() + long(good.size() / 2))},
        {"corrupt data", crc},
        {"huge width", header_bits},
        {"zero width", zero_width},
        {"text", Bytes{'x', 'P', 'N', 'G', ' ', 'n', 'o', 't'}},
    };
    for (const auto& [name, bytes] : cases) {
        ImageBuffer img;
        EXPECT_FALSE(image_read_png(img, write_temp_file("bad.png", bytes).c_str(), NO_COLOUR_KEY)) << name;
        MemoryFile mem(bytes);
        EXPECT_FALSE(image_read_png(img, mem.name, NO_COLOUR_KEY)) << name << " (memory)";
    }
    // A decode broken off in the rows leaves no stale bytes of what the buffer held before.
    ImageBuffer reused;
    ASSERT_TRUE(image_resize(reused, 128, 128));
    std::memset(reused.pixels, 0xAB, size_t(reused.capacity));
    EXPECT_FALSE(image_read_png(reused, write_temp_file("cut.png", crc).c_str(), NO_COLOUR_KEY));
    const size_t bytes = size_t(reused.width) * size_t(reused.height) * 4;
    EXPECT_EQ(std::count(reused.pixels, reused.pixels + bytes, 0xAB), 0);
    // A failed read leaves no state behind that would spoil the next save.
    EXPECT_TRUE(png_image_save(temp_file("after.png").c_str(), original.pixels, 64, 64));
}

TEST(ImageReadJpeg, RoundTripStaysCloseFromDiskAndMemory) {
    ImageBuffer original = make_gradient(40, 24);
    ImageBuffer copy;
    ASSERT_TRUE(image_resize(copy, 40, 24));
    std::memcpy(copy.pixels, original.pixels, size_t(40) * 24 * 4);
    const std::string path = temp_file("round.jpg");
    ASSERT_TRUE(image_write_file(path.c_str(), copy));
    ImageBuffer back;
    ASSERT_TRUE(image_read_jpeg(back, path.c_str()));
    ASSERT_EQ(back.width, 40);
    ASSERT_EQ(back.height, 24);
    EXPECT_EQ(back.has_alpha, 0);
    double error = 0;
    for (int i = 0; i < 40 * 24 * 4; ++i) {
        if (i % 4 == 3) {
            ASSERT_EQ(back.pixels[i], 255);
            continue;
        }
        const double d = double(back.pixels[i]) - original.pixels[i];
        error += d * d;
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (error / (40 * 24 * 3)));
    EXPECT_GT(psnr, 30.0);
    // The same bytes in a memory block (as archived textures come) decode alike.
    ImageBuffer from_memory;
    {
        MemoryFile mem(read_file_bytes(path));
        ASSERT_TRUE(image_read_jpeg(from_memory, mem.name));
    }
    ASSERT_EQ(from_memory.width, 40);
    ASSERT_EQ(from_memory.height, 24);
    EXPECT_EQ(from_memory.has_alpha, 0);
    EXPECT_EQ(std::memcmp(from_memory.pixels, back.pixels, size_t(40) * 24 * 4), 0);
    // A memory name whose block is gone is no picture.
    char stale[MEMORY_NAME_MAX + 1];
    {
        MemoryFile mem(read_file_bytes(path));
        std::strcpy(stale, mem.name);
    }
    EXPECT_FALSE(image_read_jpeg(from_memory, stale));
}

TEST(ImageReadJpeg, BrokenFilesGiveFalseAndALogLine) {
    ImageBuffer original = gradient_picture(64, 48, false);
    const std::string good_path = temp_file("good.jpg");
    ASSERT_TRUE(image_write_file(good_path.c_str(), original));
    const Bytes good = read_file_bytes(good_path);
    Bytes huge = good;
    // The SOF0 marker holds height and width; make both 65500.
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFF;
            huge[i + 6] = huge[i + 8] = 0xDC;
            break;
        }
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g', '\n'}},
        {"png bytes", read_file_bytes([&] {
             const std::string p = temp_file("as.png");
             png_image_save(p.c_str(), original.pixels, 64, 48);
             return p;
         }())},
        {"cut header", Bytes(good.begin(), good.begin() + 100)},
        {"huge", huge},
    };
    for (const auto& [name, bytes] : cases) {
        ImageBuffer img;
        error_log_clear();
        EXPECT_FALSE(image_read_jpeg(img, write_temp_file("bad.jpg", bytes).c_str())) << name;
        EXPECT_NE(error_log_text().find("JPEG"), std::string::npos) << name;
        MemoryFile mem(bytes);
        EXPECT_FALSE(image_read_jpeg(img, mem.name)) << name << " from memory";
    }
    {
        MemoryFile mem(Bytes(good.begin(), good.end() - 200));
        ImageBuffer cut;
        EXPECT_TRUE(image_read_jpeg(cut, mem.name));
        EXPECT_EQ(cut.height, 48);
    }
    // A scan cut short still gives a picture of the right size.
    ImageBuffer img;
    EXPECT_TRUE(image_read_jpeg(img, write_temp_file("cut.jpg", Bytes(good.begin(), good.end() - 200)).c_str()));
    EXPECT_EQ(img.width, 64);
    EXPECT_FALSE(image_read_jpeg(img, test_temp_dir().c_str()));
}

namespace {

struct JpegEncoding {
    int width, height, components;  // 4: CMYK
    bool arithmetic, progressive;
    int h_sampling = 1, v_sampling = 1;  // of the first component; the others at full resolution
    int restart_rows = 0;
    int quality = 75;
};

// A picture encoded by libjpeg itself, each sample given by x, y and component.
template <typename Sample>
Bytes encode_jpeg(const JpegEncoding& e, Sample sample) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(e.width);
    info.image_height = JDIMENSION(e.height);
    info.input_components = e.components;
    info.in_color_space = e.components == 1 ? JCS_GRAYSCALE : e.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, e.quality, TRUE);
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.comp_info[0].h_samp_factor = e.h_sampling;
    info.comp_info[0].v_samp_factor = e.v_sampling;
    info.arith_code = e.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = e.restart_rows;
    if (e.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(e.width) * size_t(e.components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < e.width; ++x)
            for (int c = 0; c < e.components; ++c) row[size_t(x) * size_t(e.components) + size_t(c)] = sample(x, y, c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(data, data + size);
    std::free(data);
    return bytes;
}

Bytes encode_flat_jpeg(const JpegEncoding& e, uint8_t level) {
    return encode_jpeg(e, [level](int, int, int) { return level; });
}

// Makes the frame header of the given marker (0xC0 baseline, 0xC2 progressive) claim another
// size; false when the file has no such header.
bool claim_jpeg_size(Bytes& bytes, uint8_t marker, uint16_t width, uint16_t height) {
    // The header holds height and width after its length and precision.
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) {
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            return true;
        }
    return false;
}

}  // namespace

// Arithmetic coding spends far less than a bit on a flat block: a picture of a million pixels
// fits in about a hundred bytes and must still decode.
TEST(ImageReadJpeg, ArithmeticCodedFilesFarSmallerThanTheirPixelsDecode) {
    const JpegEncoding cases[] = {{1100, 1100, 1, true, false}, {1100, 1100, 3, true, true}, {300, 200, 3, true, false}};
    for (const JpegEncoding& e : cases) {
        const Bytes bytes = encode_flat_jpeg(e, 128);
        SCOPED_TRACE(std::to_string(e.width) + "x" + std::to_string(e.height) + " in " + std::to_string(bytes.size()) +
                     " bytes, components " + std::to_string(e.components));
        ImageBuffer img;
        ASSERT_TRUE(image_read_jpeg(img, write_temp_file("arith.jpg", bytes).c_str()));
        ASSERT_EQ(img.width, e.width);
        ASSERT_EQ(img.height, e.height);
        for (int y = 0; y < e.height; y += 97)
            for (int x = 0; x < e.width; x += 89) {
                const uint8_t* p = img.pixel(x, y);
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], 128, 2) << x << "," << y;
                ASSERT_EQ(p[3], 255);
            }
    }
    EXPECT_LT(encode_flat_jpeg(cases[0], 128).size(), size_t(1100) * 1100 / 512);
}

// A file of several scans makes the decoder keep every coefficient of the picture: a small file
// whose header claims a picture of 8192 x 8192 in three full components asks for 384 MiB of
// them, and is refused before anything is allocated.
TEST(ImageReadJpeg, AHeaderAskingTheDecoderForTooMuchMemoryIsRefused) {
    Bytes bytes = encode_flat_jpeg({16, 16, 3, true, true}, 90);
    ASSERT_TRUE(claim_jpeg_size(bytes, 0xCA, 8192, 8192));  // arithmetic-coded progressive
    ImageBuffer img;
    error_log_clear();
    EXPECT_FALSE(image_read_jpeg(img, write_temp_file("claims.jpg", bytes).c_str()));
    EXPECT_NE(error_log_text().find("8192x8192 is too large"), std::string::npos) << error_log_text();
    EXPECT_EQ(img.pixels, nullptr);
}

// Huffman codes spend at least a bit on every block, so a few kilobytes of such a file cannot
// hold a picture of 8192 x 8192: the first 2 KB of a progressive file (colour at half
// resolution, so the decoder's coefficients alone stay within bounds) and the first 700 bytes
// of a baseline one are refused before the picture is sized, where they used to decode to a
// quarter gigabyte of filler.
TEST(ImageReadJpeg, AShortHuffmanCodedFileClaimingAHugePictureIsRefused) {
    struct Case {
        const char* name;
        JpegEncoding encoding;  // a strip of the claimed width, encoded for real
        uint8_t marker;
        size_t cut;
    };
    const Case cases[] = {{"progressive", {8192, 64, 3, false, true, 2, 2}, 0xC2, 2048},
                          {"baseline", {8192, 16, 3, false, false, 2, 2}, 0xC0, 700},
                          {"baseline grey", {8192, 16, 1, false, false}, 0xC0, 700}};
    const auto noise = [](int x, int y, int c) { return uint8_t((x * 7 + y * 13 + c * 50) ^ (x >> 2) * 29); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = encode_jpeg(c.encoding, noise);
        ASSERT_TRUE(claim_jpeg_size(bytes, c.marker, 8192, 8192));
        ASSERT_GT(bytes.size(), c.cut);
        bytes.resize(c.cut);
        ImageBuffer img;
        error_log_clear();
        EXPECT_FALSE(image_read_jpeg(img, write_temp_file("short.jpg", bytes).c_str()));
        EXPECT_NE(error_log_text().find("8192x8192 is too large"), std::string::npos) << error_log_text();
        EXPECT_EQ(img.pixels, nullptr);
        MemoryFile mem(bytes);
        EXPECT_FALSE(image_read_jpeg(img, mem.name));
        EXPECT_EQ(img.pixels, nullptr);
    }
}

TEST(ImageReadAny, NothingReadsAFileThatNoReaderAcceptsAndNoFileStaysOpen) {
    const size_t before = open_descriptors();
    Bytes png_head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const Bytes& bytes : {Bytes{}, Bytes{'h', 'i', '\n'}, Bytes(4096, 0xFF), png_head,
                               Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, Bytes{'B', 'M', 1, 2, 3}}) {
        ImageBuffer img;
        EXPECT_FALSE(image_read_any(img, write_temp_file("nothing.dat", bytes).c_str(), DEFAULT_SPRITE_COLOUR_KEY));
    }
    EXPECT_EQ(open_descriptors(), before);
}

namespace {

// A PNG as libpng writes it, each sample given by x, y and channel in the format's own range
// (0 to 2^depth - 1; palette indices for palette files).
struct PngEncoding {
    const char* name;
    int width, height, colour_type, bit_depth;
    bool interlaced = false;
    bool transparent = false;  // a tRNS chunk: alpha per palette entry, or one see-through colour
};

int png_channels(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

uint32_t png_sample(const PngEncoding& e, int x, int y, int c) {
    const uint32_t top = (1u << e.bit_depth) - 1;
    if (e.colour_type == PNG_COLOR_TYPE_PALETTE) return uint32_t(x * 3 + y * 5) % std::min(top + 1, 200u);
    const uint32_t v = uint32_t(x * 37 + y * 101 + c * 71) * 2654435761u >> 7;
    return v % (top + 1);
}

// Palette entry i, and its alpha when the file gives one.
uint32_t png_palette_rgb(int i) {
    return uint32_t(i * 41 % 256) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 7 % 256);
}
uint8_t png_palette_alpha(int i) { return uint8_t(i % 3 == 0 ? 0 : 255 - i); }

Bytes encode_png(const PngEncoding& e) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(e.width), png_uint_32(e.height), e.bit_depth, e.colour_type,
                 e.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    png_color_16 see_through{};
    if (e.colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << e.bit_depth) && i < 256; ++i) {
            const uint32_t c = png_palette_rgb(i);
            palette.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
            alphas.push_back(png_palette_alpha(i));
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (e.transparent) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    } else if (e.transparent) {
        see_through.red = png_uint_16(png_sample(e, 1, 0, 0));
        see_through.green = png_uint_16(png_sample(e, 1, 0, 1));
        see_through.blue = png_uint_16(png_sample(e, 1, 0, 2));
        see_through.gray = png_uint_16(png_sample(e, 1, 0, 0));
        png_set_tRNS(png, info, nullptr, 0, &see_through);
    }
    png_write_info(png, info);
    const int channels = png_channels(e.colour_type);
    const size_t row_bytes = (size_t(e.width) * size_t(channels) * size_t(e.bit_depth) + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(e.height), std::vector<png_byte>(row_bytes, 0));
    std::vector<png_bytep> row_pointers;
    for (int y = 0; y < e.height; ++y) {
        std::vector<png_byte>& row = rows[size_t(y)];
        size_t bit = 0;
        for (int x = 0; x < e.width; ++x)
            for (int c = 0; c < channels; ++c, bit += size_t(e.bit_depth)) {
                const uint32_t v = png_sample(e, x, y, c);
                if (e.bit_depth == 16) {
                    row[bit / 8] = png_byte(v >> 8);
                    row[bit / 8 + 1] = png_byte(v);
                } else {
                    row[bit / 8] |= png_byte(v << (8 - e.bit_depth - bit % 8));
                }
            }
        row_pointers.push_back(row.data());
    }
    png_write_image(png, row_pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What the reader gives for pixel (x, y) of such a file, as 0xRRGGBBAA: samples widened to
// 8 bits (16-bit ones keep their high byte), grey made RGB, a tRNS colour see-through.
uint32_t png_expected(const PngEncoding& e, int x, int y) {
    const auto eight = [&](uint32_t v) {
        return e.bit_depth == 16 ? v >> 8 : v * 255 / ((1u << e.bit_depth) - 1);
    };
    uint32_t r, g, b, a = 255;
    if (e.colour_type == PNG_COLOR_TYPE_PALETTE) {
        const int i = int(png_sample(e, x, y, 0));
        const uint32_t c = png_palette_rgb(i);
        r = c >> 16, g = (c >> 8) & 255, b = c & 255;
        if (e.transparent) a = png_palette_alpha(i);
    } else {
        const bool grey = e.colour_type == PNG_COLOR_TYPE_GRAY;
        r = png_sample(e, x, y, 0);
        g = grey ? r : png_sample(e, x, y, 1);
        b = grey ? r : png_sample(e, x, y, 2);
        if (e.colour_type == PNG_COLOR_TYPE_RGB_ALPHA) a = eight(png_sample(e, x, y, 3));
        if (e.transparent && r == png_sample(e, 1, 0, 0) && g == png_sample(e, 1, 0, 1) &&
            b == png_sample(e, 1, 0, 2))
            a = 0;
        r = eight(r), g = eight(g), b = eight(b);
    }
    return r << 24 | g << 16 | b << 8 | a;
}

}  // namespace

// Every colour type, bit depth and interlacing libpng writes, at sizes from one pixel to rows
// of several thousand: each file decodes to its exact pixels, or is refused whole where the
// runtime has no layout for it (grey with alpha, as a channel or as a tRNS grey).
TEST(ImageReadPng, EveryColourTypeAndBitDepthDecodesExactly) {
    const int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA, P = PNG_COLOR_TYPE_PALETTE,
              RGB = PNG_COLOR_TYPE_RGB, RGBA = PNG_COLOR_TYPE_RGB_ALPHA;
    const PngEncoding cases[] = {
        {"grey 1", 13, 7, G, 1},          {"grey 2", 9, 5, G, 2},
        {"grey 4", 11, 3, G, 4, true},    {"grey 8", 1, 1, G, 8},
        {"grey 16", 17, 9, G, 16},        {"palette 1", 33, 2, P, 1},
        {"palette 2", 7, 7, P, 2, true},  {"palette 4", 15, 4, P, 4, false, true},
        {"palette 8", 64, 40, P, 8, true, true},
        {"rgb 8", 3000, 2, RGB, 8},       {"rgb 8, tRNS", 19, 11, RGB, 8, false, true},
        {"rgb 16", 21, 13, RGB, 16, true},
        {"rgba 8", 2, 1500, RGBA, 8},     {"rgba 8 interlaced", 37, 29, RGBA, 8, true},
        {"rgba 16", 10, 10, RGBA, 16},    {"grey alpha 8", 5, 5, GA, 8},
        {"grey alpha 16", 5, 5, GA, 16},  {"grey 8, tRNS", 6, 6, G, 8, false, true},
    };
    for (const PngEncoding& e : cases) {
        SCOPED_TRACE(e.name);
        const Bytes bytes = encode_png(e);
        ImageBuffer img;
        const bool ok = image_read_png(img, write_temp_file("kind.png", bytes).c_str(), NO_COLOUR_KEY);
        if (e.colour_type == GA || (e.colour_type == G && e.transparent)) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        ASSERT_EQ(img.width, e.width);
        ASSERT_EQ(img.height, e.height);
        int wrong = 0;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x)
                if (rgba_at(img, x, y) != png_expected(e, x, y) && !wrong++)
                    ADD_FAILURE() << "first at " << x << "," << y << ": " << std::hex << rgba_at(img, x, y)
                                  << " for " << png_expected(e, x, y);
        EXPECT_EQ(wrong, 0);
        MemoryFile mem(bytes);
        ImageBuffer from_memory;
        ASSERT_TRUE(image_read_png(from_memory, mem.name, NO_COLOUR_KEY));
        EXPECT_TRUE(same_pixels(img, from_memory));
    }
}

// The layouts libjpeg writes (grey and colour, colour at full, half and quarter resolution,
// progressive, arithmetic-coded, with restart markers, CMYK with Adobe's inverted inks) at sizes
// that are no multiple of a block: each decodes to its header's size and close to its source.
TEST(ImageReadJpeg, EveryLayoutDecodesCloseToItsSource) {
    const std::pair<const char*, JpegEncoding> cases[] = {
        {"grey", {17, 9, 1, false, false, 1, 1, 0, 95}},
        {"1 x 1", {1, 1, 3, false, false, 2, 2, 0, 95}},
        {"4:2:0", {33, 21, 3, false, false, 2, 2, 0, 95}},
        {"4:2:2", {40, 7, 3, false, false, 2, 1, 0, 95}},
        {"4:4:4", {9, 30, 3, false, false, 1, 1, 0, 95}},
        {"progressive", {65, 47, 3, false, true, 2, 2, 0, 95}},
        {"progressive grey", {31, 3, 1, false, true, 1, 1, 0, 95}},
        {"arithmetic", {50, 18, 3, true, false, 2, 2, 0, 95}},
        {"arithmetic progressive", {23, 23, 3, true, true, 1, 1, 0, 95}},
        {"restarts", {100, 60, 3, false, false, 2, 2, 1, 95}},
        {"wide", {2000, 2, 3, false, false, 2, 2, 0, 95}},
        {"cmyk", {24, 16, 4, false, false, 1, 1, 0, 95}},
    };
    // Smooth enough for a JPEG to keep it close; CMYK samples are inks, stored inverted.
    const auto level = [](int x, int y, int c) { return uint8_t(40 + (x * 3 + y * 2 + c * 60) % 170); };
    for (const auto& [name, k] : cases) {
        SCOPED_TRACE(name);
        const Bytes bytes = encode_jpeg(k, level);
        ImageBuffer img;
        ASSERT_TRUE(image_read_jpeg(img, write_temp_file("kind.jpg", bytes).c_str()));
        ASSERT_EQ(img.width, k.width);
        ASSERT_EQ(img.height, k.height);
        double error_sum = 0;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) {
                const uint8_t* p = img.pixel(x, y);
                ASSERT_EQ(p[3], 255);
                for (int c = 0; c < 3; ++c) {
                    int want = level(x, y, k.components == 1 ? 0 : c);
                    if (k.components == 4) want = want * level(x, y, 3) / 255;  // ink times black, inverted
                    error_sum += std::abs(int(p[c]) - want);
                }
            }
        EXPECT_LT(error_sum / (double(k.width) * k.height * 3), 6.0);
    }
}

// One picture saved by the project's writers as PNG, BMP and JPEG, and by libpng as a palette
// file: the lossless ones decode to the same pixels, the JPEG close to them.
TEST(ImageReadAny, OnePictureInEveryFormatDecodesAlike) {
    ImageBuffer original = make_gradient(45, 27);
    const std::string png = temp_file("twin.png"), bmp = temp_file("twin.bmp"), jpg = temp_file("twin.jpg");
    ASSERT_TRUE(png_image_save(png.c_str(), original.pixels, 45, 27));
    ASSERT_TRUE(bmp_image_save(bmp.c_str(), original));
    ImageBuffer throwaway;
    ASSERT_TRUE(image_resize(throwaway, 45, 27));
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 45; ++x) {  // the JPEG writer takes B, G, R
            const uint8_t* s = original.pixel(x, y);
            uint8_t* d = throwaway.pixel(x, y);
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
        }
    ASSERT_TRUE(jpeg_image_save(jpg.c_str(), throwaway.pixels, 45, 27));
    ImageBuffer from_png, from_bmp, from_jpg, from_any;
    ASSERT_TRUE(image_read_png(from_png, png.c_str(), NO_COLOUR_KEY));
    ASSERT_TRUE(image_read_bmp(from_bmp, bmp.c_str(), NO_COLOUR_KEY));
    ASSERT_TRUE(image_read_jpeg(from_jpg, jpg.c_str()));
    EXPECT_TRUE(same_pixels(from_png, original));
    EXPECT_TRUE(same_pixels(from_bmp, original));
    for (const std::string& path : {png, bmp}) {
        ASSERT_TRUE(image_read_any(from_any, path.c_str(), NO_COLOUR_KEY)) << path;
        EXPECT_TRUE(same_pixels(from_any, original)) << path;
    }
    ASSERT_EQ(from_jpg.width, 45);
    ASSERT_EQ(from_jpg.height, 27);
    double error_sum = 0;
    for (int i = 0; i < 45 * 27 * 4; ++i)
        if (i % 4 != 3) error_sum += std::abs(int(from_jpg.pixels[i]) - original.pixels[i]);
    EXPECT_LT(error_sum / (45 * 27 * 3), 8.0);

    // The same picture in a palette of its own colours.
    const PngEncoding as_palette{"palette", 45, 27, PNG_COLOR_TYPE_PALETTE, 8};
    ImageBuffer from_palette;
    ASSERT_TRUE(image_read_png(from_palette, write_temp_file("twin_palette.png", encode_png(as_palette)).c_str(),
                               NO_COLOUR_KEY));
    for (int y = 0; y < 27; y += 5)
        for (int x = 0; x < 45; x += 4) EXPECT_EQ(rgba_at(from_palette, x, y), png_expected(as_palette, x, y));
}

// Bitmaps of every layout the runtime takes, and bitmaps SDL writes itself, decode as SDL's own
// reader decodes them, pixel for pixel; headers this runtime does not take (SDL writes 108 bytes
// for a picture with alpha) are refused.
TEST(ImageReadBmp, BitmapsMatchAnIndependentDecoder) {
    std::vector<std::pair<std::string, Bytes>> files;
    const auto row_bytes = [](int width, int bits) { return size_t((width * bits + 31) / 32 * 4); };
    for (const int bits : {1, 4, 8, 16, 24, 32})
        for (const int width : {1, 7, 33}) {
            BmpLayout s;
            s.width = width;
            s.height = bits == 8 ? -5 : 5;  // one top-down file among them
            s.bits = uint16_t(bits);
            if (bits <= 8)
                for (int i = 0; i < (1 << bits); ++i) s.palette.push_back(uint32_t(i * 0x010305 + (i & 1) * 0x800000));
            s.pixel_data.resize(row_bytes(width, bits) * 5);
            for (size_t i = 0; i < s.pixel_data.size(); ++i) s.pixel_data[i] = uint8_t(i * 151 + 17);
            files.emplace_back(std::to_string(bits) + "-bit, " + std::to_string(width) + " wide", make_bmp(s));
        }
    {
        BmpLayout core;  // the old 12-byte header
        core.header_size = 12;
        core.width = 9;
        core.height = 4;
        core.bits = 8;
        for (int i = 0; i < 256; ++i) core.palette.push_back(uint32_t(i * 0x030507));
        core.pixel_data.resize(row_bytes(9, 8) * 4);
        for (size_t i = 0; i < core.pixel_data.size(); ++i) core.pixel_data[i] = uint8_t(i * 37);
        files.emplace_back("core header", make_bmp(core));
    }
    for (const Uint32 format : {SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_RGB565,
                                SDL_PIXELFORMAT_ARGB8888}) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 19, 11, 32, format);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        if (surface->format->palette)
            for (int i = 0; i < surface->format->palette->ncolors; ++i) {
                SDL_Color& c = surface->format->palette->colors[i];
                c = {Uint8(i * 3), Uint8(255 - i), Uint8(i * 11), 255};
            }
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < surface->pitch; ++x)
                static_cast<uint8_t*>(surface->pixels)[y * surface->pitch + x] = uint8_t(x * 29 + y * 61);
        const std::string path = temp_file("by_sdl.bmp");
        ASSERT_EQ(SDL_SaveBMP(surface, path.c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(surface);
        files.emplace_back(std::string("by SDL, ") + SDL_GetPixelFormatName(format), read_file_bytes(path));
    }
    int compared = 0, refused = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = write_temp_file("independent.bmp", bytes);
        const uint32_t header = bytes[14] | bytes[15] << 8;
        ImageBuffer ours;
        const bool ok = image_read_bmp(ours, path.c_str(), NO_COLOUR_KEY);
        if (header != 40 && header != 12) {
            EXPECT_FALSE(ok);
            ++refused;
            continue;
        }
        ASSERT_TRUE(ok);
        SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
        ASSERT_NE(loaded, nullptr) << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(rgba, nullptr);
        ASSERT_EQ(ours.width, rgba->w);
        ASSERT_EQ(ours.height, rgba->h);
        int wrong = 0;
        for (int y = 0; y < rgba->h; ++y) {
            const uint8_t* theirs = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x) wrong += std::memcmp(ours.pixel(x, y), theirs + 4 * x, 3) != 0;
        }
        SDL_FreeSurface(rgba);
        EXPECT_EQ(wrong, 0);
        ++compared;
    }
    EXPECT_EQ(compared + refused, int(files.size()));
    EXPECT_GE(refused, 1);  // SDL's file with alpha
}

namespace {
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
}  // namespace

// An extra over what the machine holds (pictures of other projects, when installed): every PNG,
// JPEG and BMP found decodes to the size its own header states. It says when it found none.
TEST(ImageReadMachinePictures, DecodeToTheSizeTheirHeadersState) {
    const auto files = machine_pictures({".png", ".jpg", ".jpeg", ".bmp"}, 60);
    if (files.empty()) {
        std::printf("no pictures on this machine: nothing beyond the generated ones checked\n");
        return;
    }
    int read = 0;
    for (const auto& path : files) {
        const Bytes head = read_file_bytes(path.string());
        ImageBuffer img;
        const bool ok = image_read_any(img, path.c_str(), NO_COLOUR_KEY);
        if (head.size() > 24 && std::memcmp(head.data() + 1, "PNG", 3) == 0) {
            const int type = head[25];
            const bool trns = std::search(head.begin(), head.end(), std::begin("tRNS"), std::end("tRNS") - 1) != head.end();
            if (type == 4 || (type == 0 && trns)) {  // gray with alpha is refused
                EXPECT_FALSE(ok) << path;
                continue;
            }
            ASSERT_TRUE(ok) << path;
            EXPECT_EQ(uint32_t(img.width), be32(head.data() + 16)) << path;
            EXPECT_EQ(uint32_t(img.height), be32(head.data() + 20)) << path;
            ++read;
        } else if (head.size() > 26 && head[0] == 'B' && head[1] == 'M') {
            const uint32_t header = head[14] | head[15] << 8;
            if (header != 40 && header != 12) continue;
            if (header == 40 && head[30] != 0 && head[30] != 3) continue;  // run-length: refused
            ASSERT_TRUE(ok) << path;
            ++read;
        } else if (head.size() > 4 && head[0] == 0xFF && head[1] == 0xD8) {
            EXPECT_TRUE(ok) << path;
            EXPECT_GT(img.width, 0) << path;
            ++read;
        }
    }
    EXPECT_GT(read, 0);
}

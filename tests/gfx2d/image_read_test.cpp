// The three picture readers: BMP layouts decoded by hand-built files, PNG and JPEG through files
// written by our own writers and by other projects, and broken or hostile files, each of which
// must give a plain false without touching memory it does not own.
#include "gfx2d/image_read.h"

#include <gtest/gtest.h>
// An independent BMP decoder to check ours against.
#include <SDL.h>
// libjpeg's own encoder writes the arithmetic-coded and progressive files.
#include <cstdio>
#include <jpeglib.h>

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

ImageBuffer make_picture(int w, int h, bool with_alpha) {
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
    ImageBuffer original = make_picture(37, 21, true);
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
    ImageBuffer original = make_picture(64, 64, true);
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
    ImageBuffer original = make_picture(64, 48, false);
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
    int width, height, components;
    bool arithmetic, progressive;
    bool subsampled = false;  // the encoder's default half-resolution colour, else every component full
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
    info.in_color_space = e.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    if (!e.subsampled)
        for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.arith_code = e.arithmetic ? TRUE : FALSE;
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
    const Case cases[] = {{"progressive", {8192, 64, 3, false, true, true}, 0xC2, 2048},
                          {"baseline", {8192, 16, 3, false, false, true}, 0xC0, 700},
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

// Pictures written by other projects: the twins of one picture must agree, and every PNG,
// JPEG and BMP found must decode to the size its own header states.
TEST(ImageReadMachinePictures, TwinsInSeveralFormatsAgree) {
    const auto dir = machine_picture_twins();
    if (dir.empty()) GTEST_SKIP() << "no picture twins on this machine";
    // The raw PPM twin is the reference.
    const Bytes ppm = read_file_bytes((dir / "python.ppm").string());
    ASSERT_GT(ppm.size(), 15u);
    const uint8_t* rgb = ppm.data() + ppm.size() - 16 * 16 * 3;
    ImageBuffer png, jpeg;
    ASSERT_TRUE(image_read_png(png, (dir / "python.png").c_str(), NO_COLOUR_KEY));
    ASSERT_TRUE(image_read_jpeg(jpeg, (dir / "python.jpg").c_str()));
    ASSERT_EQ(png.width, 16);
    ASSERT_EQ(jpeg.width, 16);
    int opaque = 0;
    double jpeg_error = 0;
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) jpeg_error += std::abs(int(jpeg.pixels[4 * i + c]) - rgb[3 * i + c]);
        if (png.pixels[4 * i + 3] != 255) continue;
        ++opaque;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(png.pixels[4 * i + c], rgb[3 * i + c]) << i;
    }
    EXPECT_GT(opaque, 50);
    EXPECT_LT(jpeg_error / (256 * 3), 20.0);
}

namespace {
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
}  // namespace

TEST(ImageReadMachinePictures, DecodeToTheSizeTheirHeadersState) {
    const auto files = machine_pictures({".png", ".jpg", ".jpeg", ".bmp"}, 60);
    if (files.empty()) GTEST_SKIP() << "no pictures on this machine";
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

// Bitmaps of other projects decode as SDL's own reader decodes them, pixel for pixel; headers
// this runtime does not take (108 and 124 bytes) are refused.
TEST(ImageReadMachinePictures, BitmapsMatchAnIndependentDecoder) {
    auto files = machine_pictures({".bmp"}, 20);
    if (const auto twins = machine_picture_twins(); !twins.empty()) files.push_back(twins / "python.bmp");
    int compared = 0;
    for (const auto& path : files) {
        const Bytes head = read_file_bytes(path.string());
        if (head.size() < 34 || head[0] != 'B' || head[1] != 'M') continue;
        const uint32_t header = head[14] | head[15] << 8;
        const uint32_t compression = head[30];
        ImageBuffer ours;
        const bool ok = image_read_bmp(ours, path.c_str(), NO_COLOUR_KEY);
        if (header != 40 && header != 12) {
            EXPECT_FALSE(ok) << path;
            continue;
        }
        if (header == 40 && compression != 0) continue;
        ASSERT_TRUE(ok) << path;
        SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
        if (!loaded) continue;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(rgba, nullptr) << path;
        ASSERT_EQ(ours.width, rgba->w) << path;
        ASSERT_EQ(ours.height, rgba->h) << path;
        int wrong = 0;
        for (int y = 0; y < rgba->h; ++y) {
            const uint8_t* theirs = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x)
                wrong += std::memcmp(ours.pixel(x, y), theirs + 4 * x, 3) != 0;
        }
        SDL_FreeSurface(rgba);
        EXPECT_EQ(wrong, 0) << path;
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no plain bitmaps on this machine";
}

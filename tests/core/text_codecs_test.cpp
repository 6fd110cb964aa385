// URL codecs, the UTF-8 fold, hexadecimal text and digit pairs.
#include <gtest/gtest.h>

#include <string>

#include "core/rt_string.h"
#include "tests/support/rt_text.h"

namespace {
// The length is passed explicitly, so a NUL inside the text reaches the codec instead of ending
// it, as the "A\0z" case needs.
std::string enc(const std::string& in) {
    RtString s(in.data(), static_cast<uint32_t>(in.size()));
    return str(string_url_encode(&s));
}
std::string dec(const std::string& in) {
    RtString s(in.data(), static_cast<uint32_t>(in.size()));
    return str(string_url_decode(&s));
}
std::string fold(const std::string& in) {
    RtString s(in.data(), static_cast<uint32_t>(in.size()));
    string_utf8_to_latin1(&s);
    return str(s);
}
}  // namespace

TEST(TextCodecs, UrlEncode) {
    EXPECT_EQ(enc("a b"), "a%20b");
    EXPECT_EQ(enc("-"), "%2d");
    // Input bytes are taken as Latin-1 and escaped as UTF-8: 0xA9 splits into 0xC0 | 2 and 0x80 |
    // 0x29, giving c2 a9.
    EXPECT_EQ(enc("\xa9"), "%c2%a9");
    EXPECT_EQ(enc("\xe9"), "%c3%a9");
    EXPECT_EQ(enc(std::string("A\0z", 3)), "A%00z");
    EXPECT_EQ(enc(""), "");
}

TEST(TextCodecs, UrlDecode) {
    EXPECT_EQ(dec("a%20b+c"), "a b c");
    EXPECT_EQ(dec("%C3%A9"), "\xe9");
    EXPECT_EQ(dec("%zz"), "z");
    EXPECT_EQ(dec("ab%4"), "ab");
    EXPECT_EQ(dec("ab%"), "ab");
    for (int c = 1; c < 256; ++c) {
        std::string one(1, static_cast<char>(c));
        ASSERT_EQ(dec(enc(one)), one) << c;  // every byte survives a round trip
    }
}

TEST(TextCodecs, Utf8Fold) {
    EXPECT_EQ(fold("ab\xc3"), "ab");
    EXPECT_EQ(fold("\xe2\x82\xac"), "\xac");
    // A three-byte lead takes the next two bytes without checking that they are continuations:
    // (0x62 << 6 | 0x23) is 0x18A3, and its low byte 0xA3 is kept.
    EXPECT_EQ(fold("a\xe9" "bc"), "a\xa3");
    EXPECT_EQ(fold("\xf0\x9f\x98\x80"), std::string(1, static_cast<char>(((0x98 << 6 | 0x00) & 0xFF) + 0xB0)));
    EXPECT_EQ(fold("\x80x\xffy"), "xy");
    EXPECT_EQ(fold("\xe2" "a"), "a");  // short sequence: only the lead goes
    EXPECT_EQ(fold("\xe2\x82"), "");   // and its stray continuation after it
}

TEST(TextCodecs, HexText) {
    const uint8_t bytes[] = {0x0F, 0xA0};
    EXPECT_EQ(str(string_hex_from_bytes(bytes, 2, 1)), "0FA0");
    EXPECT_EQ(str(string_hex_from_bytes(bytes, 2, 0)), "0fa0");
    // Compares pointers, not text: zero bytes must give string_empty_buffer itself.
    EXPECT_EQ(string_hex_from_bytes(bytes, 0, 0).data, string_empty_buffer);
    EXPECT_EQ(hex_pair_to_byte('f', 'F'), 255);
    EXPECT_EQ(hex_pair_to_byte('1', '0'), 16);
    // A character that is no hex digit counts as its own code, so the result can exceed 255: 103 *
    // 16 is 1648.
    EXPECT_EQ(hex_pair_to_byte('g', '0'), 'g' * 16);
}

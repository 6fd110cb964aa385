// Blowfish with little-endian block words: published vectors (each word's
// bytes reversed), round trips, odd and malformed cipher texts, empty keys.
#include "core/blowfish.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/rt_text.h"

namespace {
// Explicit lengths carry the zero bytes of the vectors along; a plain C string would end at the
// first one. The result is hex text, two digits for each cipher byte.
std::string encrypt(const std::string& key, const std::string& text) {
    RtString k(key.data(), static_cast<uint32_t>(key.size()));
    RtString t(text.data(), static_cast<uint32_t>(text.size()));
    RtString c = string_encrypt(&k, &t);
    return str(c);
}
// Takes hex text, not raw cipher bytes. string_decrypt rewrites the RtString it is given, here the
// local h.
std::string decrypt(const std::string& key, const std::string& hex) {
    RtString k(key.data(), static_cast<uint32_t>(key.size()));
    RtString h(hex.data(), static_cast<uint32_t>(hex.size()));
    RtString p = string_decrypt(&k, &h);
    return str(p);
}
}  // namespace

TEST(Blowfish, PublishedVectorsInLittleEndianWords) {
    EXPECT_EQ(encrypt(std::string(8, '\0'), std::string(8, '\0')), "4597f94e78dd9861");
    EXPECT_EQ(encrypt(std::string(8, '\xff'), std::string(8, '\xff')), "d56f86518acb5eb8");
    // The text bytes 00 00 00 10 load as the word 0x10000000 and 01 00 00 00 as 1. The length 8 is
    // needed because the literals contain zeros.
    EXPECT_EQ(encrypt(std::string("\x30\0\0\0\0\0\0\0", 8), std::string("\0\0\0\x10\x01\0\0\0", 8)),
              "9a6f857df2633061");
    // The block cipher itself on the classic big-endian words.
    BlowfishCipher bf = blowfish_create();
    const uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    blowfish_set_key(&bf, key, 8);
    // Both words are changed in place, so the decryption below starts from the encrypted pair.
    uint32_t l = 0x11111111, r = 0x11111111;
    blowfish_encrypt_block(&bf, l, r);
    EXPECT_EQ(l, 0x61F9C380u);
    EXPECT_EQ(r, 0x2281B096u);
    blowfish_decrypt_block(&bf, l, r);
    EXPECT_EQ(l, 0x11111111u);
    EXPECT_EQ(r, 0x11111111u);
    blowfish_destroy(&bf);
}

TEST(Blowfish, RoundTripsAndLengths) {
    std::string text;
    for (int n = 0; n <= 17; ++n) {
        std::string c = encrypt("secret", text);
        // Each started block of 8 bytes becomes 16 hex digits: n = 0 gives 0, 1 and 8 give 16, 9
        // gives 32 and 17 gives 48.
        EXPECT_EQ(c.size(), static_cast<size_t>((n + 7) / 8 * 16)) << n;
        EXPECT_EQ(decrypt("secret", c), text) << n;
        EXPECT_EQ(encrypt("secret", text), c);  // deterministic, padding included
        // Growing the text last keeps its length equal to n during the checks.
        text += static_cast<char>('a' + n);
    }
    EXPECT_EQ(blowfish_padded_length(0), 0u);
    EXPECT_EQ(blowfish_padded_length(9), 16u);
}

TEST(Blowfish, DecryptionDetails) {
    std::string c = encrypt("k", "hello");
    std::string upper = c;
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    RtString key("k"), h(upper.c_str());
    RtString plain = string_decrypt(&key, &h);
    EXPECT_STREQ(plain.data, "hello");
    EXPECT_EQ(std::string(h.data), c);  // the caller's text is lower-cased
    EXPECT_EQ(decrypt("k", c + "7"), "hello");  // a lone last digit is ignored
    EXPECT_EQ(decrypt("k", ""), "");
    EXPECT_EQ(encrypt("k", ""), "");
    // Five bytes go in, but the text that comes back ends at the first zero byte, so binary data
    // does not survive the round trip.
    EXPECT_EQ(decrypt("k", encrypt("k", std::string("ab\0cd", 5))), "ab");
    // Short, odd and non-hex cipher texts decrypt within their buffer.
    for (const char* odd : {"a", "abc", "0123456789", "zz!!@@##", "0123456789abcdef01"}) decrypt("k", odd);
}

TEST(Blowfish, KeysAndTheir72ByteLimit) {
    std::string k72(72, 'x');
    // The two keys differ only in byte 73, which is past the limit and has no effect.
    EXPECT_EQ(encrypt(k72 + "A", "text"), encrypt(k72 + "B", "text"));
    EXPECT_NE(encrypt("key1", "text"), encrypt("key2", "text"));
    // An empty key gives empty text in both directions instead of a result under some default key.
    EXPECT_EQ(encrypt("", "text"), "");
    EXPECT_EQ(decrypt("", encrypt("k", "text")), "");
}

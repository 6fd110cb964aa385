// Blowfish and the text encryption commands. A fresh keyed cipher per call,
// so no command depends on the key of an earlier one; an empty key gives empty text (it cannot be
// scheduled) and odd or short cipher texts decrypt over a zero-filled buffer
// of whole blocks, never past it.
#include "core/blowfish.h"

#include <cstring>
#include <utility>

#include "core/byte_order.h"
#include "core/blowfish_tables.h"
#include "core/rt_memory.h"

namespace {

// Expands a key into the subkeys in P and the boxes in S, then runs 8-byte blocks, each as two
// 32-bit halves, through sixteen rounds that read both tables. The string functions wrap this in
// hex text: create, key, process one buffer, destroy. Keying must come before any block work,
// because creation only allocates the tables. Blocks do not influence one another, so equal blocks
// under one key give equal output.
inline uint32_t round_f(const uint32_t* S, uint32_t x) {
    return ((S[x >> 24] + S[256 + ((x >> 16) & 255)]) ^ S[512 + ((x >> 8) & 255)]) + S[768 + (x & 255)];
}

}  // namespace

BlowfishCipher blowfish_create() {
    BlowfishCipher bf;
    bf.P = static_cast<uint32_t*>(rt_alloc(18 * sizeof(uint32_t)));
    bf.S = static_cast<uint32_t*>(rt_alloc(1024 * sizeof(uint32_t)));
    return bf;
}

void blowfish_destroy(BlowfishCipher* bf) {
    rt_free(bf->P);
    rt_free(bf->S);
    bf->P = nullptr;
    bf->S = nullptr;
}

namespace {

// Decryption is encryption with the subkeys taken in reverse order.
template <bool Reverse>
void crypt_block(const BlowfishCipher* bf, uint32_t& left, uint32_t& right) {
    // Reverse maps i to 17 - i, so decryption starts with P[17] and P[16], and its closing XORs
    // take P[0] and P[1].
    auto key = [P = bf->P](int i) { return P[Reverse ? 17 - i : i]; };
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= key(i);
        r ^= round_f(bf->S, l);
        std::swap(l, r);
    }
    // The last round's swap is undone by crossing the halves here.
    left = r ^ key(17);
    right = l ^ key(16);
}

}  // namespace

void blowfish_encrypt_block(const BlowfishCipher* bf, uint32_t& left, uint32_t& right) {
    crypt_block<false>(bf, left, right);
}

void blowfish_decrypt_block(const BlowfishCipher* bf, uint32_t& left, uint32_t& right) {
    crypt_block<true>(bf, left, right);
}

void blowfish_set_key(BlowfishCipher* bf, const uint8_t* key, int32_t length) {
    std::memcpy(bf->P, BLOWFISH_INIT_P, sizeof BLOWFISH_INIT_P);
    std::memcpy(bf->S, BLOWFISH_INIT_S, sizeof BLOWFISH_INIT_S);
    if (length < 1 || !key) return;
    int32_t k = 0;
    for (int i = 0; i < 18; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[k];
            // Wrapping k repeats short keys: for the 3 bytes a, b, c the first word is a b c a and
            // the second b c a b. The 18 words take 72 bytes, so later key bytes have no effect.
            if (++k >= length) k = 0;
        }
        bf->P[i] ^= word;
    }
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        blowfish_encrypt_block(bf, l, r);
        bf->P[i] = l;
        bf->P[i + 1] = r;
    }
    // l and r carry on from the subkey loop, and each encryption already reads the entries
    // replaced so far. Resetting the halves or swapping the loops would produce a different
    // cipher.
    for (int i = 0; i < 1024; i += 2) {
        blowfish_encrypt_block(bf, l, r);
        bf->S[i] = l;
        bf->S[i + 1] = r;
    }
}

uint32_t blowfish_padded_length(uint32_t n) { return n % 8 == 0 ? n : (n | 7u) + 1; }

uint32_t blowfish_encrypt(const BlowfishCipher* bf, const uint8_t* in, uint8_t* out, uint32_t n) {
    uint32_t padded = blowfish_padded_length(n);
    for (uint32_t k = 0; k < padded; k += 8) {
        // The local copy supplies the zero fill: with n = 13 the second pass copies 5 bytes and
        // leaves 3 zeros.
        uint8_t block[8] = {0};
        std::memcpy(block, in + k, n - k >= 8 ? 8 : n - k);
        uint32_t l = load_le32(block), r = load_le32(block + 4);
        blowfish_encrypt_block(bf, l, r);
        store_le32(out + k, l);
        store_le32(out + k + 4, r);
    }
    return padded;
}

void blowfish_decrypt(const BlowfishCipher* bf, const uint8_t* in, uint8_t* out, uint32_t n) {
    for (uint32_t k = 0; k < n; k += 8) {
        uint32_t l = load_le32(in + k), r = load_le32(in + k + 4);
        blowfish_decrypt_block(bf, l, r);
        store_le32(out + k, l);
        store_le32(out + k + 4, r);
    }
}

RtString string_encrypt(const RtString* key, const RtString* text) {
    if (key->length == 0 || text->length == 0) return RtString();
    BlowfishCipher bf = blowfish_create();
    blowfish_set_key(&bf, reinterpret_cast<const uint8_t*>(key->data), static_cast<int32_t>(key->length));
    uint32_t padded = blowfish_padded_length(text->length);
    uint8_t* buf = static_cast<uint8_t*>(rt_alloc(padded));
    blowfish_encrypt(&bf, reinterpret_cast<const uint8_t*>(text->data), buf, text->length);
    RtString out = string_hex_from_bytes(buf, static_cast<int32_t>(padded), 0);
    rt_free(buf);
    blowfish_destroy(&bf);
    return out;
}

RtString string_decrypt(const RtString* key, RtString* cipher_text) {
    // Lowercase comes first because the digit conversion below handles letters from 'a' up. The
    // caller's text stays changed even when the result is empty.
    string_to_lower_inplace(cipher_text);
    // Two digits make a byte and an odd last digit is dropped: 11 digits give n = 5, a padded
    // length of 8 and a 9-byte buffer.
    uint32_t n = cipher_text->length / 2;
    if (key->length == 0 || n == 0) return RtString();
    // Whole blocks over a zeroed buffer, one spare byte for the final NUL.
    uint32_t padded = blowfish_padded_length(n);
    uint8_t* buf = static_cast<uint8_t*>(rt_alloc_zeroed(padded + 1));
    for (uint32_t i = 0; i < n; ++i) {
        auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        buf[i] = static_cast<uint8_t>(16 * value(cipher_text->data[2 * i]) + value(cipher_text->data[2 * i + 1]));
    }
    BlowfishCipher bf = blowfish_create();
    blowfish_set_key(&bf, reinterpret_cast<const uint8_t*>(key->data), static_cast<int32_t>(key->length));
    blowfish_decrypt(&bf, buf, buf, n);
    blowfish_destroy(&bf);
    buf[n] = 0;
    // No length is passed, so the text ends at the first NUL, which also drops the zero fill added
    // by encryption.
    RtString out(reinterpret_cast<const char*>(buf));
    rt_free(buf);
    return out;
}

// The Blowfish block cipher (16 rounds, the standard tables from the digits of
// pi), electronic-codebook over 8-byte blocks with zero fill. Block words are
// read and written little-endian, so stored cipher texts stay readable.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

struct BlowfishCipher {
    uint32_t* P;  // 18 subkeys
    uint32_t* S;  // 4 boxes of 256, box k at 256k
};

BlowfishCipher blowfish_create();
void blowfish_destroy(BlowfishCipher* bf);
// Key bytes cycled, four at a time, first byte most significant; length >= 1.
void blowfish_set_key(BlowfishCipher* bf, const uint8_t* key, int32_t length);
void blowfish_encrypt_block(const BlowfishCipher* bf, uint32_t& left, uint32_t& right);
void blowfish_decrypt_block(const BlowfishCipher* bf, uint32_t& left, uint32_t& right);
uint32_t blowfish_padded_length(uint32_t n);
// Encrypts n bytes into `out` (which holds the padded length; may equal `in`).
uint32_t blowfish_encrypt(const BlowfishCipher* bf, const uint8_t* in, uint8_t* out, uint32_t n);
// Decrypts whole blocks while fewer than n bytes are done; `in` and `out`
// hold the padded length (may be the same buffer).
void blowfish_decrypt(const BlowfishCipher* bf, const uint8_t* in, uint8_t* out, uint32_t n);

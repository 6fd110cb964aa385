// Little-endian loads and stores: every file and packet format we read or write
// keeps its integers least significant byte first, whatever the machine's own
// order, so the bytes are shifted one by one instead of copied as a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The unsigned integer U held in the sizeof(U) bytes at p.
template <class U>
constexpr U load_le(const uint8_t* p) {
    static_assert(std::is_unsigned_v<U>);
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | static_cast<U>(U{p[i]} << (8 * i)));
    return v;
}

// Writes the sizeof(U) bytes of v to p.
template <class U>
constexpr void store_le(uint8_t* p, U v) {
    static_assert(std::is_unsigned_v<U>);
    for (size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint16_t load_le16(const uint8_t* p) { return load_le<uint16_t>(p); }
constexpr uint32_t load_le32(const uint8_t* p) { return load_le<uint32_t>(p); }
constexpr void store_le16(uint8_t* p, uint16_t v) { store_le<uint16_t>(p, v); }
constexpr void store_le32(uint8_t* p, uint32_t v) { store_le<uint32_t>(p, v); }

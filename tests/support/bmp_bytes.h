// BMP file bytes with every header field under the test's control: a file header,
// an info (40) or core (12) header, a palette, then pixel rows exactly as given,
// so a broken case is exactly the fault it names.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byte_order.h"

struct BmpLayout {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t header_size = 40;
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB entries
    std::vector<uint8_t> pixel_data;  // rows exactly as stored in the file
    int64_t data_offset = -1;         // -1: right after header and palette
};

inline std::vector<uint8_t> make_bmp(const BmpLayout& s) {
    const size_t entry = s.header_size == 12 ? 3 : 4;
    const size_t head = 14 + s.header_size + s.palette.size() * entry;
    const size_t offset = s.data_offset >= 0 ? size_t(s.data_offset) : head;
    std::vector<uint8_t> b(std::max(head, offset) + s.pixel_data.size(), 0);
    uint8_t* p = b.data();
    b[0] = 'B';
    b[1] = 'M';
    store_le32(p + 2, uint32_t(b.size()));
    store_le32(p + 10, uint32_t(offset));
    store_le32(p + 14, s.header_size);
    if (s.header_size == 12) {
        store_le16(p + 18, uint16_t(s.width));
        store_le16(p + 20, uint16_t(s.height));
        store_le16(p + 22, 1);
        store_le16(p + 24, s.bits);
    } else if (s.header_size >= 40) {
        store_le32(p + 18, uint32_t(s.width));
        store_le32(p + 22, uint32_t(s.height));
        store_le16(p + 26, 1);
        store_le16(p + 28, s.bits);
        store_le32(p + 30, s.compression);
    }
    size_t at = 14 + s.header_size;
    for (uint32_t c : s.palette) {
        if (at + entry > b.size()) break;
        b[at] = uint8_t(c);
        b[at + 1] = uint8_t(c >> 8);
        b[at + 2] = uint8_t(c >> 16);
        at += entry;
    }
    if (offset + s.pixel_data.size() <= b.size())
        std::memcpy(b.data() + offset, s.pixel_data.data(), s.pixel_data.size());
    return b;
}

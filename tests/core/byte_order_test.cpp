// Little-endian loads and stores: known byte strings against their values, for
// every width, with the top bit set so a sign or a lost byte shows.
#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(ByteOrder, LoadsAndStoresAgreeWithTheBytesOfEachWidth) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint64_t value;
    } cases[] = {
        {{0x9A}, 0x9A},
        {{0x34, 0x12}, 0x1234},
        {{0xFF, 0x80}, 0x80FF},
        {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {{0x01, 0x00, 0x00, 0x80}, 0x80000001},
        {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x81}, 0x8123456789ABCDEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The filler 0x5A occurs in none of the expected bytes, so a byte the store leaves out
        // shows up in the comparison.
        std::vector<uint8_t> out(c.bytes.size(), 0x5A);
        // The number of bytes picks the width. The default branch stands for 8 bytes, so a new
        // case of another size would be read past its end.
        switch (c.bytes.size()) {
        case 1:
            // The comparison is made in 64 bits: a sign-extended 0x9A would turn into
            // 0xFFFFFFFFFFFFFF9A and fail.
            EXPECT_EQ(load_le<uint8_t>(c.bytes.data()), c.value);
            store_le<uint8_t>(out.data(), uint8_t(c.value));
            break;
        case 2:
            EXPECT_EQ(load_le16(c.bytes.data()), c.value);
            store_le16(out.data(), uint16_t(c.value));
            break;
        case 4:
            EXPECT_EQ(load_le32(c.bytes.data()), c.value);
            store_le32(out.data(), uint32_t(c.value));
            break;
        default:
            EXPECT_EQ(load_le<uint64_t>(c.bytes.data()), c.value);
            store_le<uint64_t>(out.data(), c.value);
        }
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(ByteOrder, StoresTouchOnlyTheirOwnBytes) {
    uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
    // The store covers indexes 1 to 4, leaving the 1 and the 6 at the ends as guards.
    store_le32(buf + 1, 0xA0B0C0D0u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{1, 0xD0, 0xC0, 0xB0, 0xA0, 6}));
}

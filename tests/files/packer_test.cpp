// The packed form: exact bytes of a small entry, round trips over sizes
// around LZO's literal-run threshold and real data, and packed data that
// lies about its size or is damaged.
#include "files/packer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace {

std::vector<uint8_t> packed_form(const std::vector<uint8_t>& in) {
    Packer p{};
    int32_t n = p.pack(in.data(), static_cast<int32_t>(in.size()));
    // The packed bytes belong to the packer, so they are copied out before reset lets go of them.
    std::vector<uint8_t> out(p.out, p.out + n);
    p.reset();
    return out;
}

}  // namespace

TEST(Packer, PacksThreeBytesAsOneLiteralRun) {
    // Four bytes of unpacked size, low byte first, then the LZO stream: 0x14 is 20, and 20 - 17 =
    // 3 literals follow; 0x11 0 0 ends the stream. Empty input keeps just the size and the end, 7
    // bytes.
    EXPECT_EQ(packed_form({'a', 'b', 'c'}),
              (std::vector<uint8_t>{3, 0, 0, 0, 0x14, 'a', 'b', 'c', 0x11, 0, 0}));
    std::vector<uint8_t> empty = packed_form({});
    EXPECT_EQ(empty, (std::vector<uint8_t>{0, 0, 0, 0, 0x11, 0, 0}));
    Packer p{};
    EXPECT_EQ(p.unpack(empty.data(), 7), 0);
    EXPECT_TRUE(p.unpack_checked(empty.data(), 7));  // empty, not damaged
    p.reset();
}

TEST(Packer, RoundTripsKeepEveryByte) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t n : {size_t{1}, size_t{13}, size_t{14}, size_t{65536}}) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = static_cast<uint8_t>(rng());
        inputs.push_back(v);
    }
    // A megabyte of zeros packs extremely well, so it guards the other side of the size check: a
    // high but real ratio must still be accepted.
    inputs.push_back(std::vector<uint8_t>(1 << 20, 0));
    // Prose, as the repository's own readme holds it.
    const std::string prose = read_file(TARMINO_SOURCE_DIR "/README.md");
    ASSERT_GT(prose.size(), 1000u);
    inputs.push_back(std::vector<uint8_t>(prose.begin(), prose.end()));
    for (const auto& in : inputs) {
        std::vector<uint8_t> packed = packed_form(in);
        EXPECT_LE(packed.size(), packer_packed_size_bound(in.size()));
        Packer p{};
        // Has to be an assert: the comparison below reads in.size() bytes from p.out, which is
        // only valid once the unpacked length is known to match.
        ASSERT_EQ(p.unpack(packed.data(), static_cast<int32_t>(packed.size())), static_cast<int32_t>(in.size()));
        EXPECT_TRUE(std::equal(in.begin(), in.end(), p.out));
        p.reset();
    }
}

TEST(Packer, DamagedOrLyingPackedDataFails) {
    std::vector<uint8_t> text(3000);
    // The eight letters repeat, shifted by one for each 512 bytes (0 up to 2999 / 512 = 5), so the
    // stream holds matches as well as literals.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("tarmino "[i % 8] + i / 512);
    const std::vector<uint8_t> good = packed_form(text);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Rewrites the size header alone and leaves the stream good: 2999 is stored as B7 0B 00 00.
    // Any failure then comes from the size disagreeing with what the stream yields.
    auto with_size = [&](uint32_t size) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(size >> (8 * i));
        return b;
    };
    cases.push_back({"size promises fewer bytes", with_size(2999)});
    cases.push_back({"size promises more bytes", with_size(3001)});
    cases.push_back({"size beyond any real ratio", with_size(0x7FFFFFF0u)});
    cases.push_back({"size of 4 GiB", with_size(0xFFFFFFFFu)});
    cases.push_back({"stream cut short", std::vector<uint8_t>(good.begin(), good.end() - 5)});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 4)});
    cases.push_back({"shorter than the header", {3, 0}});
    std::vector<uint8_t> flipped = good;
    flipped[4] ^= 0xFF;
    cases.push_back({"first stream byte flipped", flipped});
    for (const Case& c : cases) {
        Packer p{};
        EXPECT_FALSE(p.unpack_checked(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) << c.what;
        // A failed unpack must report no output, so that a partly filled buffer is never taken for
        // a result.
        EXPECT_EQ(p.out_len, 0) << c.what;
        p.reset();
    }
}

// Number text: integers, 64-bit digits in any radix, floating text against
// printf's "%.10g", the 64-bit parse, fixed-width formatting, text to number.
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/rt_string.h"
#include "tests/support/rt_text.h"

TEST(NumberText, IntegersAndTheirReservedRoom) {
    RtString m = string_from_int(INT32_MIN);
    EXPECT_EQ(str(m), "-2147483648");
    // The reserved room is the same for short and long numbers: 32 for a 32-bit integer, 80 for
    // 64-bit and floating values.
    EXPECT_EQ(m.capacity, 32u);
    EXPECT_EQ(str(string_from_int(0)), "0");
    RtString big = string_from_int64(INT64_MIN);
    EXPECT_EQ(str(big), "-9223372036854775808");
    EXPECT_EQ(big.capacity, 80u);
    EXPECT_EQ(str(string_from_uint_hex(0xBEEF)), "beef");
    EXPECT_EQ(str(string_from_uint_hex(0)), "0");
    // The minus sign counts towards the length.
    EXPECT_EQ(int_text_length(-10), 3);
}

TEST(NumberText, Int64ToTextRadixes) {
    // Radix 2 is the longest case: 64 digits and the closing zero need 65 bytes.
    char buf[72];
    EXPECT_STREQ(int64_to_text(255, buf, 16), "ff");
    EXPECT_STREQ(int64_to_text(-255, buf, 10), "-255");
    // Only radix 10 writes a minus sign. Other radixes show the two's complement bits, so -1
    // becomes 64 ones.
    EXPECT_STREQ(int64_to_text(-1, buf, 2), std::string(64, '1').c_str());
    EXPECT_STREQ(int64_to_text(-1, buf, 16), "ffffffffffffffff");
    EXPECT_STREQ(int64_to_text(0, buf, 10), "0");
    EXPECT_STREQ(int64_to_text(35, buf, 36), "z");
    EXPECT_STREQ(int64_to_text(INT64_MIN, buf, 10), "-9223372036854775808");
    // Radixes that would divide by zero or never end give empty text.
    for (int radix : {0, 1, -10, 37}) EXPECT_STREQ(int64_to_text(12345, buf, radix), "") << radix;
}

TEST(NumberText, DoubleTextTable) {
    struct Case { double v; const char* want; } cases[] = {
        {3.0, "3"}, {-2.0, "-2"}, {2.5, "2.5"}, {100.0, "100"}, {0.5, "0.5"}, {0.1, "0.1"},
        {0.0, "0"}, {1e10, "1e+10"}, {999999999.0, "999999999"}, {123456789012.0, "1.23456789e+11"}, {1e-5, "1e-05"}};
    // Ten significant digits are kept and trailing zeros dropped. Exponent form begins at 1e10 and
    // below 1e-4, so 999999999 stays plain while 1e-5 does not.
    for (auto c : cases) EXPECT_EQ(str(string_from_double(c.v)), c.want) << c.v;
    // The float is widened to double first, so ten digits reveal its rounding error.
    EXPECT_EQ(str(string_from_float(0.1f)), "0.1000000015");
    EXPECT_EQ(string_from_double(1.5).capacity, 80u);
    EXPECT_EQ(double_text_length(3.0), 1);
}

TEST(NumberText, DoubleTextAgreesWithPrintfG10) {
    // The fixed seed makes a failing index repeatable.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-30, 30);
    std::uniform_int_distribution<uint64_t> bits;
    char want[64];
    for (int i = 0; i < 100000; ++i) {
        double v;
        switch (i % 3) {
            // Three kinds of value take turns: magnitudes from tiny to about 1e30, numbers with at
            // most two decimals whose trailing zeros must go, and raw bit patterns that reach the
            // whole exponent range. Patterns that are infinite or not a number are replaced by
            // 1.0.
            case 0: v = mant(rng) * std::pow(10.0, expo(rng)); break;
            case 1: v = std::round(mant(rng) * 1e6) / 100.0; break;
            default: {
                uint64_t b = bits(rng);
                std::memcpy(&v, &b, sizeof v);
                if (!std::isfinite(v)) v = 1.0;
            }
        }
        std::snprintf(want, sizeof want, "%.10g", v);
        ASSERT_EQ(str(string_from_double(v)), want) << i;
    }
}

TEST(NumberText, Parse64) {
    struct Case { const char* text; int64_t want; } cases[] = {
        {"  -42xyz", -42}, {"+7", 7}, {"abc", 0}, {"", 0}, {"\t\n12", 12}, {"- 5", 0}, {"+-5", 0},
        {"9223372036854775808", INT64_MIN}, {"99999999999999999999", static_cast<int64_t>(7766279631452241919ULL)}};
    // One sign is accepted, directly before the digits, so "- 5" and "+-5" give 0. Too many digits
    // wrap modulo 2^64 instead of clamping: twenty nines leave 7766279631452241919.
    for (auto c : cases) EXPECT_EQ(text_parse_int64(c.text), c.want) << c.text;
    EXPECT_EQ(text_parse_int64(nullptr), 0);
    RtString s("123 456");
    EXPECT_EQ(string_parse_int64(&s), 123);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000; ++i) {
        int64_t v = static_cast<int64_t>(rng());
        char buf[32];
        std::snprintf(buf, sizeof buf, "%" PRId64, v);
        ASSERT_EQ(text_parse_int64(buf), v);
    }
}

TEST(NumberText, FixedWidthFormatting) {
    // The arguments are width, decimals and value. A positive width pads on the left, a negative
    // one on the right.
    EXPECT_EQ(str(format_int(4, 0, 12)), "  12");
    EXPECT_EQ(str(format_int(-4, 0, 12)), "12  ");
    // The width is a double whose fraction is dropped, so 4.99 pads to 4.
    EXPECT_EQ(str(format_int(4.99, 0, 7)), "   7");
    EXPECT_EQ(str(format_int(0, 0, -7)), "-7");
    EXPECT_EQ(str(format_int(2, 0, 12345)), "12345");  // never cut
    EXPECT_EQ(str(format_int64(6, 0, -5)), "    -5");
    EXPECT_EQ(str(format_double(8, 3, 3.14159)), "   3.142");
    // 2.25 is exact in binary, a true tie, and goes to the even digit: 2.2, not 2.3. The next case
    // turns 2.5 into 2 in the same way.
    EXPECT_EQ(str(format_double(-8, 1, 2.25)), "2.2     ");
    EXPECT_EQ(str(format_double(0, -2.5, 2.5)), "2");  // negative decimals read as 0
    // Widths and magnitudes far beyond the old 144-byte cell.
    RtString wide = format_int(300, 0, 1);
    EXPECT_EQ(wide.length, 300u);
    EXPECT_EQ(wide.data[299], '1');
    RtString huge = format_double(0, 2, 1e300);
    // 301 digits before the point, the point itself and two decimals make 304.
    EXPECT_EQ(huge.length, 304u);
    EXPECT_EQ(std::string(huge.data, 4), "1000");
    // Widths are clamped to 65535 characters on either side; 1e12 would not even fit a 32-bit
    // integer.
    EXPECT_EQ(format_int(1e12, 0, 1).length, 65535u);
    EXPECT_EQ(format_int(-1e12, 0, 1).length, 65535u);
}

TEST(NumberText, TextToNumbersIsDecimalAndLocaleFree) {
    RtString a("  42abc"), e, d("1e3"), h("-.5"), x("0x10");
    EXPECT_EQ(string_to_int(&a), 42);
    EXPECT_EQ(string_to_int(&e), 0);
    EXPECT_EQ(string_to_double(&d), 1000.0);
    EXPECT_EQ(string_to_double(&h), -0.5);
    // There is no hex reading: the number ends at the x, leaving the leading 0.
    EXPECT_EQ(string_to_double(&x), 0.0);
    EXPECT_EQ(string_to_int(&x), 0);
    // Out-of-range text clamps to the nearest limit here, unlike text_parse_int64, which wraps.
    EXPECT_EQ(text_to_int("99999999999"), INT32_MAX);
    EXPECT_EQ(text_to_int("-99999999999"), INT32_MIN);
    EXPECT_EQ(text_to_double("1e999"), HUGE_VAL);
    EXPECT_EQ(text_to_double("-1e999"), -HUGE_VAL);
    EXPECT_EQ(text_to_double("1e-999"), 0.0);
    EXPECT_EQ(text_to_double("+2.5x"), 2.5);
    EXPECT_EQ(text_to_double("+-2"), 0.0);
    struct Case { const char* text; double want; } reads[] = {
        {"1e", 1.0}, {".", 0.0}, {"-", 0.0}, {"  +.5e1x", 5.0}, {"0e999999", 0.0},
        {"123e-400", 0.0}, {"-inf", -HUGE_VAL}, {"1,5", 1.0}, {"\v\f7", 7.0},
        {"12e99999999999999999999", HUGE_VAL}, {"0.01e-99999999999999999999", 0.0}};
    // An exponent without digits is ignored, so "1e" is 1. Exponents too long for any integer type
    // must still end in infinity or zero, and a zero mantissa stays 0 whatever its exponent.
    for (auto c : reads) EXPECT_EQ(text_to_double(c.text), c.want) << c.text;
    EXPECT_TRUE(std::isnan(text_to_double("nan")));
    // A comma locale changes neither reading nor writing.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // Reached only where the system has this locale; setlocale returns null otherwise and the
        // checks are skipped.
        EXPECT_EQ(text_to_double("1.5"), 1.5);
        EXPECT_EQ(str(string_from_double(1.5)), "1.5");
        EXPECT_EQ(str(format_double(0, 1, 1.5)), "1.5");
        // The locale belongs to the whole process, so it is put back for the tests that follow.
        std::setlocale(LC_NUMERIC, "C");
    }
}

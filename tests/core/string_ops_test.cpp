// Concatenation, append and comparison operators between texts and numbers.
#include "core/string_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/rt_text.h"

namespace {

// "text" + 1 must never resolve to one of our operators (pointer arithmetic
// would compile silently): the named forms exist for it.
template <class A, class B>
concept Addable = requires(A a, B b) { a + b; };
// Checked at compile time. Without this ban a bool or char could promote to int and be added as
// digits, 'A' as "65".
static_assert(!Addable<RtString, bool>);
static_assert(!Addable<RtString, char>);
}  // namespace

TEST(StringOps, ConcatenationTable) {
    RtString frame("Frame ");
    EXPECT_EQ(str(frame + 12), "Frame 12");
    EXPECT_EQ(str(cstr_concat_int("Frame ", 12)), "Frame 12");
    EXPECT_EQ(str(-5 + RtString(" nodes")), "-5 nodes");
    EXPECT_EQ(str(value_concat(-5, " nodes")), "-5 nodes");
    EXPECT_EQ(str(value_concat(3.0, "x")), "3x");
    // The float is widened to double before printing, which shows its rounding error; the double
    // 0.1 on the next line prints short.
    EXPECT_EQ(str(RtString("f") + 0.1f), "f0.1000000015");
    EXPECT_EQ(str(RtString("d") + 0.1), "d0.1");
    // Needs more than 32 bits; the next case is above INT_MAX and must stay unsigned to print
    // without a minus sign.
    EXPECT_EQ(str(RtString("i") + int64_t{-9000000000}), "i-9000000000");
    EXPECT_EQ(str(RtString("u") + 4000000000u), "u4000000000");
    EXPECT_EQ(str(RtString("s") + short{-3}), "s-3");
    // Runs from left to right, so 1 and 2.5 are each appended as text and never summed.
    EXPECT_EQ(str("a" + RtString("b") + "c" + 1 + 2.5), "abc12.5");
    EXPECT_EQ(str(cstr_concat_cstr("ab", nullptr)), "ab");
    EXPECT_EQ(str(cstr_concat_value("n=", 7LL)), "n=7");
}

TEST(StringOps, EmptyOperandsAddNothing) {
    RtString e1, e2;
    RtString both = e1 + e2;
    EXPECT_EQ(both.data, string_empty_buffer);
    RtString s("abc");
    RtString plus = s + "";
    EXPECT_EQ(str(plus), "abc");
    char* before = s.data;
    s += "";
    s += static_cast<const char*>(nullptr);
    // Appending nothing, be it "" or null, must leave the buffer where it is.
    EXPECT_EQ(s.data, before);
    EXPECT_EQ(s.capacity, 16u);
}

TEST(StringOps, AppendReturnsTargetAndCountsEveryByte) {
    RtString s;
    (s += 1) += 2;
    EXPECT_EQ(str(s), "12");
    s += 2.5f;
    s += 3.0;
    EXPECT_EQ(str(s), "122.53");
    RtString nul("ab\0c", 4);
    // An RtString operand adds all 4 of its bytes, the NUL included, so the length is 4 + 1.
    RtString t = nul + RtString("d");
    EXPECT_EQ(t.length, 5u);
    RtString u = RtString("x") + nul.data;  // a text pointer stops at its NUL
    EXPECT_EQ(str(u), "xab");
    // The source grows along with the target, so its length must be fixed first.
    s += s;
    EXPECT_EQ(str(s), "122.53122.53");
}

TEST(StringOps, TextComparisons) {
    RtString ten("10"), nine("9");
    // As texts, '1' sorts before '9'. With a number on one side the text is read as a number
    // instead, and 10 < 9 is false.
    EXPECT_TRUE(ten < nine);  // byte order
    EXPECT_FALSE(10 < nine);  // numeric
    EXPECT_TRUE(text_compare(CompareOp::lt, "10", "9"));
    RtString nul("ab\0c", 4);
    EXPECT_FALSE(nul == "ab");
    // Equality counts every byte, but != and <= stop at the NUL, where both sides read "ab". Do
    // not derive one of these operators from another.
    EXPECT_FALSE(nul != "ab");
    EXPECT_TRUE(nul <= "ab");
    RtString empty;
    // A null pointer compares as an empty text on either side.
    EXPECT_TRUE(static_cast<const char*>(nullptr) == empty);
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_FALSE(empty != static_cast<const char*>(nullptr));
    RtString a("apple"), b("banana");
    EXPECT_TRUE(a < b && a <= b && b > a && b >= a && a != b && !(a == b));
    EXPECT_TRUE("apple" == a && "b" < b && "c" > b);
    EXPECT_LT(cstr_compare(&a, "b"), 0);
}

TEST(StringOps, NumberComparisonsReadTextAsTheNumber) {
    // Reading takes leading blanks, one sign directly before the digits, and then digits up to the
    // first other character; no digits give 0. The last row is one above INT64_MAX and wraps to
    // INT64_MIN.
    struct Case { const char* text; int64_t v; } i64[] = {
        {" -42", -42}, {"+7", 7}, {"12abc", 12}, {"", 0}, {"abc", 0}, {"- 5", 0}, {"+-5", 0},
        {"9223372036854775808", INT64_MIN}};
    for (auto c : i64) {
        RtString s(c.text);
        EXPECT_TRUE(s == c.v) << c.text;
        EXPECT_TRUE(c.v == s) << c.text;
        EXPECT_EQ(value_compare(CompareOp::eq, c.text, c.v), 1) << c.text;
    }
    RtString s12("  12"), hex("0x10");
    EXPECT_TRUE(s12 == 12);
    // Reading stops at the x, so hexadecimal notation counts as 0.
    EXPECT_TRUE(hex == 0);
    EXPECT_TRUE(RtString("0.1") == 0.1);
    // 0.1f widens to about 0.1000000015, which differs from the double 0.1; 0.5 is exact in both
    // types.
    EXPECT_FALSE(RtString("0.1") == 0.1f);
    EXPECT_TRUE(RtString("0.5") == 0.5f);
    EXPECT_TRUE(3 < RtString("4") && RtString("4") > 3 && RtString("4") >= 4 && 4 <= RtString("4"));
    EXPECT_EQ(value_compare(CompareOp::gt, 5, "4"), 1);
}

TEST(StringOps, NaNMakesOnlyNotEqualTrue) {
    double nan = std::nan("");
    RtString s("1");
    EXPECT_FALSE(s == nan);
    EXPECT_FALSE(s < nan);
    EXPECT_FALSE(s <= nan);
    EXPECT_FALSE(s > nan);
    EXPECT_FALSE(s >= nan);
    EXPECT_TRUE(s != nan);
    EXPECT_TRUE(nan != s);
    // The three-way form answers 0 for NaN, the same as for equal values. Operators built on it
    // alone would make s == nan and s <= nan true.
    EXPECT_EQ(string_compare_double(&s, nan), 0);
}

TEST(StringOps, ThreeWayResults) {
    RtString five("5"), seven("7"), x("x");
    EXPECT_EQ(string_compare_int(&five, 7), -1);
    EXPECT_EQ(string_compare_int(&seven, 7), 0);
    // "x" has no digits and reads as 0, which is above -1.
    EXPECT_EQ(string_compare_int(&x, -1), 1);
    EXPECT_EQ(string_compare_double(&five, 7.0), -1);
    EXPECT_EQ(string_compare_double(&seven, 5.0), 1);
}

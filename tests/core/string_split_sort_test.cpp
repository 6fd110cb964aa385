// Splitting at delimiter sets and sorting ranges of texts.
#include "core/string_split_sort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Uses the returned count and copies each piece by its length, so empty pieces show up in the
// result.
std::vector<std::string> split(const char* text, const char* delims, int skip) {
    RtString t(text), d(delims);
    RtArray<RtString> a;
    int32_t n = string_split(&t, &a, &d, skip);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) out.emplace_back(a[i].data, a[i].length);
    return out;
}
using V = std::vector<std::string>;

double by_length(const RtString* a, const RtString* b) {
    // Converted before subtracting because the lengths are unsigned: 3 - 5 would wrap to
    // 4294967294 and sort the wrong way.
    return static_cast<double>(a->length) - static_cast<double>(b->length);
}
// Claims that a comes first whichever way round the two texts are passed.
double inconsistent(const RtString*, const RtString*) { return -1.0; }
}  // namespace

TEST(StringSplit, Table) {
    EXPECT_EQ(split("a,,b", ",", 0), (V{"a", "", "b"}));
    EXPECT_EQ(split("a,,b", ",", 1), (V{"a", "b"}));
    // A leading delimiter yields an empty piece, a trailing one does not. For the same reason ","
    // gives one empty piece, not two.
    EXPECT_EQ(split(",a,", ",", 0), (V{"", "a"}));
    EXPECT_EQ(split("", ",", 0), V{});
    EXPECT_EQ(split(",", ",", 0), V{""});
    EXPECT_EQ(split(",", ",", 1), V{});
    // The semicolon and the blank are separate delimiters with an empty piece between them, which
    // skip drops.
    EXPECT_EQ(split("k=v; x", "=; ", 1), (V{"k", "v", "x"}));
    // With no delimiters the whole text is one piece.
    EXPECT_EQ(split("abc", "", 0), V{"abc"});
}

TEST(StringSplit, ReusesTheArrayStorage) {
    RtString t("a b c"), d(" ");
    RtArray<RtString> a;
    array_dim_string(&a, 2, 2);  // a second dimension is dropped by the reset
    EXPECT_EQ(string_split(&t, &a, &d, 0), 3);
    RtString*  storage = a.data;
    RtString t2("x");
    // One piece after three: the block stays, and only the count and the shape follow the new
    // result.
    EXPECT_EQ(string_split(&t2, &a, &d, 0), 1);
    EXPECT_EQ(a.data, storage);
    EXPECT_EQ(a.d1, 0);
    EXPECT_STREQ(a[0].data, "x");
}

TEST(StringSort, ByteOrderAndCustomCompare) {
    RtArray<RtString> a;
    RtString v[] = {RtString("pear"), RtString("apple"), RtString("fig")};
    for (auto& s : v) array_push_string(&a, &s);
    // Both pointers are inclusive: the second one names the last element, not the place after it.
    array_sort_strings(&a[0], &a[2], nullptr);
    EXPECT_STREQ(a[0].data, "apple");
    EXPECT_STREQ(a[1].data, "fig");
    EXPECT_STREQ(a[2].data, "pear");
    // The lengths 3, 4 and 5 give fig, pear, apple.
    array_sort_strings(&a[0], &a[2], by_length);
    EXPECT_STREQ(a[0].data, "fig");
    EXPECT_STREQ(a[2].data, "apple");
    array_sort_strings(&a[1], &a[1], nullptr);  // one element: unchanged
    EXPECT_STREQ(a[1].data, "pear");
    RtString x("1"), y("1"), z("2");
    // The comparer's result is cut to an integer, so -0.9 counts as equal. A comparer must return
    // at least 1 or at most -1 to order two texts.
    EXPECT_EQ(string_compare_call(&x, &z, [](const RtString*, const RtString*) { return -0.9; }), 0);
}

TEST(StringSort, LargeSortedAndReversedInputStayShallow) {
    const int n = 100000;
    RtArray<RtString> a;
    array_dim_string(&a, n);
    char buf[16];
    for (int i = 0; i < n; ++i) {
        // The zero padding makes byte order agree with number order; 11 characters and the NUL fit
        // the 16 bytes.
        std::snprintf(buf, sizeof buf, "name%07d", i);
        a[i] = RtString(buf);
    }
    array_sort_strings(&a[0], &a[n - 1], nullptr);
    for (int i = 1; i < n; ++i) ASSERT_LT(std::strcmp(a[i - 1].data, a[i].data), 0);
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "name%07d", n - i);
        a[i] = RtString(buf);
    }
    array_sort_strings(&a[0], &a[n - 1], nullptr);
    for (int i = 1; i < n; ++i) ASSERT_LT(std::strcmp(a[i - 1].data, a[i].data), 0);
    // Equal texts are the third input, after sorted and reversed, on which a simple partitioning
    // sort can recurse once per element.
    for (int i = 0; i < n; ++i) a[i] = RtString("same");
    array_sort_strings(&a[0], &a[n - 1], nullptr);
    EXPECT_STREQ(a[n / 2].data, "same");
}

TEST(StringSort, InconsistentCompareStaysInRange) {
    RtArray<RtString> a;
    array_dim_string(&a, 50);
    for (int i = 0; i < 50; ++i) a[i] = RtString(std::to_string(i).c_str());
    // A scan that waits for the comparer to stop it would run past either end here, so the range
    // itself has to limit it.
    array_sort_strings(&a[0], &a[49], inconsistent);
    int seen = 0;
    for (int i = 0; i < 50; ++i) seen += a[i].length > 0;
    EXPECT_EQ(seen, 50);  // every text still there, nothing read outside
}

// Substring search forward and backward, byte-set scans and replace-all,
// with a randomised cross-check against std::string_view::find.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "core/rt_string.h"
#include "tests/support/rt_text.h"

TEST(TextSearch, BmhCases) {
    const char* hay = "haystack with needle";
    EXPECT_EQ(bmh_search(hay, 20, "needle", 6), 14);
    EXPECT_EQ(bmh_search("abc", 3, "abcd", 4), -1);
    EXPECT_EQ(bmh_search("", 0, "a", 1), -1);
    EXPECT_EQ(bmh_search("abc", 3, "abc", 3), 0);
    // An empty needle is never found, whereas std::string_view::find would report 0. That is why
    // the random comparison below draws needles of at least one letter.
    EXPECT_EQ(bmh_search("abc", 3, "", 0), -1);
    EXPECT_EQ(bmh_search(nullptr, 3, "a", 1), -1);
}

// Two letters make near matches and repeated prefixes frequent, which tests how far the search may
// skip. Needles can also be longer than the text, and the fixed seed makes a failing round
// repeatable.
TEST(TextSearch, BmhAgreesWithStdFind) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> letter(0, 1), hay_len(0, 80), needle_len(1, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string h, n;
        for (int i = hay_len(rng); i > 0; --i) h += static_cast<char>('a' + letter(rng));
        for (int i = needle_len(rng); i > 0; --i) n += static_cast<char>('a' + letter(rng));
        size_t want = std::string_view(h).find(n);
        int32_t got = bmh_search(h.data(), static_cast<uint32_t>(h.size()), n.data(), static_cast<uint32_t>(n.size()));
        ASSERT_EQ(got, want == std::string_view::npos ? -1 : static_cast<int32_t>(want)) << h << " / " << n;
    }
}

TEST(TextSearch, ForwardAndReverseFind) {
    RtString s("abcabc"), bc("bc"), c("c"), e;
    EXPECT_EQ(string_instr_cstr(&s, "bc", 0), 1);
    EXPECT_EQ(string_instr_cstr(&s, "bc", 2), 4);
    EXPECT_EQ(string_instr_cstr(&s, "bc", 6), -1);
    EXPECT_EQ(string_instr_cstr(&s, "bc", -5), 1);  // a negative start reads as 0
    EXPECT_EQ(string_instr(&s, &e, 0), -1);
    EXPECT_EQ(cstr_instr_cstr("abcabc", "ca", 0), 2);
    EXPECT_EQ(cstr_instr_string(nullptr, &bc, 0), -1);
    // A reverse search takes the highest position at which a match may begin, and -1 means from
    // the end. With 3 the match at 4 begins too late, so 1 is found; a start beyond the text, such
    // as 10, is accepted too.
    EXPECT_EQ(string_rinstr(&s, &bc, -1), 4);
    EXPECT_EQ(string_rinstr(&s, &bc, 3), 1);
    EXPECT_EQ(string_rinstr(&s, &bc, 0), -1);
    EXPECT_EQ(string_rinstr(&s, &c, 10), 5);
    EXPECT_EQ(string_rinstr_cstr(&e, "a", -1), -1);
    EXPECT_EQ(string_rinstr_cstr(&e, "a", 5), -1);
    EXPECT_EQ(cstr_rinstr_cstr("aaaa", "aa", -1), 2);
    EXPECT_EQ(cstr_rinstr_string("xbcx", &bc, 1), 1);
}

TEST(TextSearch, FirstOfAndFirstNotOf) {
    const char* hello = "hello";
    EXPECT_EQ(cstr_find_first_of(hello, "lo"), hello + 2);
    const char* aab = "aab";
    EXPECT_EQ(cstr_find_first_not_of(aab, "a"), aab + 2);
    EXPECT_EQ(cstr_find_first_of("", "a"), nullptr);
    EXPECT_EQ(cstr_find_first_not_of("", "a"), nullptr);
    EXPECT_EQ(cstr_find_first_of("abc", ""), nullptr);
    // With an empty set no byte is a member, so the first byte already counts as "not of", while
    // the search for a member finds nothing.
    EXPECT_EQ(cstr_find_first_not_of(aab, ""), aab);
    EXPECT_EQ(cstr_find_first_not_of("aaa", "a"), nullptr);
}

TEST(TextSearch, ReplaceAllTable) {
    // Replaced text is not searched again: "xyy" becomes "xy", and that new "xy" stays. The row
    // that turns "ab" into "abab" would never finish otherwise. An empty search text leaves the
    // input as it is.
    struct Case { const char* text; const char* find; const char* with; const char* want; } cases[] = {
        {"aaaa", "aa", "a", "aa"}, {"xyy", "xy", "x", "xy"}, {"a-b-c", "-", "+", "a+b+c"},
        {"abc", "abc", "", ""}, {"abc", "", "z", "abc"}, {"abab", "ab", "abab", "abababab"},
        {"one two", "two", "three", "one three"}, {"path\\to\\file", "\\", "/", "path/to/file"},
        {"aXbXc", "X", "--", "a--b--c"}, {"none", "z", "y", "none"}};
    for (auto c : cases) {
        RtString t(c.text), f(c.find), w(c.with);
        EXPECT_EQ(str(string_replace(&t, &f, &w)), c.want) << c.text << " " << c.find;
    }
}

TEST(TextSearch, ReplaceManyMatchesInOnePass) {
    std::string big;
    for (int i = 0; i < 100000; ++i) big += "ab,";
    RtString t(big.c_str()), f(","), w(";;");
    RtString r = string_replace(&t, &f, &w);
    // The 300000 input characters hold 100000 commas, and each comma grows by one character.
    EXPECT_EQ(r.length, 400000u);
    EXPECT_EQ(std::string(r.data, 8), "ab;;ab;;");
}

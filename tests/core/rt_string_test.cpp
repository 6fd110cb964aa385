// RtString: growth rule, assignment, append (aliasing included), substrings,
// trims, case, character codes, re-measuring, wide text.
#include "core/rt_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/error.h"
#include "core/program_end.h"
#include "tests/support/rt_text.h"

TEST(RtString, EmptyValueOwnsNothing) {
    RtString s;
    // An empty text points at one shared buffer, so data is not null, and capacity 0 marks that
    // nothing is owned. Null and "" both lead to this state.
    EXPECT_EQ(s.data, string_empty_buffer);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.length, 0u);
    RtString e = string_from_cstr("");
    EXPECT_EQ(e.data, string_empty_buffer);
    RtString n = string_from_cstr(nullptr);
    EXPECT_EQ(n.data, string_empty_buffer);
}

TEST(RtString, GrowthGivesNextMultipleOf16AboveNPlus1) {
    // The capacity is ((n + 1) & ~15) + 16. For n = 14 that is 0 + 16; for n = 15 it is 16 + 16 =
    // 32, although 16 bytes would hold the text and its NUL.
    struct Case { uint32_t n, cap; } cases[] = {{1, 16}, {14, 16}, {15, 32}, {30, 32}, {63, 80}, {128, 144}};
    for (auto c : cases) {
        RtString s;
        string_reserve(&s, c.n, true);
        EXPECT_EQ(s.capacity, c.cap) << c.n;
        EXPECT_EQ(s.length, 0u);
        EXPECT_EQ(s.data[0], 0);
    }
    RtString s;
    // Reserving nothing leaves the shared buffer in place, an exception to the rule above, which
    // would give 16.
    string_reserve(&s, 0, true);
    EXPECT_EQ(s.capacity, 0u);
    string_reserve(&s, 30, true);
    char* before = s.data;
    string_reserve(&s, 5, true);  // never shrinks
    EXPECT_EQ(s.capacity, 32u);
    EXPECT_EQ(s.data, before);
}

TEST(RtString, ReserveWithoutKeepLeavesLengthAndClearsFirstByte) {
    RtString s("hello");
    // Without keep the old text is gone but length still says 5, so a caller must write both the
    // bytes and the length before using the text.
    string_reserve(&s, 40, false);
    EXPECT_EQ(s.length, 5u);
    EXPECT_EQ(s.data[0], 0);
    EXPECT_EQ(s.capacity, 48u);
    RtString k("hello");
    string_reserve(&k, 40, true);
    EXPECT_EQ(str(k), "hello");
    // The terminating NUL has to move along with the five kept bytes.
    EXPECT_EQ(k.data[5], 0);
}

TEST(RtString, AssignEmptyKeepsBufferAndCopiesAreDeep) {
    RtString s;
    string_reserve(&s, 20, false);
    RtString empty;
    // Assigning an empty RtString keeps the owned 32 bytes, while assigning the literal "" below
    // gives them up.
    string_assign(&s, &empty);
    EXPECT_EQ(s.capacity, 32u);
    EXPECT_EQ(s.length, 0u);
    EXPECT_EQ(s.data[0], 0);
    string_assign_cstr(&s, "");
    EXPECT_EQ(s.data, string_empty_buffer);  // built anew, then swapped in

    RtString a("abc");
    RtString b = string_copy_construct(&a);
    // Writes through the copy; a shared buffer would change a as well.
    b.data[0] = 'x';
    EXPECT_EQ(str(a), "abc");
    EXPECT_EQ(b.capacity, 16u);
    string_assign(&a, &a);
    EXPECT_EQ(str(a), "abc");
}

TEST(RtString, AssignFromInsideOwnBuffer) {
    RtString s("hello world");
    // The source lies in the buffer being replaced, so its bytes must be copied before that buffer
    // is freed or overwritten.
    string_assign_cstr(&s, s.data + 6);
    EXPECT_EQ(str(s), "world");
}

TEST(RtString, AssignExactUsesLengthPlusOne) {
    RtString s("something longer");
    // The exact form drops the larger buffer and takes 3 + 1 bytes, so such a capacity need not be
    // a multiple of 16.
    string_assign_cstr_exact(&s, "abc");
    EXPECT_EQ(s.capacity, 4u);
    EXPECT_EQ(str(s), "abc");
    string_assign_cstr_exact(&s, "");
    EXPECT_EQ(s.data, string_empty_buffer);
    EXPECT_EQ(s.capacity, 0u);
}

TEST(RtString, AppendGrowsIn16ByteSteps) {
    RtString s;
    uint32_t expected = 0;
    for (int i = 0; i < 100; ++i) {
        string_append_char(&s, static_cast<uint8_t>('a' + i % 26));
        // Models the growth: once the capacity no longer exceeds the length, the growth rule
        // applies again. At length 16 this gives 16 + 16 = 32, and the last growth, at 96, gives
        // 112.
        if (expected <= s.length) expected = ((s.length + 1) & ~15u) + 16;
        EXPECT_EQ(s.capacity, expected);
        EXPECT_EQ(s.data[s.length], 0);
    }
    EXPECT_EQ(s.length, 100u);
    EXPECT_EQ(s.capacity, 112u);
    string_append_char(&s, 0);  // a zero byte is appended like any other
    EXPECT_EQ(s.length, 101u);
}

TEST(RtString, AppendsThatFillABlockToItsLastByteStayInsideIt) {
    // Both reach 31 bytes in a 32-byte block, then keep appending: the
    // capacity must not claim room past the block (the sanitizer build sees
    // the write if it does).
    RtString a("abc");
    string_append_cstr(&a, "0123456789012345678901234567");
    RtString b;
    // The exact form leaves 30 characters in a capacity of 31, so the next character meets a
    // capacity that is not a multiple of 16.
    string_assign_cstr_exact(&b, "012345678901234567890123456789");
    string_append_char(&b, 'y');
    for (RtString* s : {&a, &b}) {
        ASSERT_EQ(s->length, 31u);
        string_append_char(s, 'x');
        string_append_cstr(s, "tail");
        EXPECT_EQ(s->length, 36u);
        EXPECT_EQ(str(*s).substr(31), "xtail");
    }
}

TEST(RtString, AppendEmptyChangesNothing) {
    RtString s;
    string_append_cstr(&s, "");
    // Null is taken as an empty text, and neither call may allocate a buffer.
    string_append_cstr(&s, nullptr);
    EXPECT_EQ(s.data, string_empty_buffer);
    RtString t("ab");
    char* before = t.data;
    RtString empty;
    string_append(&t, &empty);
    EXPECT_EQ(t.data, before);
    EXPECT_EQ(t.capacity, 16u);
}

TEST(RtString, AppendingSelfDoubles) {
    RtString s("0123456789abc");  // 13 bytes: doubling needs a bigger buffer
    // The source is also the target: its length must be taken before it changes, and its bytes
    // must outlive the move to a bigger buffer.
    string_append(&s, &s);
    EXPECT_EQ(str(s), "0123456789abc0123456789abc");
}

TEST(RtString, AppendingTextFromOwnBufferSurvivesGrowth) {
    RtString s("abcdefghijklmn");  // capacity 16, full
    ASSERT_EQ(s.capacity, 16u);
    string_append_cstr(&s, s.data + 10);  // "klmn" must be read from the old buffer's copy
    EXPECT_EQ(str(s), "abcdefghijklmnklmn");
    // Stale bytes behind a truncation overlap the destination.
    RtString t("hello world");
    // Cuts to "hello" but leaves "world" in the buffer from offset 6. The append then copies
    // offsets 6 to 10 onto 5 to 9, which needs a copy that tolerates overlap.
    string_truncate(&t, 5);
    string_append_cstr(&t, t.data + 6);
    EXPECT_EQ(str(t), "helloworld");
}

TEST(RtString, MidTable) {
    RtString s("abcdef");
    // A count of -1 means up to the end, and a start outside the text gives an empty result. With
    // start 3 and count 2147483647 the sum would overflow, so the count has to be limited to what
    // remains.
    struct Case { int start, count; const char* want; } cases[] = {
        {2, -1, "cdef"}, {4, 10, "ef"}, {6, 1, ""}, {-1, 2, ""}, {0, 0, ""}, {0, 6, "abcdef"},
        {1, 2, "bc"}, {2147483647, 2147483647, ""}, {3, 2147483647, "def"}};
    for (auto c : cases) {
        RtString m = string_mid(&s, c.start, c.count);
        EXPECT_EQ(str(m), c.want) << c.start << "," << c.count;
        if (!*c.want) {
            EXPECT_EQ(m.data, string_empty_buffer);
        }
    }
}

TEST(RtString, TrimBySet) {
    RtString space(" "), x("x"), none;
    RtString a("ab  "), b("   "), c("ab"), d("xxab");
    EXPECT_EQ(str(string_trim_right_set(&a, &space)), "ab");
    // A text trimmed away entirely comes back as the shared empty buffer, not as an owned one of
    // length 0.
    RtString all = string_trim_right_set(&b, &space);
    EXPECT_EQ(all.length, 0u);
    EXPECT_EQ(all.data, string_empty_buffer);
    EXPECT_EQ(str(string_trim_right_set(&c, &space)), "ab");
    EXPECT_EQ(str(string_trim_left_set(&d, &x)), "ab");
    // An empty set matches no character, so nothing is trimmed.
    EXPECT_EQ(str(string_trim_left_set(&a, &none)), "ab  ");
    RtString xs("xxx");
    EXPECT_EQ(string_trim_left_set(&xs, &x).length, 0u);
}

TEST(RtString, StripTrailingControls) {
    RtString a("ab\r\n");
    string_strip_trailing_controls(&a);
    EXPECT_EQ(str(a), "ab");
    // 0xc8 is negative where char is signed, so a signed comparison would mistake it for a control
    // character.
    RtString b("ab\xc8");
    string_strip_trailing_controls(&b);
    EXPECT_EQ(b.length, 3u);
    RtString c("\n\n");
    string_strip_trailing_controls(&c);
    EXPECT_EQ(c.length, 0u);
    EXPECT_NE(c.capacity, 0u);  // still owns its buffer
}

TEST(RtString, CharacterCodesAndChr) {
    RtString s("AB");
    // Positions outside the text answer 0 instead of failing.
    EXPECT_EQ(string_char_code_at(&s, -1), 0u);
    EXPECT_EQ(string_char_code_at(&s, 2), 0u);
    EXPECT_EQ(string_char_code_at(&s, 1), 66u);
    RtString e;
    EXPECT_EQ(string_first_char_code(&e), 0u);
    RtString hi("\xe9");
    // The code is read as an unsigned byte: 0xe9 gives 233, not -23.
    EXPECT_EQ(string_first_char_code(&hi), 233u);
    EXPECT_EQ(str(string_chr(65)), "A");
    // A zero byte is a real character here: length counts it, while the C length stops at it and
    // gives 0.
    RtString z = string_chr(0);
    EXPECT_EQ(z.length, 1u);
    EXPECT_EQ(string_c_length(&z), 0u);
}

TEST(RtString, EqualityCountsEveryByte) {
    RtString e;
    EXPECT_TRUE(string_equals_cstr(&e, nullptr));
    RtString a("abc"), b("abc"), c("abd");
    EXPECT_TRUE(string_equals(&a, &b));
    EXPECT_FALSE(string_equals(&a, &c));
    RtString nul("ab\0c", 4);
    EXPECT_FALSE(string_equals_cstr(&nul, "ab"));
    EXPECT_TRUE(string_ne_cstr(&a, "abd"));
    // This comparison stops at the NUL and sees "ab" on both sides, while string_equals_cstr
    // counts all 4 bytes. Both answer false for such a text, so neither can be replaced by the
    // negation of the other.
    EXPECT_FALSE(string_ne_cstr(&nul, "ab"));
}

TEST(RtString, CaseChangesOnlyAsciiLetters) {
    // The literal is split because the hex escape would otherwise take in the digit 1 that
    // follows.
    RtString s("a\xe9" "1Z");
    EXPECT_EQ(str(string_upper_copy(&s)), "A\xe9" "1Z");
    EXPECT_EQ(str(string_lower_copy(&s)), "a\xe9" "1z");
    string_to_upper_inplace(&s);
    EXPECT_EQ(str(s), "A\xe9" "1Z");
}

TEST(RtString, RemeasureAfterRawWrite) {
    RtString s;
    char* p = string_get_buffer(&s, 10);
    ASSERT_EQ(s.capacity, 16u);
    std::memset(p, 'x', 16);  // the platform filled every byte, no NUL
    // Searches for the NUL only within the capacity. Finding none in 16 bytes, it ends the text at
    // 15 and writes the NUL into the last byte.
    string_remeasure(&s);
    EXPECT_EQ(s.length, 15u);
    EXPECT_EQ(s.data[15], 0);
    std::strcpy(p, "abc");
    string_remeasure(&s);
    EXPECT_EQ(s.length, 3u);
    RtString e;
    // An empty text has capacity 0, for which "capacity - 1" would wrap, and its shared buffer
    // must not be written as if it were owned.
    string_remeasure(&e);
    EXPECT_EQ(e.length, 0u);
}

TEST(RtString, TruncateKeepsBuffer) {
    RtString s("hello");
    string_truncate(&s, 5);
    // A length equal to the current one or below zero changes nothing; only a shorter one cuts.
    string_truncate(&s, -1);
    EXPECT_EQ(str(s), "hello");
    string_truncate(&s, 2);
    EXPECT_EQ(str(s), "he");
    string_truncate(&s, 0);
    EXPECT_EQ(s.length, 0u);
    EXPECT_NE(s.data, string_empty_buffer);
}

TEST(RtString, WideTextBothWays) {
    RtString s("A\xe9");
    const char16_t* w = string_to_wide_static(&s);
    EXPECT_EQ(w[0], u'A');
    // Each byte becomes the code unit of the same number, without sign extension, which would give
    // 0xffe9.
    EXPECT_EQ(w[1], char16_t{0xe9});
    EXPECT_EQ(w[2], 0);
    RtString e;
    EXPECT_EQ(string_to_wide_static(&e)[0], 0);
    // A text longer than the buffer is cut, never written past it.
    RtString big(std::string(600, 'q').c_str());
    const char16_t* wb = string_to_wide_static(&big);
    // 600 characters are cut to 511, so the terminating zero takes the last of 512 units.
    EXPECT_EQ(wb[510], u'q');
    EXPECT_EQ(wb[511], 0);

    RtString back;
    // 0x20AC has no single-byte form here and comes back as a question mark.
    const char16_t text[] = {u'h', u'i', 0x20AC, 0};
    string_from_wide(&back, text);
    EXPECT_EQ(str(back), "hi?");
}

TEST(RtString, SwapExchangesFields) {
    RtString a("one"), b("two!");
    char* pa = a.data;
    string_swap(&a, &b);
    EXPECT_EQ(str(a), "two!");
    // The pointers change owners and no bytes are copied, so addresses taken before a swap belong
    // to the other text afterwards.
    EXPECT_EQ(b.data, pa);
}

TEST(RtString, ReleaseReturnsToEmpty) {
    RtString s("abc");
    string_release(&s);
    EXPECT_EQ(s.data, string_empty_buffer);
    EXPECT_EQ(s.capacity, 0u);
    // A released text is an ordinary empty one and can be used again.
    string_append_cstr(&s, "again");
    EXPECT_EQ(str(s), "again");
}

TEST(RtStringDeath, HugeReserveIsOutOfMemory) {
    // n + 1 and length + n would wrap in 32 bits: both are error 7.
    auto show_code = [] { std::fprintf(stderr, "code %d", last_error_code); };
    EXPECT_EXIT(
        {
            program_end_set_hook(show_code);
            RtString s;
            string_reserve(&s, 0xFFFFFFFFu, true);
        },
        testing::ExitedWithCode(1), "code 7");
    // 2 + 0xFFFFFFFE wraps to 0. The source has only two bytes, so the size must be rejected
    // before anything is read from it.
    EXPECT_EXIT(
        {
            program_end_set_hook(show_code);
            RtString s("ab");
            string_append_bytes(&s, "x", 0xFFFFFFFEu);
        },
        testing::ExitedWithCode(1), "code 7");
}

TEST(RtString, BlockSlackNeverShowsInCapacity) {
    // Capacities follow the growth rule whether or not a growth needed a new
    // block, and contents survive every step.
    RtString s;
    std::string mirror;
    for (int i = 0; i < 3000; ++i) {
        // Pieces of 1 to 7 bytes without a NUL make the growth start at uneven lengths, and only
        // the length passed along says where a piece ends.
        char piece[8];
        int n = 1 + i % 7;
        for (int k = 0; k < n; ++k) piece[k] = static_cast<char>('a' + (i + k) % 26);
        string_append_bytes(&s, piece, static_cast<uint32_t>(n));
        mirror.append(piece, static_cast<size_t>(n));
        ASSERT_EQ(s.capacity % 16, 0u);
        ASSERT_GT(s.capacity, s.length);
        ASSERT_LE(s.capacity, s.length + 32);
    }
    EXPECT_EQ(str(s), mirror);
    // The large buffer is replaced, not reused: reserve never shrinks, so the capacity of 112
    // below is possible only from a small one.
    s = "short";
    EXPECT_EQ(str(s), "short");
    string_reserve(&s, 100, true);
    EXPECT_EQ(s.capacity, 112u);
    EXPECT_EQ(str(s), "short");
}

TEST(RtString, LongAppendsIn16ByteStepsMoveTheBufferRarely) {
    // 64 Ki appends of 16 bytes: the capacity follows the 16-byte rule at
    // every step, yet the bytes may move only when the block behind it
    // doubles. A move per growth step would copy quadratically.
    RtString s;
    const char piece[] = "0123456789abcdef";
    int moves = 0;
    for (int i = 0; i < 65536; ++i) {
        const char* before = s.data;
        string_append_bytes(&s, piece, 16);
        if (s.data != before) ++moves;
        // The length is a multiple of 16 here, so the rule gives exactly length + 16, and every
        // append changes the capacity.
        ASSERT_EQ(s.capacity, s.length + 16);
    }
    // The text ends at 2^20 bytes. Doubling from 16 bytes gets there in 16 steps, so 24 leaves
    // some room, while a move per append would count 65536.
    EXPECT_LE(moves, 24);
    EXPECT_EQ(std::memcmp(s.data + s.length - 16, piece, 16), 0);
}

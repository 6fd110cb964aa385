// The typed-character queue: push filtering, order, the limit of 16, and
// the readers' views of carriage return and high bytes.
#include <gtest/gtest.h>

#include <vector>

#include "core/rt_string.h"
#include "core/runtime_record.h"
#include "input/input_devices.h"

namespace {
std::vector<int> drain(TypedCharQueue& q) {
    std::vector<int> out;
    while (q.count) out.push_back(input_pop_typed_char(q));
    return out;
}
}  // namespace

TEST(TypedChars, PushFiltersControlsAndKeepsOrder) {
    TypedCharQueue q;
    for (int c : std::vector<int>{0, 'a', 13, 27, 1, 8, 9, 10, 31, 127, 0xE4, -28 /* signed 0xE4 */, 'z'})
        input_push_typed_char(q, c);
    EXPECT_EQ(drain(q), (std::vector<int>{'a', 10, 8, 9, 10, 127, -28, -28, 'z'}));
    EXPECT_EQ(input_pop_typed_char(q), 0);
    EXPECT_EQ(input_consume_typed_char(q), 0u);
}

TEST(TypedChars, SeventeenthCharacterIsDroppedAndTheRingWraps) {
    TypedCharQueue q;
    for (int i = 0; i < 17; ++i) input_push_typed_char(q, 'a' + i);
    EXPECT_EQ(q.count, 16);
    EXPECT_EQ(input_pop_typed_char(q), 'a');
    EXPECT_EQ(input_consume_typed_char(q), 1u);
    input_push_typed_char(q, 'X');
    input_push_typed_char(q, 'Y');
    input_push_typed_char(q, 'Z');  // full again: dropped
    std::vector<int> rest = drain(q);
    ASSERT_EQ(rest.size(), 16u);
    EXPECT_EQ(rest.front(), 'c');
    EXPECT_EQ(rest[13], 'p');
    EXPECT_EQ(rest[14], 'X');
    EXPECT_EQ(rest[15], 'Y');
}

TEST(TypedChars, TextInputKeepsWhatFitsOneByte) {
    InputDevices input;
    input_push_typed_utf8(&input, "a\xC3\xA4\xE2\x82\xAC\xE6\xBC\xA2\r\xF0\x9F\x98\x80" "b\x80");
    // a, a-umlaut, euro sign as 0x80, (CJK dropped), CR as LF, (emoji dropped), b, (stray byte dropped)
    EXPECT_EQ(drain(input.typed_chars), (std::vector<int>{'a', -28, -128, 10, 'b'}));
}

TEST(TypedChars, CommandGivesOneCharacterStringsThenEmpty) {
    InputDevices input;
    g_runtime.input = &input;
    input_push_typed_char(&input, 'q');
    RtString one = typed_char_cmd();
    EXPECT_STREQ(one.data, "q");
    EXPECT_EQ(one.length, 1u);
    EXPECT_EQ(typed_char_cmd().length, 0u);
    g_runtime.input = nullptr;
    EXPECT_EQ(typed_char_cmd().length, 0u);
}

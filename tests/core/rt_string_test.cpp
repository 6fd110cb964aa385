// RtString: growth rule, assignment, append (aliasing included), substrings,
// trims, case, character codes, re-measuring.
#include "core/rt_string.h"

#include <gtest/gtest.h>

TEST(RtString, EmptyValueOwnsNothing) {
    RtString s;
    EXPECT_EQ(s.data, string_empty_buffer);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.length, 0u);
}

// Data lists: conversions by target type, rewinding, and running out.
#include "core/data_list.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/error.h"
#include "core/program_end.h"

namespace {
// A null text pointer marks a numeric item. The value -2.9 tells cutting toward zero (-2) from
// rounding down (-3).
const DataItem kItems[] = {{2.9, nullptr}, {-2.9, nullptr}, {0, "12abc"}, {0.5, nullptr}, {3.0, nullptr}};
// Counts only three of the five items, so a fourth read runs out although the array goes on.
DataList g_three = {kItems, 3, 0};
}  // namespace

TEST(DataList, ConversionsByTarget) {
    DataList list{kItems, 5, 0};
    // The read calls name no list: they use the current one, which data_restore sets and rewinds.
    data_restore(&list);
    int32_t i = 0;
    double d = 0;
    RtString s;
    data_read_int(i);
    EXPECT_EQ(i, 2);
    data_read_int(i);
    EXPECT_EQ(i, -2);
    data_read_int(i);
    // Text is read as a number up to the first character that does not fit, so "12abc" gives 12.
    EXPECT_EQ(i, 12);
    data_read_string(s);
    EXPECT_STREQ(s.data, "0.5");
    data_read_string(s);
    EXPECT_STREQ(s.data, "3");
    data_restore(&list);
    data_read_double(d);
    EXPECT_EQ(d, 2.9);
    data_restore(&list);
    // These two reads only step over 2.9 and -2.9 to reach the text item.
    data_read_int(i);
    data_read_int(i);
    data_read_double(d);
    EXPECT_EQ(d, 12.0);
    data_restore(&list);
    for (int k = 0; k < 2; ++k) data_read_int(i);
    data_read_string(s);
    EXPECT_STREQ(s.data, "12abc");
}

TEST(DataListDeath, ReadingPastTheEndOrWithoutListIsCode20) {
    EXPECT_EXIT(
        {
            program_end_set_hook([] { std::fprintf(stderr, "code %d", last_error_code); });
            current_data_list = nullptr;
            int32_t i;
            data_read_int(i);
        },
        testing::ExitedWithCode(1), "code 20");
    // The marker printed after the third read proves that the program ends on the fourth and not
    // earlier.
    EXPECT_EXIT(
        {
            program_end_set_hook([] { std::fprintf(stderr, "code %d", last_error_code); });
            data_restore(&g_three);
            double d;
            for (int k = 0; k < 3; ++k) data_read_double(d);
            std::fprintf(stderr, "three read;");
            data_read_double(d);
        },
        testing::ExitedWithCode(1), "three read;code 20");
}

// GrowList: growth steps above the minimum, removal, clearing, copying.
#include "core/grow_list.h"

#include <gtest/gtest.h>

#include <string>

TEST(GrowList, GrowthSteps) {
    // The first allocation is the minimum of 8; after that capacity rises to multiples of the step
    // 16. The ninth item gives 16 and the seventeenth 32.
    GrowList<int> a(16, 8);
    int caps[40];
    for (int i = 0; i < 40; ++i) {
        growlist_append(&a, i);
        caps[i] = a.capacity;
    }
    EXPECT_EQ(caps[0], 8);
    EXPECT_EQ(caps[7], 8);
    EXPECT_EQ(caps[8], 16);
    EXPECT_EQ(caps[16], 32);
    EXPECT_EQ(a[39], 39);
    GrowList<int> b(32, 32);
    for (int i = 0; i < 65; ++i) growlist_append(&b, i);
    EXPECT_EQ(b.capacity, 96);
    GrowList<int> d;
    growlist_append(&d, 1);
    EXPECT_EQ(d.capacity, 512);
    // The reserve counts room beyond the items held: 1 + 512 = 513, which rounds up to 640 in
    // steps of 128.
    EXPECT_TRUE(growlist_reserve(&d, 512));
    EXPECT_EQ(d.capacity, 640);
    int* data = d.data;
    // 101 places fit into 640, so the block must not move.
    EXPECT_TRUE(growlist_reserve(&d, 100));
    EXPECT_EQ(d.data, data);
}

TEST(GrowList, RemoveClearAndCopy) {
    GrowList<std::string> l(4, 4);
    for (const char* s : {"a", "b", "c"}) growlist_append(&l, std::string(s));
    // The last item fills the gap, so removal does not keep the order: a, b, c becomes c, b.
    growlist_remove_at(&l, 0);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l[0], "c");
    EXPECT_EQ(l[1], "b");
    growlist_remove_at(&l, 5);  // ignored
    EXPECT_EQ(l.count, 2);
    GrowList<std::string> copy = growlist_copy(&l);
    // The copy takes over the capacity but has the default step of 128, not the 4 of its source.
    EXPECT_EQ(copy.step, 128);
    EXPECT_EQ(copy.capacity, l.capacity);
    EXPECT_EQ(copy[1], "b");
    std::string* data = l.data;
    // False drops the items but keeps the block for reuse; true also releases it.
    growlist_clear(&l, false);
    EXPECT_EQ(l.count, 0);
    growlist_append(&l, std::string("z"));
    EXPECT_EQ(l.data, data);
    growlist_clear(&l, true);
    EXPECT_EQ(l.data, nullptr);
    EXPECT_EQ(l.capacity, 0);
}

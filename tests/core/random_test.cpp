// The ISAAC generator with the runtime's seeding.
#include "core/random.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Random, KnownSequenceAfterSeedZero) {
    random_seed(0);
    // The argument is the highest possible result, so this draws from 0 to 99.
    EXPECT_EQ(random_int(99), 74);
    EXPECT_EQ(random_int(99), 94);
    EXPECT_EQ(random_int(99), 17);
}

TEST(Random, SameSeedSameSequenceAndSmallRangesDrawNothing) {
    random_seed(1234);
    int first[8];
    for (int& v : first) v = random_int(1000000);
    random_seed(1234);
    for (int v : first) {
        // Placed between the draws on purpose: had either call used up a value, the next
        // comparison with v would fail.
        EXPECT_EQ(random_int(0), 0);  // draws nothing
        EXPECT_EQ(random_int(-5), 0);
        EXPECT_EQ(random_int(1000000), v);
    }
}

TEST(Random, RangesAreInclusive) {
    random_seed(7);
    bool seen[2] = {false, false};
    for (int i = 0; i < 200; ++i) {
        int v = random_int(1);
        ASSERT_TRUE(v == 0 || v == 1);
        seen[v] = true;
        // The widest range: INT_MAX + 1 possible results do not fit an int, so an overflow could
        // show as a negative number.
        int big = random_int(INT_MAX);
        ASSERT_GE(big, 0);
    }
    // Both ends must turn up, which proves that the upper bound is included.
    EXPECT_TRUE(seen[0] && seen[1]);
}

// RtArray: dimensioning and capacity rules per kind, the access test and its
// bounds report (death tests: stderr text and exit), keep-resize, copy, value
// lists, pushes onto texts, and records with their own construction.
#include "core/rt_array.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "core/program_end.h"
#include "platform/debugger.h"

namespace {

// The end of a failed access shows the stored code on stderr.
void show_code() { std::fprintf(stderr, "code %d", last_error_code); }

// Has no constructor, so zeroed elements can only come from the array code, which the record test
// checks.
struct Rock {
    double x, y;
    int32_t alive;
};

// A record with a text and an array of integers: its default constructor
// gives it its initial shape.
struct MapLayer {
    RtString name;
    RtArray<int32_t> cells;
    // Starts every layer with one cell, so a test can tell a constructed layer (cells.count 1)
    // from one whose bytes were merely zeroed (count 0).
    MapLayer() { array_dim_int_exact(&cells, 1, 1); }
};

}  // namespace

TEST(RtArray, DimensioningTable) {
    RtArray<int32_t> a;
    array_dim_int(&a, 10);
    EXPECT_EQ(a.count, 10);
    // Integer arrays keep spare room: the capacity is the next multiple of 8 strictly above the
    // count, so 10 gives 16 and 30 gives 32.
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.ndims, 1);
    EXPECT_EQ(a.stride2, 0);
    // Reads through data because indices 10 to 15 lie past the count, where a[i] would end the
    // program. Fresh storage is zero over its whole capacity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.data[i], 0);
    array_dim_int(&a, 10, 3);
    EXPECT_EQ(a.count, 30);
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(a.ndims, 2);
    // The first index runs fastest: stride1 is the first size, 10, and stride2 is 10 * 3. Element
    // (i, j) sits at i + j * 10.
    EXPECT_EQ(a.stride1, 10);
    EXPECT_EQ(a.stride2, 30);
    array_dim_int(&a, 2, 3, 4, 5);
    EXPECT_EQ(a.count, 120);
    EXPECT_EQ(a.ndims, 4);
    // 2 * 3 * 4 = 24 elements lie between neighbours in the fourth dimension.
    EXPECT_EQ(a.stride3, 24);

    RtArray<RtString> s;
    array_dim_string(&s, 10);
    EXPECT_EQ(s.capacity, 64);
    RtArray<RtString> s64;
    // Texts take steps of 64, again strictly above the count, so a count of exactly 64 already
    // needs 128.
    array_dim_string(&s64, 64);
    EXPECT_EQ(s64.capacity, 128);
    RtArray<uint8_t> b;
    array_dim_byte(&b, 1);
    EXPECT_EQ(b.capacity, 64);
    RtArray<double> e;
    // The exact form leaves no spare room: 3 * 3 elements give a capacity of 9.
    array_dim_double_exact(&e, 3, 3);
    EXPECT_EQ(e.capacity, 9);
}

TEST(RtArray, ReusedStorageResetsOnlyTheUsedPart) {
    RtArray<int32_t> a;
    array_dim_int(&a, 10);
    for (int i = 0; i < 10; ++i) a[i] = i + 1;
    int32_t* before = a.data;
    // 8 elements fit the existing capacity of 16, so the block stays and only indices 0 to 7 are
    // cleared.
    array_dim_int(&a, 8);
    EXPECT_EQ(a.data, before);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], 0);
    EXPECT_EQ(a.data[8], 9);  // beyond the count, left as it was

    RtArray<RtString> s;
    array_dim_string(&s, 2);
    s[0] = RtString("a long text that owns a buffer");
    // Remembered to show that resetting a text empties it in place instead of freeing its buffer.
    char* buf = s[0].data;
    array_dim_string(&s, 2);
    EXPECT_EQ(s[0].length, 0u);
    EXPECT_EQ(s[0].data, buf);  // emptied text keeps its buffer
}

TEST(RtArray, DimensionToZeroReplacesStorage) {
    RtArray<int32_t> a;
    array_dim_int(&a, 100);
    // The capacity falls from above 100 to 8, which shows that the old block was really given up;
    // an integer array still ends with a non-null one.
    array_dim_int(&a, 0);
    EXPECT_EQ(a.capacity, 8);
    EXPECT_EQ(a.count, 0);
    EXPECT_NE(a.data, nullptr);
    RtArray<RtString> s;
    array_dim_string(&s, 5);
    // Unlike the integer case above, this text array ends with no block at all: null data and
    // capacity 0.
    array_dim_string(&s, -3);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.capacity, 0);
}

TEST(RtArray, NegativeUpperSizesCountAsZero) {
    RtArray<int32_t> a;
    // The result has the same shape as a plain array_dim_int(&a, 5), down to a stride2 of 0.
    array_dim_int(&a, 5, -2, -1, -7);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.ndims, 1);
    EXPECT_EQ(a.d1, 0);
    EXPECT_EQ(a.stride2, 0);
}

TEST(RtArray, SkippedDimensionDoesNotAliasElements) {
    RtArray<int32_t> a;
    // A skipped size counts as 1 in the product, 2 * 1 * 3 = 6. Were it taken as 0, the stride of
    // the third index would be 0 and every k would reach the same two elements.
    array_dim_int(&a, 2, 0, 3);
    EXPECT_EQ(a.count, 6);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i) a.at(i, 0, k) = 10 * k + i;
    // Checked in a second pass, after all writes, since an aliased element would still read back
    // correctly right after its own write.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i) EXPECT_EQ(a.at(i, 0, k), 10 * k + i);
}

TEST(RtArray, NegativeFirstIndexCountsFromTheEnd) {
    RtArray<int32_t> a;
    const int32_t v[] = {1, 2, 3, 4, 5};
    array_set_list_int(&a, 5, v);
    EXPECT_EQ(a.capacity, 8);
    // A negative first index has the first size added once: -1 becomes 4 and -5 becomes 0.
    EXPECT_EQ(a[-1], 5);
    EXPECT_EQ(a[-5], 1);
    RtArray<int32_t> g;
    array_dim_int(&g, 4, 3);
    // In a grid the first size is added, not the count: -1 becomes 3, so this is (3, 2), at offset
    // 3 + 2 * 4 = 11.
    g.at(-1, 2) = 7;
    EXPECT_EQ(g.at(3, 2), 7);
    EXPECT_EQ(g[3], 0);  // one index reaches (i, 0)
}

TEST(RtArray, KeepResizeKeepsOverlapInEveryDimension) {
    RtArray<int32_t> a;
    array_dim_int(&a, 3, 2);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) a.at(i, j) = 1 + i + 10 * j;
    // Shrinking the first size moves the later columns: (0, 1) goes from offset 3 to offset 2. A
    // flat copy of the block would leave 3 there instead of 11.
    array_resize_keep_int(&a, 2, 4);
    EXPECT_EQ(a.count, 8);
    EXPECT_EQ(a.at(0, 0), 1);
    EXPECT_EQ(a.at(1, 0), 2);
    EXPECT_EQ(a.at(0, 1), 11);
    EXPECT_EQ(a.at(1, 1), 12);
    EXPECT_EQ(a.at(0, 2), 0);
    EXPECT_EQ(a.at(1, 3), 0);

    RtArray<RtString> s;
    array_dim_string(&s, 2, 2, 2, 2);
    // (1, 1, 1, 1) moves from offset 1 + 2 + 4 + 8 = 15 to 1 + 3 + 9 + 27 = 40, so all four
    // strides take part.
    s.at(1, 1, 1, 1) = RtString("deep");
    s.at(0, 1, 1, 0) = RtString("mid");
    array_resize_keep_string(&s, 3, 3, 3, 3);
    EXPECT_STREQ(s.at(1, 1, 1, 1).data, "deep");
    EXPECT_STREQ(s.at(0, 1, 1, 0).data, "mid");
    EXPECT_EQ(s.at(2, 2, 2, 2).length, 0u);

    int32_t* data = a.data;
    int32_t cap = a.capacity;
    // A first size of 0 empties the shape, including the second size of 5, but keeps the block,
    // whereas dimensioning to 0 replaces it.
    array_resize_keep_int(&a, 0, 5);
    EXPECT_EQ(a.data, data);
    EXPECT_EQ(a.capacity, cap);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.d1, 0);
    EXPECT_EQ(a.ndims, 0);
}

TEST(RtArray, CopyAndSelfCopy) {
    RtArray<double> a, b;
    const double v[] = {1.5, 2.5, 3.5};
    array_set_list_double(&a, 3, v);
    array_copy_double(&b, &a);
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(b[2], 3.5);
    // Source and target are the same array here, so the copy must not clear its target before
    // reading.
    array_copy_double(&a, &a);
    EXPECT_EQ(a[0], 1.5);
    RtArray<int32_t> e;
    // With a count of 0 the list may be null.
    array_set_list_int(&e, 0, nullptr);
    EXPECT_EQ(e.count, 0);
}

TEST(RtArray, PushOntoTexts) {
    RtArray<RtString> s;
    RtString v("x");
    array_push_string(&s, &v);
    // Pushing onto an array that was never dimensioned gives it one dimension of size 1.
    EXPECT_EQ(s.d0, 1);
    EXPECT_EQ(s.capacity, 64);
    EXPECT_STREQ(s[0].data, "x");
    for (int i = 1; i < 63; ++i) array_push_string(&s, &v);
    EXPECT_EQ(s.d0, 63);
    EXPECT_EQ(s.capacity, 64);
    RtString last("last");
    // The 64th text would fit a block of 64, but the capacity must stay above the count, so this
    // push doubles it and moves the 63 earlier texts.
    array_push_string(&s, &last);
    EXPECT_EQ(s.d0, 64);
    EXPECT_EQ(s.capacity, 128);
    EXPECT_STREQ(s[63].data, "last");
    EXPECT_STREQ(s[0].data, "x");
}

TEST(RtArray, BoundsQuery) {
    RtArray<int32_t> a;
    array_dim_int(&a, 7);
    EXPECT_EQ(array_bounds(&a, 0), 7);
    EXPECT_EQ(array_bounds(&a, 1), 0);
    // Dimension numbers outside 0 to 3 answer 0, just as an unused dimension does; this query does
    // not end the program.
    EXPECT_EQ(array_bounds(&a, 4), 0);
    EXPECT_EQ(array_bounds(&a, -1), 0);
}

TEST(RtArray, RecordsStartZeroedOrConstructed) {
    RtArray<Rock> rocks;
    array_dim_rec64a(&rocks, 3);
    EXPECT_EQ(rocks.capacity, 64);
    rocks[1].x = 4.0;
    rocks[1].alive = 1;
    // 5 still fits the capacity of 64. Kept elements retain their values and the added ones must
    // read as zero.
    array_resize_keep_rec64a(&rocks, 5);
    EXPECT_EQ(rocks[1].x, 4.0);
    EXPECT_EQ(rocks[4].alive, 0);
    // Dimensioning without keep clears the elements in use, even when the size fits the block.
    array_dim_rec64a(&rocks, 3);
    EXPECT_EQ(rocks[1].alive, 0);

    RtArray<MapLayer> layers;
    array_dim_rec56(&layers, 2);
    EXPECT_EQ(layers[0].cells.count, 1);
    EXPECT_EQ(layers[1].cells.capacity, 1);
    layers[0].name = RtString("ground");
    // Gives the inner array a shape of its own, so the resize below has to carry over a nested
    // block and its strides, not just the text.
    array_dim_int_exact(&layers[0].cells, 4, 2);
    layers[0].cells.at(3, 1) = 9;
    array_resize_keep_rec56(&layers, 3);
    EXPECT_STREQ(layers[0].name.data, "ground");
    EXPECT_EQ(layers[0].cells.at(3, 1), 9);
    EXPECT_EQ(layers[2].cells.count, 1);
    RtArray<MapLayer> copy = layers;  // deep
    copy[0].cells.at(3, 1) = 1;
    EXPECT_EQ(layers[0].cells.at(3, 1), 9);
    // Resetting a record puts it back to its constructed state, so cells has 1 element again, not
    // 0.
    array_dim_rec56(&layers, 3);
    EXPECT_EQ(layers[0].name.length, 0u);
    EXPECT_EQ(layers[0].cells.count, 1);
}

// ---- failures end the program --------------------------------------------------

TEST(RtArrayDeath, OneDimensionReport) {
    RtArray<int32_t> a;
    array_dim_int(&a, 10);
    // The statement runs in a child process, so the hook set inside it does not reach other tests.
    // The pattern also fixes the order: the bounds report comes first, then the hook with the
    // stored code.
    EXPECT_EXIT(
        {
            program_end_set_hook(show_code);
            a[12] = 1;
        },
        testing::ExitedWithCode(1), "^bounds: \\[  10\\]\naccess: \\[  12\\]\ncode 9$");
    // The report shows the index after the first size was added: -11 + 10 = -1.
    EXPECT_EXIT(
        {
            program_end_set_hook(show_code);
            a[-11] = 1;
        },
        testing::ExitedWithCode(1), "^bounds: \\[  10\\]\naccess: \\[  -1\\]\ncode 9$");
}

TEST(RtArrayDeath, EveryFailingIndexIsCaught) {
    RtArray<int32_t> a;
    array_dim_int(&a, 5);
    RtArray<int32_t> g;
    array_dim_int(&g, 4, 3);
    RtArray<int32_t> none;
    EXPECT_EXIT(a[-6], testing::ExitedWithCode(1), "access: \\[  -1\\]");
    EXPECT_EXIT(a[5], testing::ExitedWithCode(1), "access: \\[   5\\]");
    EXPECT_EXIT(g.at(1, 5), testing::ExitedWithCode(1), "^bounds: \\[   4\\]\\[   3\\]\naccess: \\[   1\\]\\[   5\\]\n");
    EXPECT_EXIT(g.at(1, 3), testing::ExitedWithCode(1), "access: \\[   1\\]\\[   3\\]");
    // Only the first index counts from the end; a negative second index fails as it stands.
    EXPECT_EXIT(g.at(1, -1), testing::ExitedWithCode(1), "access: \\[   1\\]\\[  -1\\]");
    // A dimension not in use admits only index 0; the report shows one group.
    EXPECT_EXIT(a.at(1, 1), testing::ExitedWithCode(1), "^bounds: \\[   5\\]\naccess: \\[   1\\]\n");
    EXPECT_EXIT(g.at(0, 0, 1), testing::ExitedWithCode(1), "bounds: \\[   4\\]\\[   3\\]\n");
    EXPECT_EXIT(none[0], testing::ExitedWithCode(1), "bounds: \\[   0\\]");
}

TEST(RtArrayDeath, FourDimensionsShowFourGroupsAndDebuggerFirst) {
    RtArray<double> a;
    array_dim_double(&a, 2, 3, 4, 5);
    EXPECT_EXIT(a.at(0, 0, 0, 5), testing::ExitedWithCode(1),
                "^bounds: \\[   2\\]\\[   3\\]\\[   4\\]\\[   5\\]\naccess: \\[   0\\]\\[   0\\]\\[   0\\]\\[   5\\]\n");
    // The sink gets text and length, hence fwrite. Its lines carry the TX prefix, which shows the
    // order: the report to the debugger, the same report to stderr, then the error line to the
    // debugger. Indices left out are reported as 0.
    EXPECT_EXIT(
        {
            platform_debugger_set_sink([](const char* t, size_t n, void*) { std::fwrite(t, 1, n, stderr); }, nullptr);
            a.at(2, 0);
        },
        testing::ExitedWithCode(1),
        "^TXbounds: \\[   2\\]\\[   3\\]\\[   4\\]\\[   5\\]\nTXaccess: \\[   2\\]\\[   0\\]\\[   0\\]\\[   0\\]\n"
        "bounds: .*\naccess: .*\nTXerror: 9\n$");
}

TEST(RtArrayDeath, PushOntoTwoDimensionsIsCode8) {
    RtArray<RtString> s;
    array_dim_string(&s, 3, 2);
    RtString v("x");
    EXPECT_EXIT(
        {
            program_end_set_hook(show_code);
            array_push_string(&s, &v);
        },
        testing::ExitedWithCode(1), "code 8");
    // A third size with no second one is still more than one dimension.
    RtArray<RtString> deep;
    // The second size is 0 here, so testing that size alone would let the push through.
    array_dim_string(&deep, 3, 0, 2);
    EXPECT_EXIT(
        {
            program_end_set_hook(show_code);
            array_push_string(&deep, &v);
        },
        testing::ExitedWithCode(1), "code 8");
}

TEST(RtArrayDeath, ShapesThatDoNotFitAreOutOfMemory) {
    RtArray<int32_t> a;
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would pass for an empty array.
    EXPECT_EXIT(
        {
            program_end_set_hook(show_code);
            array_dim_int(&a, 65536, 65536);
        },
        testing::ExitedWithCode(1), "code 7");
    // The count itself fits an int32_t, but the next multiple of 8 above it is 2147483648, one
    // past the largest value.
    EXPECT_EXIT(
        {
            program_end_set_hook(show_code);
            array_dim_int(&a, 2147483647);  // the spare step would overflow
        },
        testing::ExitedWithCode(1), "code 7");
}

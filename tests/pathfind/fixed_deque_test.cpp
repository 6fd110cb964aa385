// FixedDeque: random operations against std::deque with the ring at every
// offset, and the edge cases of full, empty, aliased positions and rebuilds.
#include "pathfind/fixed_deque.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>
#include <utility>

namespace {

// The size check comes first and leaves this helper on a mismatch, so the loop never asks for an
// element the deque does not claim to hold.
void expect_same(FixedDeque<int>& d, const std::deque<int>& model) {
    ASSERT_EQ(d.size(), model.size());
    ASSERT_EQ(d.empty() != 0, model.empty());
    for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(*d.at(i), model[i]) << "element " << i;
    // Calling back() on an empty std::deque is undefined, so the ends are compared only when there
    // is an element.
    if (!model.empty()) {
        ASSERT_EQ(*d.back(), model.back());
    }
}

// A deque of capacity 4 filled with 10, 11, ... after `shift` push/pop pairs,
// so its head sits at slot `shift`.
void fill_at_offset(FixedDeque<int>& d, uint32_t shift, int n) {
    d.clear();
    // Each pair leaves the deque empty but moves both ends one slot on. With shift 3 and n 2, the
    // values 10 and 11 land in slots 3 and 0, across the wrap.
    for (uint32_t i = 0; i < shift; ++i) {
        d.push_back(0);
        d.pop_front();
    }
    for (int i = 0; i < n; ++i) d.push_back(10 + i);
}

}  // namespace

// The model decides what each call must return and then makes the same change only if the call was
// to succeed. The fixed seed makes a failing step repeatable.
TEST(FixedDeque, MatchesStdDequeOverRandomOperations) {
    FixedDeque<int> d(4);
    std::deque<int> model;
    std::mt19937 rng(1234);
    std::set<std::pair<uint32_t, uint32_t>> ends_seen;
    int next = 0;
    for (int step = 0; step < 100000; ++step) {
        // Size and fullness are read before the operation, because the expected result depends on
        // the state it starts from.
        uint32_t size = static_cast<uint32_t>(model.size());
        bool full = size == 4;
        int op = static_cast<int>(rng() % 6);
        // Positions run past the end so refusals are exercised as well.
        uint32_t pos = static_cast<uint32_t>(rng() % (size + 6));
        // A fresh value per step keeps all elements distinct, so a misplaced or stale one cannot
        // pass for the right one.
        int v = next++;
        switch (op) {
            case 0:
                ASSERT_EQ(d.push_back(v), full ? 0 : 1);
                if (!full) model.push_back(v);
                break;
            case 1:
                ASSERT_EQ(d.push_front(v), full ? 0 : 1);
                if (!full) model.push_front(v);
                break;
            case 2:
                ASSERT_EQ(d.pop_back(), size ? 1 : 0);
                if (size) model.pop_back();
                break;
            case 3:
                ASSERT_EQ(d.pop_front(), size ? 1 : 0);
                if (size) model.pop_front();
                break;
            case 4: {
                // Insert also accepts the position equal to size, which appends; erase below needs
                // an existing element, so it stops at size - 1.
                bool ok = !full && pos <= size;
                ASSERT_EQ(d.insert(pos, v), ok ? 1 : 0) << "insert at " << pos << " of " << size;
                if (ok) model.insert(model.begin() + pos, v);
                break;
            }
            case 5: {
                bool ok = pos < size;
                ASSERT_EQ(d.erase(pos), ok ? 1 : 0) << "erase at " << pos << " of " << size;
                if (ok) model.erase(model.begin() + pos);
                break;
            }
        }
        expect_same(d, model);
        ends_seen.insert({d.head, d.tail});
    }
    // Four head slots times four tail slots give 16 pairs. Equal ends occur both when empty and
    // when holding four elements.
    EXPECT_EQ(ends_seen.size(), 16u) << "head and tail did not reach every offset";
}

TEST(FixedDeque, FullRefusesEveryPush) {
    for (uint32_t shift = 0; shift < 4; ++shift) {
        FixedDeque<int> d(4);
        fill_at_offset(d, shift, 4);
        EXPECT_EQ(d.size(), 4u);
        EXPECT_EQ(d.push_back(1), 0);
        EXPECT_EQ(d.push_front(1), 0);
        // Position 4 equals the size and would append if there were room, so here only fullness
        // can refuse it.
        for (uint32_t pos = 0; pos <= 4; ++pos) EXPECT_EQ(d.insert(pos, 1), 0) << pos;
        EXPECT_EQ(d.size(), 4u);
        EXPECT_EQ(*d.at(0), 10);
        EXPECT_EQ(*d.at(3), 13);
    }
}

// With no slots the deque is full and empty at once, so pushes and pops are both refused.
TEST(FixedDeque, CapacityZeroIsAlwaysFull) {
    FixedDeque<int> d(0);
    EXPECT_EQ(d.push_back(1), 0);
    EXPECT_EQ(d.push_front(1), 0);
    EXPECT_EQ(d.insert(0, 1), 0);
    EXPECT_EQ(d.pop_back(), 0);
    EXPECT_EQ(d.erase(0), 0);
    EXPECT_EQ(d.size(), 0u);
    // The same object must become usable once it is given a real capacity.
    d.init(2);
    EXPECT_EQ(d.push_back(5), 1);
    EXPECT_EQ(*d.back(), 5);
}

TEST(FixedDeque, InsertAndEraseByPosition) {
    struct Case {
        const char* what;
        uint32_t shift;
        int fill;
        bool insert;
        uint32_t pos;
        uint8_t result;
        std::deque<int> after;
        // Checked only when true; false makes no claim about where the head is.
        bool front_in_slot0;
    };
    const Case cases[] = {
        {"insert at size appends", 3, 2, true, 2, 1, {10, 11, 99}, false},
        {"insert at 0 prepends", 2, 2, true, 0, 1, {99, 10, 11}, false},
        {"insert beyond size", 1, 2, true, 3, 0, {10, 11}, false},
        {"insert into empty at 0", 2, 0, true, 0, 1, {99}, false},
        {"middle insert rebuilds from slot 0", 3, 3, true, 1, 1, {10, 99, 11, 12}, true},
        {"middle erase rebuilds from slot 0", 2, 4, false, 2, 1, {10, 11, 13}, true},
        {"erase the back with tail 0", 1, 3, false, 2, 1, {10, 11}, false},
        {"erase the front", 3, 3, false, 0, 1, {11, 12}, false},
        {"erase at size", 0, 3, false, 3, 0, {10, 11, 12}, false},
        {"erase on empty", 0, 0, false, 0, 0, {}, false},
    };
    for (const Case& c : cases) {
        FixedDeque<int> d(4);
        fill_at_offset(d, c.shift, c.fill);
        // Refused calls go through the same comparison, with `after` holding the untouched
        // contents.
        uint8_t r = c.insert ? d.insert(c.pos, 99) : d.erase(c.pos);
        EXPECT_EQ(r, c.result) << c.what;
        ASSERT_EQ(d.size(), c.after.size()) << c.what;
        for (uint32_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(*d.at(i), c.after[i]) << c.what;
        if (c.front_in_slot0) {
            EXPECT_EQ(d.head, 0u) << c.what;
        }
    }
    // The tail-0 case above really had its tail at slot 0 before the erase.
    FixedDeque<int> d(4);
    // Head 1 plus three elements is 4, which wraps to slot 0, so the back element sits in slot 3.
    fill_at_offset(d, 1, 3);
    EXPECT_EQ(d.tail, 0u);
}

TEST(FixedDeque, PositionPastTheEndIsNeverTakenForAnEnd) {
    // Capacity 8, head 0, size 3: position 10 would land on the back slot
    // (10 - 8 = 2) and position 11 on the tail slot.
    FixedDeque<int> d(8);
    for (int i = 0; i < 3; ++i) d.push_back(10 + i);
    EXPECT_EQ(d.erase(10), 0);
    EXPECT_EQ(d.insert(11, 1), 0);
    // Position 8 would wrap to slot 0, the head, and could pass for a prepend.
    EXPECT_EQ(d.insert(8, 1), 0);
    EXPECT_EQ(d.size(), 3u);
    EXPECT_EQ(*d.back(), 12);
}

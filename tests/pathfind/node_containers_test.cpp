// The closed set's hash table with its iterator, and the node pool.
#include <gtest/gtest.h>

#include <set>

#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"

namespace {

Node cell(int32_t x, int32_t y) {
    Node n{};
    n.x = x;
    n.y = y;
    return n;
}

}  // namespace

TEST(NodeHashTable, ResizeKeepsEvenBitsUpTo24) {
    struct Case { uint32_t ask, kept; } cases[] = {{25, 24}, {7, 6}, {0, 0}, {1, 0}, {8, 8}, {1000, 24}};
    for (auto c : cases) {
        NodeHashTable t;
        EXPECT_EQ(t.resize(c.ask), c.kept) << c.ask;
        EXPECT_EQ(t.bucket_count(), 1u << c.kept);
        EXPECT_EQ(t.count(), 0u);
    }
    NodeHashTable t;
    t.resize(8);
    EXPECT_EQ(t.hash(0x123, 0x456), 0x63u);  // (x & 15) | ((y & 15) << 4)
}

TEST(NodeHashTable, InsertRefusesTheSameNodeButNotTheSameCell) {
    NodeHashTable t;
    t.resize(4);
    Node a = cell(1, 2), b = cell(1, 2), c = cell(5, 6);  // c shares a's bucket
    ASSERT_EQ(t.hash(1, 2), t.hash(5, 6));
    EXPECT_EQ(t.insert(nullptr), 0);
    EXPECT_EQ(t.insert(&a), 1);
    EXPECT_EQ(t.insert(&c), 1);
    EXPECT_EQ(t.insert(&a), 0);
    EXPECT_EQ(t.insert(&b), 1);
    EXPECT_EQ(t.count(), 3u);
    EXPECT_EQ(t.buckets[t.hash(1, 2)], &b) << "newest node heads its chain";
}

TEST(NodeHashTable, FindEraseAndWalk) {
    NodeHashTable t;
    t.resize(2);  // two buckets per axis bit: plenty of sharing
    Node nodes[] = {cell(0, 0), cell(1, 0), cell(2, 0), cell(0, 1), cell(3, 3), cell(2, 2)};
    for (Node& n : nodes) ASSERT_EQ(t.insert(&n), 1);

    NodeHashIterator it(&t);
    EXPECT_EQ(it.find(7, 7), nullptr);
    EXPECT_EQ(it.current, nullptr);
    EXPECT_EQ(it.erase(), nullptr);
    EXPECT_EQ(t.count(), 6u);

    std::set<const Node*> seen;
    for (Node* n = it.first(); n; n = it.next()) seen.insert(n);
    EXPECT_EQ(seen.size(), 6u);

    // Erase a node from the middle of a chain: (0,0) and (2,0) and (2,2) share a bucket.
    ASSERT_EQ(it.find(2, 0), &nodes[2]);
    EXPECT_EQ(it.erase(), &nodes[2]);
    EXPECT_EQ(t.count(), 5u);
    EXPECT_EQ(it.find(2, 0), nullptr);
    EXPECT_EQ(it.find(0, 0), &nodes[0]);
    EXPECT_EQ(it.find(2, 2), &nodes[5]);

    // Constant-time unlinking stays right after an iterator erase: every node
    // still knows the pointer that points at it.
    NodeHashTable::unlink(&nodes[5]);  // the head of the shared chain
    NodeHashTable::unlink(&nodes[0]);  // now its last node
    EXPECT_EQ(t.count(), 3u);
    EXPECT_EQ(t.buckets[t.hash(0, 0)], nullptr);
    ASSERT_EQ(t.insert(&nodes[2]), 1);
    ASSERT_EQ(t.insert(&nodes[0]), 1);
    NodeHashTable::unlink(&nodes[2]);
    EXPECT_EQ(it.find(0, 0), &nodes[0]);
    EXPECT_EQ(t.count(), 4u);

    NodeHashIterator none(nullptr);
    EXPECT_EQ(none.find(0, 0), nullptr);
    EXPECT_EQ(none.first(), nullptr);
}

TEST(NodeHashTable, ReleaseAllGivesBackOneNodePerChainedNode) {
    NodeFactory f;
    ASSERT_EQ(f.allocate(8), 1);
    NodeHashTable t;
    t.resize(2);
    for (int i = 0; i < 5; ++i) {
        Node* n = f.take();
        n->x = i;
        t.insert(n);
    }
    f.take();  // one node outside the table
    EXPECT_EQ(f.in_use, 6u);
    t.release_all(&f);
    EXPECT_EQ(f.in_use, 1u);
    EXPECT_EQ(t.count(), 0u);

    // Never below 0: a table holding more nodes than the factory has out.
    Node extra[3] = {cell(0, 0), cell(1, 0), cell(0, 1)};
    for (Node& n : extra) t.insert(&n);
    t.release_all(&f);
    EXPECT_EQ(f.in_use, 0u);
}

TEST(NodeFactory, HandsOutZeroedNodesInPoolOrder) {
    NodeFactory f;
    EXPECT_EQ(f.take(), nullptr) << "no pool yet";
    EXPECT_EQ(f.allocate(0), 0);
    EXPECT_EQ(f.count, 0u);
    ASSERT_EQ(f.allocate(3), 1);
    Node* a = f.take();
    Node* b = f.take();
    Node* c = f.take();
    EXPECT_EQ(f.take(), nullptr);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    c->x = 9;
    c->g = 5.0f;
    c->parent = a;
    f.give_back();
    Node* again = f.take();
    EXPECT_EQ(again, c);
    EXPECT_EQ(again->x, 0);
    EXPECT_EQ(again->g, 0.0f);
    EXPECT_EQ(again->parent, nullptr);

    Node* pool = f.pool;
    EXPECT_EQ(f.allocate(0), 0);
    EXPECT_EQ(f.pool, pool) << "allocate(0) keeps the pool";
    EXPECT_EQ(f.in_use, 3u);
    for (int i = 0; i < 5; ++i) f.give_back();
    EXPECT_EQ(f.in_use, 0u);
    ASSERT_EQ(f.allocate(2), 1);
    EXPECT_EQ(f.count, 2u);
}

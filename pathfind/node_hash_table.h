// NodeHashTable: the planner's closed set, 2^bits buckets of intrusive chains
// through Node::next, keyed by cell; and NodeHashIterator, which remembers the
// link that points at the node it stands on, so that node can be unlinked in
// constant time after a find.
#pragma once

#include <cstdint>

#include "pathfind/node.h"

class NodeFactory;

inline constexpr uint32_t NODE_HASH_MAX_BITS = 24;

class NodeHashTable {
public:
    Node** buckets = nullptr;
    uint32_t bits = 0;  // even, 0 to 24

    NodeHashTable();
    NodeHashTable(const NodeHashTable&) = delete;
    NodeHashTable& operator=(const NodeHashTable&) = delete;
    virtual ~NodeHashTable();

    // 2^bits empty buckets in place of the old ones; bits above 24 become 24,
    // odd bits are rounded down. Returns the bits kept.
    uint32_t resize(uint32_t new_bits);

    // The low half-bits of x and y side by side.
    uint32_t hash(int32_t x, int32_t y) const {
        uint32_t half = bits / 2;
        uint32_t m = (1u << half) - 1;
        return (static_cast<uint32_t>(x) & m) | ((static_cast<uint32_t>(y) & m) << half);
    }
    uint32_t bucket_count() const { return 1u << bits; }

    // 0 for null or for a node already in its chain (same address); otherwise
    // the node becomes the head of its chain. Two nodes of one cell are allowed.
    uint8_t insert(Node* n);
    // Heads its chain without the duplicate walk, for a caller that knows the
    // node is in no chain (the planner keeps a per-cell record of that).
    void insert_unlisted(Node* n) { link_at_head(&buckets[hash(n->x, n->y)], n); }
    // Takes a node out of its chain in constant time.
    static void unlink(Node* n) {
        *n->link = n->next;
        if (n->next) n->next->link = n->link;
        n->next = nullptr;
    }
    static void link_at_head(Node** head, Node* n) {
        n->next = *head;
        n->link = head;
        if (*head) (*head)->link = &n->next;
        *head = n;
    }
    uint32_t count() const;
    void clear();
    // Gives one node back to the factory for every node in the chains, then
    // empties every chain.
    void release_all(NodeFactory* factory);
};

class NodeHashIterator {
public:
    NodeHashTable* table;
    uint32_t bucket = 0;
    Node* current = nullptr;
    Node** link = nullptr;  // the pointer that points at current

    explicit NodeHashIterator(NodeHashTable* t) : table(t) {}

    // Stands on the node of cell (x, y), or on nothing (null) when there is none.
    Node* find(int32_t x, int32_t y);
    // Unlinks current from its chain and returns it (null when there is none).
    // current and link stay as they were.
    Node* erase();
    Node* first();
    Node* next();
};

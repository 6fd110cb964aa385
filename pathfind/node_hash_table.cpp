// NodeHashTable and NodeHashIterator: chains are singly linked through the
// nodes themselves, so the table owns only its bucket array and a node can
// move between the open list and the closed set without any allocation.
#include "pathfind/node_hash_table.h"

#include <cstring>

#include "core/rt_memory.h"
#include "pathfind/node_factory.h"

// Chains nodes by cell, and finds, removes and walks them. A linked node records the address of
// the pointer that leads to it, so a change in a chain must also update that record in the node
// that follows. The table starts with bits 0, which is one bucket, so it can be used before
// resize. On the iterator, find or first sets the position that erase and next work from.
NodeHashTable::NodeHashTable() { buckets = static_cast<Node**>(rt_alloc_zeroed(sizeof(Node*))); }

NodeHashTable::~NodeHashTable() { rt_free(buckets); }

uint32_t NodeHashTable::resize(uint32_t new_bits) {
    if (new_bits > NODE_HASH_MAX_BITS) new_bits = NODE_HASH_MAX_BITS;
    // An even count gives x and y equally many bits: 7 becomes 6, three bits each and 64 buckets.
    new_bits &= ~1u;
    // Chained nodes are not carried over, and their link fields may point into the freed array.
    rt_free(buckets);
    buckets = nullptr;
    bits = new_bits;
    buckets = static_cast<Node**>(rt_alloc_zeroed(sizeof(Node*) * size_t{bucket_count()}));
    return bits;
}

uint8_t NodeHashTable::insert(Node* n) {
    if (!n) return 0;
    Node** head = &buckets[hash(n->x, n->y)];
    for (Node* m = *head; m; m = m->next)
        if (m == n) return 0;
    link_at_head(head, n);
    return 1;
}

uint32_t NodeHashTable::count() const {
    uint32_t total = 0;
    for (uint32_t b = 0, nb = bucket_count(); b < nb; ++b)
        for (const Node* m = buckets[b]; m; m = m->next) ++total;
    return total;
}

// Only the bucket heads are wiped; the nodes keep stale next and link values and must not be
// unlinked afterwards.
void NodeHashTable::clear() { std::memset(buckets, 0, sizeof(Node*) * size_t{bucket_count()}); }

void NodeHashTable::release_all(NodeFactory* factory) {
    for (uint32_t b = bucket_count(); b-- > 0;)
        for (Node* m = buckets[b]; m; m = m->next) factory->give_back();
    clear();
}

Node* NodeHashIterator::find(int32_t x, int32_t y) {
    current = nullptr;
    link = nullptr;
    if (!table) return nullptr;
    // Different cells can share a bucket, hence the test of both coordinates below: with bits 8,
    // (18, 3) and (2, 3) both give 2 + 48 = 50.
    bucket = table->hash(x, y);
    link = &table->buckets[bucket];
    while (*link && !((*link)->x == x && (*link)->y == y)) link = &(*link)->next;
    current = *link;
    return current;
}

Node* NodeHashIterator::erase() {
    if (!current) return nullptr;
    *link = current->next;
    // Without this the follower would still point back into the removed node.
    if (current->next) current->next->link = link;
    return current;
}

Node* NodeHashIterator::first() {
    current = nullptr;
    link = nullptr;
    if (!table) return nullptr;
    for (bucket = 0; bucket < table->bucket_count(); ++bucket) {
        if (table->buckets[bucket]) {
            link = &table->buckets[bucket];
            current = *link;
            return current;
        }
    }
    return nullptr;
}

Node* NodeHashIterator::next() {
    if (!table || !current) return nullptr;
    if (current->next) {
        link = &current->next;
        current = current->next;
        return current;
    }
    for (++bucket; bucket < table->bucket_count(); ++bucket) {
        if (table->buckets[bucket]) {
            link = &table->buckets[bucket];
            current = *link;
            return current;
        }
    }
    current = nullptr;
    return nullptr;
}

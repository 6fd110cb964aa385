// NodeFactory: the planner's pool of nodes, sized once per query and handed
// out in pool order. Nodes come back only as a count (the planner returns all
// of a search's nodes together), so there is no free list to keep.
#pragma once

#include <cstdint>

#include "pathfind/node.h"

class NodeFactory {
public:
    uint32_t count = 0;     // nodes in the pool
    Node* pool = nullptr;   // one block of `count` nodes
    uint32_t in_use = 0;    // nodes handed out; the next one is pool[in_use]

    NodeFactory() = default;
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;
    virtual ~NodeFactory();

    // A pool of n nodes in place of the old one; n = 0 changes nothing and
    // gives 0. A block that cannot be had ends the program with error 7.
    uint8_t allocate(uint32_t n);

    // The next node, zeroed; null when the pool is used up (or was never made).
    Node* take() {
        if (in_use >= count) return nullptr;
        Node* n = &pool[in_use++];
        *n = Node{};
        return n;
    }
    void give_back() {
        if (in_use > 0) --in_use;
    }
    // Position of a node of this pool, for tables indexed by node.
    uint32_t index_of(const Node* n) const { return static_cast<uint32_t>(n - pool); }
};

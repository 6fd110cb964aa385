// Node: one grid cell reached by a path search, with the link that chains it
// into the closed set and the bookkeeping that lets the planner find, order
// and move it in constant or logarithmic time.
#pragma once

#include <cstdint>

struct Node {
    Node* parent;  // the node this cell was reached from; null for the start
    int32_t x;
    int32_t y;
    float f;       // sort key of the open list
    float g;       // cost of the best known path from the start
    Node* next;    // bucket chain of the closed set
    // The pointer that points at this node in its chain (a bucket head or the
    // `next` of the node before it), so a reopened node leaves the closed set
    // in constant time however long its chain is.
    Node** link;
    // Position in the open list while the node is open, NODE_NOT_OPEN while it
    // is closed or being expanded.
    uint32_t open_slot;
    // 1 while the node's open entry is in the planner's ascending run rather
    // than its heap.
    uint8_t in_run;
};

inline constexpr uint32_t NODE_NOT_OPEN = UINT32_MAX;

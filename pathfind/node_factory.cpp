// NodeFactory: one block for the whole pool. The block is left uninitialised,
// since every node is zeroed as it is taken; the pages of nodes a search never
// reaches are then never touched.
#include "pathfind/node_factory.h"

#include "core/rt_memory.h"

NodeFactory::~NodeFactory() { rt_free(pool); }

uint8_t NodeFactory::allocate(uint32_t n) {
    if (n == 0) return 0;
    rt_free(pool);
    pool = nullptr;
    count = 0;
    in_use = 0;
    pool = static_cast<Node*>(rt_alloc(sizeof(Node) * size_t{n}));
    count = n;
    return 1;
}

// The registry of live memory blocks. Few blocks live at once (one per
// archive record plus those still open in streams), so a small vector is the
// whole index.
#include "files/memory_block.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

struct MemoryBlock {
    uint8_t* data;
    uint64_t size;
    uint32_t refs;
    uint8_t empty_byte;  // gives a zero-length block an address of its own
};

namespace {

std::vector<MemoryBlock*>& live_blocks() {
    static std::vector<MemoryBlock*>* blocks = new std::vector<MemoryBlock*>();  // outlives exit handlers
    return *blocks;
}

}  // namespace

MemoryBlock* memory_block_adopt(uint8_t* data, uint64_t size) {
    if (size >= MEMORY_BLOCK_LIMIT) {
        delete[] data;
        return nullptr;
    }
    auto* block = new (std::nothrow) MemoryBlock{data, size, 1, 0};
    if (!block) {
        delete[] data;
        return nullptr;
    }
    if (!block->data) block->size = 0;
    try {
        live_blocks().push_back(block);
    } catch (...) {
        delete[] data;
        delete block;
        return nullptr;
    }
    return block;
}

void memory_block_retain(MemoryBlock* block) {
    if (block) ++block->refs;
}

void memory_block_release(MemoryBlock* block) {
    if (!block || --block->refs > 0) return;
    auto& blocks = live_blocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i] == block) {
            blocks[i] = blocks.back();
            blocks.pop_back();
            break;
        }
    }
    delete[] block->data;
    delete block;
}

const uint8_t* memory_block_data(const MemoryBlock* block) {
    return block->data ? block->data : &block->empty_byte;
}

uint64_t memory_block_size(const MemoryBlock* block) { return block->size; }

void memory_block_name(const MemoryBlock* block, char* out) {
    snprintf(out, MEMORY_NAME_MAX, "mem://%8" PRIx64 ".%8" PRIxPTR, block->size,
             reinterpret_cast<uintptr_t>(memory_block_data(block)));
}

bool is_memory_name(const char* name) { return name && strncmp(name, "mem://", 6) == 0; }

MemoryBlock* memory_block_acquire_by_name(const char* name) {
    if (!is_memory_name(name) || strnlen(name, 16) < 16) return nullptr;
    // Both fields are hex, as memory_block_name prints them; the address
    // field may be wider than 8 digits.
    char* end = nullptr;
    long long size = strtoll(name + 6, &end, 16);
    if (end == name + 6) return nullptr;
    unsigned long long address = strtoull(name + 15, &end, 16);
    if (end == name + 15) return nullptr;
    for (MemoryBlock* block : live_blocks()) {
        if (reinterpret_cast<uintptr_t>(memory_block_data(block)) == address &&
            static_cast<long long>(block->size) == size) {
            ++block->refs;
            return block;
        }
    }
    return nullptr;
}

size_t memory_block_live_count() { return live_blocks().size(); }

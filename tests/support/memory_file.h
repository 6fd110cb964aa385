// Registered memory blocks made from bytes, for tests that open "mem://" names as
// files: a bare block the caller releases, its name, and an object that releases
// its block when it goes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_block.h"

// A registered block holding a copy of bytes; the caller releases it.
inline MemoryBlock* block_of(std::string_view bytes) {
    auto* data = new uint8_t[bytes.size() ? bytes.size() : 1];
    std::copy(bytes.begin(), bytes.end(), data);
    return memory_block_adopt(data, bytes.size());
}

inline MemoryBlock* block_of(const std::vector<uint8_t>& bytes) {
    return block_of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string name_of(const MemoryBlock* block) {
    char name[MEMORY_NAME_MAX];
    memory_block_name(block, name);
    return name;
}

// A registered block holding the bytes; released with the object.
struct MemoryFile {
    MemoryBlock* block = nullptr;
    char name[MEMORY_NAME_MAX + 1] = {};
    explicit MemoryFile(const std::vector<uint8_t>& bytes) : block(block_of(bytes)) { memory_block_name(block, name); }
    ~MemoryFile() { memory_block_release(block); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
};

// Memory blocks that "mem://" names refer to. Only blocks the runtime made
// and still holds can be named: a registry maps each live block to its size,
// and every holder (the archive record, each open stream) keeps a reference,
// so no text can name an arbitrary address and no block is freed while read.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryBlock;

// Blocks stay below 2 GiB: their names carry the size as a signed 32-bit
// number.
constexpr uint64_t MEMORY_BLOCK_LIMIT = 0x80000000u;

// Takes over data (allocated with new[], may be null when size is 0) and
// registers it with one reference. Null when the registry cannot grow.
MemoryBlock* memory_block_adopt(uint8_t* data, uint64_t size);
void memory_block_retain(MemoryBlock* block);
// Drops one reference; the last one frees the bytes and unregisters them.
void memory_block_release(MemoryBlock* block);

const uint8_t* memory_block_data(const MemoryBlock* block);
uint64_t memory_block_size(const MemoryBlock* block);

// Length of a memory name without its terminator: "mem://", the size and
// the address, each as "%8x", separated by "."; the address field starts at
// character 15 and widens past 8 digits for high addresses.
constexpr size_t MEMORY_NAME_MAX = 40;
// Writes the block's name into out (MEMORY_NAME_MAX bytes or more).
void memory_block_name(const MemoryBlock* block, char* out);

// Whether a name is a memory name (by its first six characters alone).
bool is_memory_name(const char* name);

// The live block a memory name refers to, with one reference taken for the
// caller; null when the name's address and size match no live block.
MemoryBlock* memory_block_acquire_by_name(const char* name);

// Number of live blocks (for tests of who frees what).
size_t memory_block_live_count();

// Packer: the codec of media-archive entries. The packed form is a u32
// little-endian unpacked size followed by an LZO1X-1 stream. The packer owns
// the output of its last operation until a caller takes it over.
#pragma once

#include <cstdint>

struct Packer {
    uint8_t* out;     // owned, new[]; null when none
    int32_t out_len;  // valid bytes in out

    // Frees the output.
    void reset();
    // Unpacks; the unpacked length, 0 on failure (also for empty data).
    int32_t unpack(const uint8_t* in, int32_t in_len);
    // As unpack, telling a failure apart from an empty entry. A stream that
    // is damaged, ends early or does not fill its promised size fails; so
    // does a size the packed bytes could never unpack to.
    bool unpack_checked(const uint8_t* in, int32_t in_len);
    // Packs; the packed length (0 only when memory ran out).
    int32_t pack(const uint8_t* in, int32_t in_len);
    // Gives up the output to the caller (to free with delete[]).
    uint8_t* take_output();
};

// Unpacked entries stay below 2 GiB (they become memory blocks).
constexpr uint64_t MEMORY_UNPACKED_LIMIT = 0x80000000u;

// The largest size a packed entry of in_len bytes may claim: LZO1X cannot
// expand data by more than about 255 times per byte of stream.
uint64_t packer_unpacked_size_limit(uint64_t packed_len);
// Bytes the packed form of in_len bytes may take at most.
uint64_t packer_packed_size_bound(uint64_t in_len);

// Packer over liblzo2: lzo1x_1_compress to pack, lzo1x_decompress_safe to
// unpack. The unpacked size in the header is bounded before it is allocated,
// so a hostile header cannot ask for gigabytes.
#include "files/packer.h"

#include <cstring>
#include <new>

#include <lzo/lzo1x.h>

#include "core/byte_order.h"

namespace {

bool lzo_ready() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

}  // namespace

uint64_t packer_unpacked_size_limit(uint64_t packed_len) { return packed_len * 256 + 1024; }

uint64_t packer_packed_size_bound(uint64_t in_len) { return 4 + in_len + in_len / 16 + 64 + 3; }

void Packer::reset() {
    delete[] out;
    out = nullptr;
    out_len = 0;
}

uint8_t* Packer::take_output() {
    uint8_t* p = out;
    out = nullptr;
    out_len = 0;
    return p;
}

bool Packer::unpack_checked(const uint8_t* in, int32_t in_len) {
    reset();
    if (!in || in_len < 4 || !lzo_ready()) return false;
    uint32_t size = load_le32(in);
    if (size >= 0x80000000u || size > packer_unpacked_size_limit(static_cast<uint64_t>(in_len))) return false;
    out = new (std::nothrow) uint8_t[size ? size : 1];
    if (!out) return false;
    lzo_uint got = size;
    int r = lzo1x_decompress_safe(in + 4, static_cast<lzo_uint>(in_len - 4), out, &got, nullptr);
    if (r != LZO_E_OK || got != size) return false;  // out stays until the next reset
    out_len = static_cast<int32_t>(got);
    return true;
}

int32_t Packer::unpack(const uint8_t* in, int32_t in_len) { return unpack_checked(in, in_len) ? out_len : 0; }

int32_t Packer::pack(const uint8_t* in, int32_t in_len) {
    reset();
    if (in_len < 0 || !lzo_ready()) return 0;
    static uint8_t work[LZO1X_1_MEM_COMPRESS];  // packing is not re-entrant
    uint64_t bound = packer_packed_size_bound(static_cast<uint64_t>(in_len));
    out = new (std::nothrow) uint8_t[bound];
    if (!out) return 0;
    uint32_t n = static_cast<uint32_t>(in_len);
    store_le32(out, n);
    static const uint8_t empty = 0;
    lzo_uint packed = 0;
    if (lzo1x_1_compress(in ? in : &empty, n, out + 4, &packed, work) != LZO_E_OK) {
        reset();
        return 0;
    }
    out_len = static_cast<int32_t>(4 + packed);
    return out_len;
}

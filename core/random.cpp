// ISAAC (256 words) with the runtime's seeding: the seed is folded into the
// mixing words 32 times before the published initialisation runs.
#include "core/random.h"

#include <initializer_list>

// Each draw runs a whole cycle over this one shared state and hands out only the first result
// word. Seeding wipes the state first, so equal seeds replay equal sequences, and it uses up one
// cycle before the first draw.
IsaacState isaac_state{};

namespace {

inline void mix(uint32_t (&m)[8]) {
    uint32_t& a = m[0]; uint32_t& b = m[1]; uint32_t& c = m[2]; uint32_t& d = m[3];
    uint32_t& e = m[4]; uint32_t& f = m[5]; uint32_t& g = m[6]; uint32_t& h = m[7];
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
}

}  // namespace

uint32_t isaac_generate() {
    IsaacState& s = isaac_state;
    uint32_t* mm = s.memory;
    uint32_t a = s.a;
    uint32_t b = s.b + (++s.c);
    for (int i = 0; i < 256; ++i) {
        uint32_t x = mm[i];
        switch (i & 3) {
            case 0: a ^= a << 13; break;
            case 1: a ^= a >> 6; break;
            case 2: a ^= a << 2; break;
            default: a ^= a >> 16; break;
        }
        // The index wraps: step 200 reads word 72, which this cycle has already replaced.
        a += mm[(i + 128) & 255];
        uint32_t y = mm[(x >> 2) & 255] + a + b;
        mm[i] = y;
        // x is the word as it was before y overwrote it.
        b = mm[(y >> 10) & 255] + x;
        s.results[i] = b;
    }
    s.a = a;
    s.b = b;
    return s.results[0];
}

void isaac_seed(uint32_t seed) {
    IsaacState& s = isaac_state;
    s = IsaacState{};
    uint32_t m[8];
    for (uint32_t& w : m) w = 0x9E3779B9u;
    for (int i = 0; i < 32; ++i) {
        m[0] += seed;
        mix(m);
    }
    for (int i = 0; i < 4; ++i) mix(m);
    // Order matters: the first pass reads the results, still zero after the reset, and fills
    // memory; the second folds memory back in, so late words also affect early ones.
    for (const uint32_t* material : {s.results, s.memory}) {
        for (int i = 0; i < 256; i += 8) {
            for (int k = 0; k < 8; ++k) m[k] += material[i + k];
            mix(m);
            for (int k = 0; k < 8; ++k) s.memory[i + k] = m[k];
        }
    }
    isaac_generate();
}

void random_seed(uint32_t seed) { isaac_seed(seed); }

int32_t random_int(int32_t n) {
    if (n <= 0) return 0;
    // Unsigned, so n = INT32_MAX gives 2^31 without overflow; n = 5 gives 6, hence remainders 0 to
    // 5.
    uint32_t range = static_cast<uint32_t>(n) + 1u;
    return static_cast<int32_t>(isaac_generate() % range);
}

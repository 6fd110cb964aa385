// The runtime's one random generator: ISAAC with a 256-word state, seeded by
// the runtime's own procedure; every number costs one full cycle.
#pragma once

#include <cstdint>

struct IsaacState {
    uint32_t memory[256];
    uint32_t results[256];
    uint32_t a, b, c;
};

// The process-wide state (all zero until seeded; it works unseeded too).
extern IsaacState isaac_state;

void isaac_seed(uint32_t seed);
// One cycle; returns result word 0.
uint32_t isaac_generate();

void random_seed(uint32_t seed);
// One of the n + 1 values 0..n; n <= 0 gives 0 and draws nothing.
int32_t random_int(int32_t n);

// The standard initial subkeys and S-boxes of the Blowfish cipher.
#pragma once

#include <cstdint>

extern const uint32_t BLOWFISH_INIT_P[18];
extern const uint32_t BLOWFISH_INIT_S[1024];

// The runtime's text type and std::string both ways for tests, byte for byte: a
// NUL inside the text is kept, so a test sees exactly the bytes the runtime holds.
#pragma once

#include <cstdint>
#include <string>

#include "core/rt_string.h"

inline RtString text(const std::string& s) { return RtString(s.data(), static_cast<uint32_t>(s.size())); }

inline std::string str(const RtString& s) { return std::string(s.data, s.length); }

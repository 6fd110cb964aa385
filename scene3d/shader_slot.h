// One of the scene's 255 shader slots: the GL program linked from a vertex
// and a fragment shader, each handle 0 when there is none, and the callback
// that receives compile, link and uniform messages as separate texts.
#pragma once

#include <cstdint>

struct ShaderSlot {
    std::uint32_t program = 0;
    std::uint32_t vertex_shader = 0;
    std::uint32_t fragment_shader = 0;
};

// Receives one NUL-terminated message per call; null reports nothing.
using ShaderPrint = void (*)(const char* text);

// The longest shader file name taken; longer names are refused like a
// missing file, since no path of the platform's limit can be that long and
// still name what the program meant.
inline constexpr int SHADER_NAME_MAX = 1023;

// Makes the next load without shader support report it again (tests; the
// message goes out once per run otherwise).
void shader_support_message_rearm();

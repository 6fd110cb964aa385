// The cel-shading ramp: the scene-wide list of light levels, the per-mesh
// ramp texture built from it (one row per colour of the mesh, one column per
// level), and the rule turning the program's numbers into levels. The texel
// rules are plain functions so they can be checked without GL.
#pragma once

#include <cstdint>

#include "core/grow_list.h"
#include "core/rt_array.h"

// The scene-wide ramp; empty until a ramp texture is first built or the
// program sets one.
extern GrowList<std::uint8_t> cel_ramp;
inline constexpr std::int32_t DEFAULT_CEL_RAMP_LEVELS = 16;
extern const std::uint8_t DEFAULT_CEL_RAMP[DEFAULT_CEL_RAMP_LEVELS];

// Rows stop at 256: a vertex names its row with an 8-bit colour index.
inline constexpr std::int32_t RAMP_MAX_ROWS = 256;

struct RampLayout {
    std::int32_t width = 64;   // texels per row
    std::int32_t rows = 1;     // a power of two, 1..256
    float row_height = 1.0f;   // 1 / rows, the v step from one colour to the next
};

// The texture size for a mesh of colour_count colours and a ramp of levels.
RampLayout ramp_layout(std::int32_t colour_count, std::int32_t level_count);

// Fills layout.width x layout.rows RGBA texels: row r shows colours[r]
// (rows past the list colour 0; an empty list white), column x the level
// levels[x * level_count / width] as colour x level / 255; command values
// give grey.
void ramp_texels(const std::uint32_t* colours, std::int32_t colour_count, const std::uint8_t* levels,
                 std::int32_t level_count, const RampLayout& layout, std::uint8_t* rgba);

// One number of the program as a level: value x 255 truncated to a 16-bit
// integer (anything beyond it, and NaN, reads as -32768), its low byte.
std::uint8_t cel_level_from_number(double value);

// The program's command: one level per element. An empty array fails the
// array bounds test like any access to its first element.
void scene3d_set_cel_ramp(const RtArray<double>* values);

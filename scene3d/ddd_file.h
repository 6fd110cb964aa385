// The binary .ddd model file: a 24-byte header, the colour table, one uv
// table shared by all frames, then per frame its source vertices with
// quantised normals (indices into DDD_NORMALS). MeshObject::load_ddd and
// MeshObject::save_ddd read and write it; other files go to the DDDA reader.
#pragma once

#include <cstdint>

inline constexpr uint32_t DDD_MAGIC = 0x00C6B317u;
inline constexpr double DDD_VERSION_WRITTEN = 2.0;
inline constexpr double DDD_VERSION_OLDEST = 1.02;
inline constexpr uint32_t DDD_HEADER_BYTES = 24;
inline constexpr uint32_t DDD_VERTEX_BYTES = 14;      // version 2.0
inline constexpr uint32_t DDD_OLD_VERTEX_BYTES = 5;   // before 2.0
inline constexpr uint32_t DDD_OLD_FRAME_HEAD_BYTES = 28;
// A vertex stores its colour as a one-byte index into the table.
inline constexpr int32_t DDD_COLOURS_MAX = 256;
// Longest file name the writer takes (its buffer holds this and a NUL).
inline constexpr int32_t DDD_NAME_MAX = 1023;

// The table entry nearest to a normal (normalised first when long enough);
// an exact match stops the search, ties go to the later entry.
uint8_t ddd_normal_index(float nx, float ny, float nz);

// "%.2f" with a "." whatever the locale, for the version log line.
void ddd_format_2f(double value, char* out, int size);

// DDD_NORMALS: the fixed table of unit normals that .ddd files index with one
// byte per vertex; the reader looks entries up, the writer finds the nearest.
#pragma once

inline constexpr int DDD_NORMAL_COUNT = 162;
extern const float DDD_NORMALS[DDD_NORMAL_COUNT][3];

// Three doubles and the vector arithmetic the scene tests' double-precision
// references are written in: float results are read into them exactly and
// checked against what the same geometry gives without float rounding.
#pragma once

#include <array>
#include <cmath>

using D3 = std::array<double, 3>;

inline D3 d3(const float* p) { return {p[0], p[1], p[2]}; }
inline D3 sub(D3 a, D3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline D3 add(D3 a, D3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline D3 times(D3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(D3 a, D3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline D3 cross(D3 a, D3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(D3 a) { return std::sqrt(dot(a, a)); }
// a made unit; a zero vector gives NaN, which a reference never asks for.
inline D3 unit(D3 a) { return times(a, 1.0 / norm(a)); }

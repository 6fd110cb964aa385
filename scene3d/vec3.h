// The scene's one 3D vector: a plain record of three floats with the few
// operations the scene's math uses, and forms over float[3] for the many
// records (vertices, planes, lights) that store vectors as arrays.
#pragma once

#include <cfloat>
#include <cmath>

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 vec3_load(const float* p) { return {p[0], p[1], p[2]}; }
inline void vec3_store(Vec3 v, float* p) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float dot(const float a[3], const float b[3]) { return dot(vec3_load(a), vec3_load(b)); }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The same in double, for the few tests whose verdict rests on a small
// difference of large float terms: the differences of float inputs are exact
// in double, and products of them lose far less.
struct Vec3d {
    double x = 0, y = 0, z = 0;
};

inline Vec3d vec3d_load(const float* p) { return {p[0], p[1], p[2]}; }
inline Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3d cross(Vec3d a, Vec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A difference of nearby points whose squared length is at most this has no
// usable direction: dividing by its length would magnify rounding noise into
// a unit vector. Vectors that keep an exact direction however short (normals,
// rays, axes) take vec3_normalised_any_length instead.
inline constexpr float VEC3_SHORTEST_SQUARED = 1e-7f;

// The length, or 0 for a vector too short to have a direction.
inline float vec3_length_or_zero(Vec3 v) {
    const float l2 = dot(v, v);
    return l2 > VEC3_SHORTEST_SQUARED ? std::sqrt(l2) : 0.0f;
}

// v scaled to length 1; a vector too short to have a direction is returned
// as it is rather than blown up.
inline Vec3 vec3_normalised(Vec3 v) {
    const float l = vec3_length_or_zero(v);
    return l != 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// The same in place on a float[3].
inline void vec3_normalise_if_long(float v[3]) { vec3_store(vec3_normalised(vec3_load(v)), v); }

// v scaled to length 1 whenever it has any length, however short or long: for
// vectors whose direction is exact even when they are tiny (a camera axis, a
// normal summed from the faces of a small model, a ray's direction, a cone's
// axis, the way to a light).
// Float arithmetic as elsewhere, except where the squared length leaves the
// normal float range (lengths below about 1e-19 or above 1e19) and would lose
// its digits or overflow: that length is taken in double. A zero or
// non-finite vector is returned as it is.
inline Vec3 vec3_normalised_any_length(Vec3 v) {
    const float l2 = dot(v, v);
    if (l2 >= FLT_MIN && l2 <= FLT_MAX) {
        const float l = std::sqrt(l2);
        return {v.x / l, v.y / l, v.z / l};
    }
    const double d2 = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    if (!(d2 > 0.0) || !std::isfinite(d2)) return v;
    const double l = std::sqrt(d2);
    return {float(v.x / l), float(v.y / l), float(v.z / l)};
}

// The same in place on a float[3].
inline void vec3_normalise_any_length(float v[3]) { vec3_store(vec3_normalised_any_length(vec3_load(v)), v); }

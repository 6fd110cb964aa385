// Sphere, box, cone and ray questions asked of models from 1e-5 to 1e5 in
// size, at the origin and up to 1e5 from it, with degenerate, nearly
// degenerate, sliver, needle and NaN-cornered faces, against double-precision
// references written here from the geometry itself (the closest point of a
// triangle, separating axes, the smallest angle a triangle makes with an
// axis, the ray's crossing), over a seeded generator of models that are one
// configuration scaled and moved alike; narrow cones (0.05 to 1 degree)
// judged in long double, and a cone's bare axis through slivers seen at a
// grazing angle; spheres and boxes a float spacing or so from touching a
// face kilometres from the origin; the size rules of the sphere test at the
// edge of their thresholds; thin faces at named places; and a model loaded
// with a NaN vertex, which loses only the faces that use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "scene3d/collision_tests.h"
#include "scene3d/geometry_primitives.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/ray_picking.h"
#include "scene3d/vec3.h"
#include "tests/support/double_vec3.h"
#include "tests/support/file_bytes.h"
#include "tests/support/model_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

using Face = std::array<D3, 3>;  // the float corners, read exactly

double longest_edge(const Face& f) {
    return std::max({norm(sub(f[1], f[0])), norm(sub(f[2], f[1])), norm(sub(f[0], f[2]))});
}

// The distance from p to the triangle: the plane's foot when inside, else
// the nearest point of an edge.
double distance_to_face(D3 p, const Face& f) {
    const D3 n = cross(sub(f[1], f[0]), sub(f[2], f[0]));
    if (dot(n, n) > 0) {
        const D3 u = unit(n);
        const double h = dot(u, sub(p, f[0]));
        const D3 q = sub(p, times(u, h));
        bool inside = true;
        for (int i = 0; i < 3; ++i)
            inside = inside && dot(cross(sub(f[(i + 1) % 3], f[i]), sub(q, f[i])), n) >= 0;
        if (inside) return std::fabs(h);
    }
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
        const D3 a = f[i], e = sub(f[(i + 1) % 3], a);
        const double ee = dot(e, e);
        const double t = ee > 0 ? std::clamp(dot(e, sub(p, a)) / ee, 0.0, 1.0) : 0.0;
        best = std::min(best, norm(sub(p, add(a, times(e, t)))));
    }
    return best;
}

// A face whose normal is more rounding than direction, by the sphere test's
// measure: one angle under about 3e-4 rad.
bool is_flat(const Face& f) {
    const double size2 = std::pow(longest_edge(f), 2);
    const D3 n = cross(sub(f[1], f[0]), sub(f[2], f[0]));
    return dot(n, n) <= 1e-7 * size2 * size2;
}

// How far outside the face the foot of p on its plane lies (0 inside), and
// how far p is from the plane: a foot at most 1 % of the face's size
// outside sees the edges under 0.99 of a full turn and more, which the
// inside test counts as inside, judging p by the plane.
struct Foot {
    double outside = std::numeric_limits<double>::infinity(), height = 0;
};
Foot foot_of(D3 p, const Face& f) {
    const D3 n = cross(sub(f[1], f[0]), sub(f[2], f[0]));
    if (!(dot(n, n) > 0)) return {};
    const D3 u = unit(n);
    const double h = dot(u, sub(p, f[0]));
    const D3 q = sub(p, times(u, h));
    bool inside = true;
    for (int i = 0; i < 3; ++i) inside = inside && dot(cross(sub(f[(i + 1) % 3], f[i]), sub(q, f[i])), n) >= 0;
    return {inside ? 0.0 : distance_to_face(q, f), std::fabs(h)};
}

// How far the box (centre m, half axes a, b, c, square to each other) must
// grow along every half axis (as a factor) before the triangle meets it:
// below 1 they overlap. Separating axes in double; the factor is the
// largest over the axes of the triangle's gap over the box's reach.
double box_growth_to_touch(D3 m, const D3 h[3], const Face& f) {
    const D3 e[3] = {sub(f[1], f[0]), sub(f[2], f[1]), sub(f[0], f[2])};
    std::vector<D3> axes = {h[0], h[1], h[2], cross(e[0], e[1])};
    for (int i = 0; i < 3; ++i)
        for (const D3& ed : e) axes.push_back(cross(h[i], ed));
    double need = 0;
    for (const D3& l : axes) {
        const double reach = std::fabs(dot(h[0], l)) + std::fabs(dot(h[1], l)) + std::fabs(dot(h[2], l));
        if (!(reach > 1e-300)) continue;
        const double k = dot(m, l), d0 = dot(f[0], l), d1 = dot(f[1], l), d2 = dot(f[2], l);
        const double gap = std::max(std::min({d0, d1, d2}) - k, k - std::max({d0, d1, d2}));
        need = std::max(need, gap / reach);
    }
    return need;
}

// The smallest angle between the axis d (unit) and the way from the apex to
// a point of the triangle: 0 when the axis pierces it, else the least over
// its edges, found by golden-section search (the angle to the points of a
// line has a single valley).
double smallest_angle(D3 apex, D3 d, const Face& f) {
    auto angle = [&](D3 q) {
        const D3 r = sub(q, apex);
        const double l = norm(r);
        return l > 0 ? std::acos(std::clamp(dot(d, r) / l, -1.0, 1.0)) : 0.0;
    };
    const D3 n = cross(sub(f[1], f[0]), sub(f[2], f[0]));
    const double along = dot(n, d);
    if (along != 0) {
        const double t = dot(n, sub(f[0], apex)) / along;
        const D3 q = add(apex, times(d, t));
        bool inside = t >= 0;
        for (int i = 0; i < 3 && inside; ++i) inside = dot(cross(sub(f[(i + 1) % 3], f[i]), sub(q, f[i])), n) >= 0;
        if (inside) return 0;
    }
    double best = 10;
    for (int i = 0; i < 3; ++i) {
        const D3 a = f[i], e = sub(f[(i + 1) % 3], a);
        double lo = 0, hi = 1;
        const double g = (std::sqrt(5.0) - 1) / 2;
        for (int k = 0; k < 120; ++k) {
            const double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
            if (angle(add(a, times(e, x1))) < angle(add(a, times(e, x2))))
                hi = x2;
            else
                lo = x1;
        }
        best = std::min({best, angle(a), angle(add(a, times(e, 0.5 * (lo + hi))))});
    }
    return best;
}

// Long double vectors for the narrow cones' reference, whose verdicts rest
// on angles of 1e-3 rad told apart to 1e-6 of them.
struct L3 {
    long double x = 0, y = 0, z = 0;
};
using ::cross;  // the double forms beside the long double ones below
using ::dot;
using ::norm;
L3 l3(D3 a) { return {a[0], a[1], a[2]}; }
L3 operator-(L3 a, L3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
L3 operator+(L3 a, L3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
L3 operator*(L3 a, long double s) { return {a.x * s, a.y * s, a.z * s}; }
long double dot(L3 a, L3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
L3 cross(L3 a, L3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
long double norm(L3 a) { return std::sqrt(dot(a, a)); }

// The angle between the unit axis d and the way r, by its sine and cosine:
// acos loses the small angles a narrow cone is made of.
long double angle_to(L3 d, L3 r) { return std::atan2(norm(cross(d, r)), dot(d, r)); }

// The smallest angle between the unit axis d and the way from the apex to a
// point of the triangle, in long double: 0 when the axis crosses the face's
// plane inside the face in front of the apex, else the least over the edges,
// each at its ends or where d.X / |X| peaks along it (where the derivative,
// linear in the edge's parameter, is zero).
long double least_angle(L3 apex, L3 d, const Face& f) {
    const L3 a[3] = {l3(f[0]) - apex, l3(f[1]) - apex, l3(f[2]) - apex};
    const L3 n = cross(a[1] - a[0], a[2] - a[0]);
    const long double along = dot(n, d);
    if (along != 0) {
        const long double t = dot(n, a[0]) / along;
        const L3 q = d * t;  // from the apex
        bool inside = t >= 0;
        for (int i = 0; i < 3 && inside; ++i) inside = dot(cross(a[(i + 1) % 3] - a[i], q - a[i]), n) >= 0;
        if (inside) return 0;
    }
    long double best = 10;
    for (int i = 0; i < 3; ++i) {
        const L3 x = a[i], e = a[(i + 1) % 3] - x;
        best = std::min(best, angle_to(d, x));
        const long double de = dot(d, e), dx = dot(d, x), xe = dot(x, e);
        const long double den = de * xe - dx * dot(e, e);
        if (den == 0) continue;
        const long double s = (dx * xe - de * dot(x, x)) / den;
        if (s > 0 && s < 1) best = std::min(best, angle_to(d, x + e * s));
    }
    return best;
}

// Where the ray o + t d (d unit) crosses the face, with the smallest
// barycentric coordinate there (negative outside); nothing when parallel.
struct Crossing {
    bool meets = false;
    double t = 0, inside = 0, from_edge = 0;  // the last: the crossing's distance to the nearest edge line
};
Crossing ray_crossing(D3 o, D3 d, const Face& f) {
    const D3 e1 = sub(f[1], f[0]), e2 = sub(f[2], f[0]);
    const D3 p = cross(d, e2);
    const double det = dot(e1, p);
    if (std::fabs(det) < 1e-300) return {};
    const D3 s = sub(o, f[0]);
    const double u = dot(s, p) / det;
    const D3 q = cross(s, e1);
    const double v = dot(d, q) / det;
    const double l[3] = {1 - u - v, u, v};
    double from_edge = std::numeric_limits<double>::infinity();
    const double twice_area = norm(cross(e1, e2));
    if (twice_area == 0) return {};  // no inside to cross
    for (int i = 0; i < 3; ++i)      // corner i's weight times its height over the edge across
        from_edge = std::min(from_edge, std::fabs(l[i]) * twice_area / norm(sub(f[(i + 2) % 3], f[(i + 1) % 3])));
    return {true, dot(e2, q) / det, std::min({u, v, 1 - u - v}), from_edge};
}

// A seeded source of configurations at size 1, scaled by the case's size.
struct Random {
    std::mt19937 rng{20261213};
    double operator()(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    D3 vec(double lo, double hi) { return {(*this)(lo, hi), (*this)(lo, hi), (*this)(lo, hi)}; }
    D3 direction() {
        for (;;) {
            const D3 v = vec(-1, 1);
            if (dot(v, v) > 0.01 && dot(v, v) <= 1) return unit(v);
        }
    }
};

// A float point at s times p. Kept out of line: GCC 12 at -O2 and above was
// seen to hand an inlined caller the double values before their rounding.
__attribute__((noinline)) std::array<float, 3> scaled(D3 p, double s) {
    return {float(p[0] * s), float(p[1] * s), float(p[2] * s)};
}

// The faces a model file can hold besides ordinary ones, each the kind of
// the face a question is aimed at: corners on one line or at one point;
// a third corner a few float steps off the line; slivers of 1e-4 to 1e-2 rad;
// needles with one edge 1e-4 to 1e-2 of the others; and an ordinary face
// beside a copy of it with one corner not a number, which must never be hit.
enum class Kind { ordinary, degenerate, nearly_degenerate, sliver, needle, nan_corner };
constexpr Kind KINDS[] = {Kind::ordinary,          Kind::sliver,    Kind::needle, Kind::degenerate,
                          Kind::nearly_degenerate, Kind::nan_corner};
constexpr const char* KIND_NAMES[] = {"ordinary", "degenerate", "nearly degenerate", "sliver", "needle", "NaN corner"};
const char* name_of(Kind k) { return KIND_NAMES[int(k)]; }

// Where a model stands: its size (from 1e-5 to 1e5) and how far it is moved
// from the origin (none for half the cases, else up to 1e4 sizes, at most
// 1e5). Points are made at size 1 and placed in float.
struct Placement {
    double size = 1;
    D3 offset = {0, 0, 0};
    std::array<float, 3> at(D3 p) const { return scaled(add(times(p, size), offset), 1); }
};

bool is_whole(const Face& f) {
    for (const D3& c : f)
        for (double x : c)
            if (!std::isfinite(x)) return false;
    return true;
}

struct Model {
    MeshObject mesh;
    std::vector<Face> faces;
    int aimed = 0;  // the face of the case's kind
};

// The corners at size 1 of one face of the kind, around centre.
std::array<D3, 3> face_of(Random& r, Kind kind, D3 centre) {
    const D3 a = add(centre, r.vec(-0.8, 0.8)), b = add(centre, r.vec(-0.8, 0.8));
    const D3 along = sub(b, a), across = unit(cross(along, r.direction()));
    switch (kind) {
        case Kind::degenerate: {
            if (r(0, 1) < 0.5) return {a, b, r(0, 1) < 0.5 ? a : b};
            // Along a coordinate axis, so the float corners stay on one line.
            const int axis = int(r(0, 3)) % 3;
            std::array<D3, 3> f = {a, a, a};
            for (D3& c : f) c[size_t(axis)] += r(-1.2, 1.2);
            return f;
        }
        case Kind::nearly_degenerate:
            return {a, b,
                    add(add(a, times(along, r(-0.5, 1.5))), times(across, std::pow(10.0, r(-7, -5)) * norm(along)))};
        case Kind::sliver:
            return {a, b,
                    add(add(a, times(along, r(0.1, 0.9))), times(across, std::pow(10.0, r(-4, -2)) * norm(along)))};
        case Kind::needle:
            return {a, add(a, times(r.direction(), std::pow(10.0, r(-4, -2)) * norm(along))), b};
        default:
            return {a, b, add(centre, r.vec(-0.8, 0.8))};
    }
}

// A model of 1 to 3 faces, one of them (the aimed) of the kind and the
// others ordinary, with a NaN-cornered copy of the aimed face for that kind;
// the reference sees the float corners the model holds.
Model make_model(Random& r, int faces, Kind kind, const Placement& at) {
    Model m;
    MeshFrame frame;
    m.aimed = int(r(0, faces)) % faces;
    auto put = [&](const std::array<D3, 3>& corners) {
        Face f;
        for (size_t k = 0; k < 3; ++k) {
            const auto p = at.at(corners[k]);
            vertex_list_append(&frame.triangles, vtx(p[0], p[1], p[2]));
            f[k] = d3(p.data());
        }
        m.faces.push_back(f);
    };
    for (int i = 0; i < faces; ++i) {
        const D3 centre = r.vec(-1, 1);
        const std::array<D3, 3> corners =
            face_of(r, i == m.aimed && kind != Kind::nan_corner ? kind : Kind::ordinary, centre);
        put(corners);
        if (i == m.aimed && kind == Kind::nan_corner) {
            std::array<D3, 3> lost = corners;
            lost[size_t(r(0, 3)) % 3][size_t(r(0, 3)) % 3] = std::numeric_limits<double>::quiet_NaN();
            put(lost);
        }
    }
    growlist_append(&m.mesh.frames, std::move(frame));
    mesh_compute_frame_bounds(&m.mesh);
    return m;
}

ObjectSpace identity() {
    ObjectSpace w;
    mat4_identity(w.m);
    return w;
}

// The verdicts of one generator by kind, each against the reference; the
// hits kept between a fifth and four fifths over all kinds, and every kind
// both hit and missed, so both answers are tried everywhere. Cases left to
// rounding are counted too, the angle-sum band's apart where it decides.
struct Verdicts {
    int compared[6] = {}, hits[6] = {}, wrong[6] = {};
    int left_to_rounding = 0, left_to_angle_sum = 0;
    void check(Kind kind, bool right, bool hit, int n, const Placement& at, const std::string& what = "") {
        const int k = int(kind);
        ++compared[k];
        hits[k] += hit;
        if (!right && ++wrong[k] <= 5)
            ADD_FAILURE() << name_of(kind) << " case " << n << ", size " << at.size << ", offset " << norm(at.offset)
                          << ": want " << hit << what;
    }
    // Every kind is asked unless some_kinds, where only those compared are.
    void expect_all_right(bool some_kinds = false) const {
        int all = 0, all_hits = 0;
        for (int k = 0; k < 6; ++k) {
            if (some_kinds && compared[k] == 0) continue;
            SCOPED_TRACE(KIND_NAMES[k]);
            EXPECT_EQ(wrong[k], 0) << "of " << compared[k];
            EXPECT_GT(hits[k], compared[k] / 50) << "of " << compared[k];
            EXPECT_LT(hits[k], compared[k] * 49 / 50) << "of " << compared[k];
            all += compared[k];
            all_hits += hits[k];
        }
        EXPECT_GT(all_hits, all / 5);
        EXPECT_LT(all_hits, all * 4 / 5);
        // The bands leave most cases to be judged.
        EXPECT_LT(left_to_rounding + left_to_angle_sum, all / 4);
    }
};

// The case n's kind, size and place: ten sizes a decade from 1e-5 to 1e5,
// every kind at every size.
Kind kind_of(int n) { return KINDS[n % 6]; }
Placement placement_of(Random& r, int n) {
    Placement p;
    p.size = std::pow(10.0, 5.0 - 10.0 * double((n / 6) % 101) / 100.0);
    if (r(0, 1) < 0.5) p.offset = times(r.direction(), std::min(1e5, p.size * std::pow(10.0, r(0, 4))));
    return p;
}

// The generators' shared parts: the seeded source, the identity placement
// and the tally, and a point near the middle of a model's aimed face.
class CollisionReference : public testing::Test {
protected:
    Random r;
    const ObjectSpace w = identity();
    Verdicts verdicts;

    // A point of the aimed face's plane, on the face or a little beyond its
    // edges: about half of the points are on it, whatever its shape.
    D3 around_aimed_face(const Model& m) {
        const Face& f = m.faces[size_t(m.aimed)];
        double u = r(-0.2, 1.1), v = r(-0.2, 1.1);
        if (u + v > 1.2) u = 1.2 - u, v = 1.2 - v;
        return add(f[0], add(times(sub(f[1], f[0]), u), times(sub(f[2], f[0]), v)));
    }
    // The case n: its kind, its place and a model of 1 to 3 faces there.
    struct Case {
        Kind kind;
        Placement at;
        Model m;
    };
    Case case_of(int n) {
        const Kind kind = kind_of(n);
        const Placement at = placement_of(r, n);
        return {kind, at, make_model(r, 1 + n / 6 % 3, kind, at)};
    }
    D3 near_middle(const Model& m, double spread, double size) {
        const Face& f = m.faces[size_t(m.aimed)];
        return add(times(add(add(f[0], f[1]), f[2]), 1.0 / 3), times(r.vec(-spread, spread), size));
    }
};

TEST_F(CollisionReference, SpheresAgainstModelsOfEveryKindSizeAndPlace) {
    for (int n = 0; n < 12000; ++n) {
        auto [kind, at, m] = case_of(n);
        const double size = at.size;
        // Near a point around the aimed face, off in any direction by about
        // the radius, so about half touch it.
        const D3 on = around_aimed_face(m);
        const double radius = r(0.02, 0.6) * size;
        const D3 centre = add(on, times(r.direction(), radius * r(0.3, 1.7)));
        const auto c = scaled(centre, 1.0);
        const auto rf = float(radius);
        // The verdict may go either way where a face too flat for its normal
        // is judged by its edges (within 3.2e-4 of its size of all of it),
        // and within 1e-6 of the radius and the face's size of touching
        // (float rounding). Where the inside test counts a foot within 1 %
        // of the face's size outside the face as inside (the angle-sum band)
        // the plane decides, which can only add hits.
        bool hit = false, rounding = false, angle_sum = false;
        for (const Face& f : m.faces) {
            if (!is_whole(f)) continue;
            const double d = distance_to_face(d3(c.data()), f), size_f = longest_edge(f);
            const Foot foot = foot_of(d3(c.data()), f);
            hit = hit || d < rf;
            rounding = rounding || std::fabs(d - rf) < 1e-6 * (rf + size_f) ||
                       ((std::isinf(foot.outside) || is_flat(f)) && std::fabs(d - rf) < 3.2e-4 * size_f);
            angle_sum = angle_sum || (foot.outside > 0 && foot.outside < 0.01 * size_f && foot.height < rf);
        }
        int32_t face = 0;
        const int got = mesh_sphere_test(m.mesh, 0, w, rf, c.data(), &face);
        if (rounding) {
            ++verdicts.left_to_rounding;
        } else if (angle_sum) {
            ++verdicts.left_to_angle_sum;
            EXPECT_TRUE(got == int(hit) || got == 1) << "case " << n << ": the band took a hit away";
        } else {
            verdicts.check(kind, got == int(hit), hit, n, at);
        }
    }
    verdicts.expect_all_right();
}

TEST_F(CollisionReference, VolumesJustTouchingFarFromTheOrigin) {
    // A face of size 1 to 10, 1 km to 10 km from the origin, and over its
    // middle a sphere of 64 to 256 float spacings of its place in radius and
    // a box reaching as far down, their surfaces 0.1 to 4 spacings short of
    // the face or beyond it: the float inputs hold the answer, which the
    // plane's distance taken as n.M - n.Q, and a box's axes carried as
    // W(M + a) - W(M), lost in the rounding of large, nearly equal terms.
    // The plane alone (the sphere's class against it) is asked too.
    int compared = 0, hits = 0, wrong = 0;
    auto tally = [&](int n, const char* what, bool right, bool hit) {
        ++compared;
        hits += hit;
        if (!right && ++wrong <= 5) ADD_FAILURE() << what << " case " << n << ": want " << hit;
    };
    for (int n = 0; n < 2000; ++n) {
        Placement at;
        at.size = std::pow(10.0, r(0, 1));
        at.offset = times(r.direction(), std::pow(10.0, r(3, 4)));
        Model m = make_model(r, 1, Kind::ordinary, at);
        const Face& f = m.faces[0];
        const D3 middle = times(add(add(f[0], f[1]), f[2]), 1.0 / 3);
        const double spacing = std::ldexp(1.0, std::ilogb(norm(middle)) - 23);
        const auto rf = float(r(64, 256) * spacing);
        const D3 u = unit(cross(sub(f[1], f[0]), sub(f[2], f[0])));
        const double gap = r(0.1, 4) * spacing * (n % 2 ? 1 : -1);
        const auto c = scaled(add(middle, times(u, (n / 2 % 2 ? 1 : -1) * (rf + gap))), 1);
        if (foot_of(d3(c.data()), f).outside > 0) continue;
        int32_t face = 0;
        const double d = distance_to_face(d3(c.data()), f);
        if (std::fabs(d - rf) > 0.05 * spacing)
            tally(n, "sphere", mesh_sphere_test(m.mesh, 0, w, rf, c.data(), &face) == (d < rf), d < rf);
        const auto nf = scaled(u, 1), q = scaled(f[0], 1);
        const double h = dot(d3(nf.data()), sub(d3(c.data()), f[0]));
        float dist = 0;
        if (std::fabs(std::fabs(h) - rf) > 0.05 * spacing) {
            EXPECT_EQ(sphere_plane_classify(c.data(), nf.data(), q.data(), rf, &dist), rf > std::fabs(h) ? 1
                                                                                       : h > rf          ? 2
                                                                                                         : 0)
                << "case " << n;
        }
        // The box: half axes of the radius along the normal and a tenth of
        // the face across it.
        const D3 across = unit(cross(u, r.direction()));
        const auto ha = nf, hb = scaled(across, 0.1 * at.size), hc = scaled(cross(u, across), 0.1 * at.size);
        const auto la = scaled(d3(ha.data()), rf);
        const D3 half[3] = {d3(la.data()), d3(hb.data()), d3(hc.data())};
        const double need = box_growth_to_touch(d3(c.data()), half, f);
        if (std::fabs(need - 1) * rf > 0.05 * spacing)
            tally(n, "box", mesh_box_test(m.mesh, 0, w, c.data(), la.data(), hb.data(), hc.data(), &face) == (need < 1),
                  need < 1);
    }
    EXPECT_EQ(wrong, 0) << "of " << compared;
    EXPECT_GT(compared, 3000);
    EXPECT_GT(hits, compared / 5);
    EXPECT_LT(hits, compared * 4 / 5);
}

TEST_F(CollisionReference, BoxesAgainstModelsOfEveryKindSizeAndPlace) {
    for (int n = 0; n < 12000; ++n) {
        auto [kind, at, m] = case_of(n);
        const double size = at.size;
        const D3 a0 = r.direction(), b0 = unit(cross(a0, r.direction())), c0 = cross(a0, b0);
        const D3 half[3] = {times(a0, r(0.1, 1) * size), times(b0, r(0.1, 1) * size), times(c0, r(0.1, 1) * size)};
        const auto fa = scaled(half[0], 1), fb = scaled(half[1], 1), fc = scaled(half[2], 1);
        const auto centre = scaled(near_middle(m, 1.2, size), 1);
        const D3 h[3] = {d3(fa.data()), d3(fb.data()), d3(fc.data())};
        // Only boxes that keep their answer when 0.1 % larger or smaller.
        double need = std::numeric_limits<double>::infinity();
        for (const Face& f : m.faces)
            if (is_whole(f)) need = std::min(need, box_growth_to_touch(d3(centre.data()), h, f));
        if (std::fabs(need - 1) < 1e-3) {
            ++verdicts.left_to_rounding;
            continue;
        }
        const bool hit = need < 1;
        int32_t face = 0;
        verdicts.check(kind,
                       mesh_box_test(m.mesh, 0, w, centre.data(), fa.data(), fb.data(), fc.data(), &face) == int(hit),
                       hit, n, at);
    }
    verdicts.expect_all_right();
}

TEST_F(CollisionReference, ConesAgainstModelsOfEveryKindSizeAndPlace) {
    for (int n = 0; n < 6000; ++n) {
        auto [kind, at, m] = case_of(n);
        const double size = at.size;
        const auto apex = at.at(r.vec(-3, 3));
        // Every other cone is pointed near the aimed face and narrow, the
        // rest are pointed anywhere and as wide as 60 degrees.
        const D3 target = near_middle(m, 1.5, size);
        const auto axis = scaled(n / 6 % 2 ? unit(sub(target, d3(apex.data()))) : r.direction(), 1);
        const double half_angle = n / 6 % 2 ? r(3, 45) : r(5, 60);
        // Angles are the same at every size; within 0.05 degrees of the
        // half angle float rounding may decide.
        double least = 10;
        for (const Face& f : m.faces)
            if (is_whole(f)) least = std::min(least, smallest_angle(d3(apex.data()), unit(d3(axis.data())), f));
        const double degrees = least * 180 / M_PI;
        if (std::fabs(degrees - half_angle) < 0.05) {
            ++verdicts.left_to_rounding;
            continue;
        }
        const bool hit = degrees < half_angle;
        verdicts.check(kind, mesh_cone_test(m.mesh, 0, w, apex.data(), axis.data(), float(half_angle)) == float(hit),
                       hit, n, at);
    }
    verdicts.expect_all_right();
}

TEST_F(CollisionReference, NarrowConesAgainstSliversNeedlesAndProperFacesAtGameSizes) {
    // Cones of half 0.05 to 1 degree, a sniper's sight or a spotlight, from
    // within three sizes of models whose faces are 1e-3 to 1e3 in size, at
    // the origin or up to 1e5 from it; each axis through a point of the
    // aimed face's plane on or beside it, turned off that line by up to
    // three half angles. Judged in long double; left out within 1e-6 rad of
    // the half angle (1e-3 of the narrowest), where the float axis given
    // and its rounding to unit length may decide.
    for (int n = 0; n < 30000; ++n) {
        constexpr Kind kinds[] = {Kind::ordinary, Kind::sliver, Kind::needle};
        const Kind kind = kinds[n % 3];
        Placement at;
        at.size = std::pow(10.0, 3.0 - 6.0 * double(n / 3 % 61) / 60.0);
        if (r(0, 1) < 0.5) at.offset = times(r.direction(), std::min(1e5, at.size * std::pow(10.0, r(0, 4))));
        const Model m = make_model(r, 1 + n / 3 % 3, kind, at);
        const auto apex = at.at(r.vec(-3, 3));
        const double aim = r(0.05, 1) * M_PI / 180;
        const D3 way = unit(sub(around_aimed_face(m), d3(apex.data())));
        const D3 turn = unit(cross(way, r.direction()));
        const double off = r(0, 3) * aim;
        const auto axis = scaled(add(times(way, std::cos(off)), times(turn, std::sin(off))), 1);
        const L3 d = l3(d3(axis.data())) * (1 / norm(l3(d3(axis.data()))));
        long double least = 10;
        for (const Face& f : m.faces)
            if (is_whole(f)) least = std::min(least, least_angle(l3(d3(apex.data())), d, f));
        // Every other cone's edge is 0.1 % to 10 % of its half angle from
        // the nearest face, inside or outside, where it lies in the range.
        auto half_angle = float(aim * 180 / M_PI);
        const double near = double(least) * (1 + (r(0, 1) < 0.5 ? 1 : -1) * std::pow(10.0, r(-3, -1))) * 180 / M_PI;
        if (n / 3 % 2 && near >= 0.05 && near <= 1) half_angle = float(near);
        const double theta = double(half_angle) * M_PI / 180;
        if (std::fabs(least - theta) < 1e-6) {
            ++verdicts.left_to_rounding;
            continue;
        }
        const bool hit = least < theta;
        verdicts.check(kind, mesh_cone_test(m.mesh, 0, w, apex.data(), axis.data(), half_angle) == float(hit), hit,
                       n, at, " at " + std::to_string(double(least / theta)) + " half angles of " +
                                  std::to_string(half_angle) + " degrees");
    }
    verdicts.expect_all_right(true);
}

TEST_F(CollisionReference, AnAxisAloneThroughSliversAtGrazingAngles) {
    // A cone of half angle 0 is its axis: no corner or edge is inside it,
    // and only the weights of the axis's crossing with the face decide. The
    // axis, from 1 to 10 sizes away, meets the plane of a sliver of 1e-4 to
    // 1e-2 rad (at the sizes and places above) 1e-3 to 1e-1 rad off it along
    // its long edge, at a point 15 % or more of the sliver's width inside it
    // or beside it. Weights taken in float from such corners are mostly
    // rounding: they let the axis through beside a sliver, or past it inside.
    int compared = 0, hits = 0, wrong = 0;
    for (int n = 0; n < 4000; ++n) {
        const Placement at = placement_of(r, n * 6 % 606);  // every size in turn
        const Model m = make_model(r, 1, Kind::sliver, at);
        const Face& f = m.faces[0];
        // The long edge is the longest, from corner 0 to corner 1.
        const D3 along = unit(sub(f[1], f[0])), normal = unit(cross(sub(f[1], f[0]), sub(f[2], f[0])));
        const bool inside = n % 2;
        double l2 = r(0.15, 0.7), l1 = r(0.15, 1 - l2 - 0.15);
        if (!inside) l2 = -r(0.15, 1), l1 = r(0.1, 0.9) * (1 - l2);
        const D3 target = add(f[0], add(times(sub(f[1], f[0]), l1), times(sub(f[2], f[0]), l2)));
        const double grazing = std::pow(10.0, r(-3, -1)) * (n / 2 % 2 ? 1 : -1);
        const D3 way = add(times(along, std::cos(grazing) * (n / 4 % 2 ? 1 : -1)), times(normal, std::sin(grazing)));
        const auto apex = scaled(sub(target, times(way, r(1, 10) * at.size)), 1);
        float axis[3] = {float(way[0]), float(way[1]), float(way[2])};
        vec3_normalise_any_length(axis);
        // The crossing's weights in long double, of the axis as tested.
        const L3 p = l3(d3(apex.data())), d = l3(d3(axis));
        const L3 a[3] = {l3(f[0]) - p, l3(f[1]) - p, l3(f[2]) - p};
        long double weights[3], sum = 0;
        for (int i = 0; i < 3; ++i) sum += weights[i] = dot(d, cross(a[(i + 1) % 3], a[(i + 2) % 3]));
        const long double least = std::min({weights[0] / sum, weights[1] / sum, weights[2] / sum});
        if (std::fabs(least) < 0.05) continue;  // the apex's rounding took the crossing near an edge
        const float t[9] = {float(f[0][0]), float(f[0][1]), float(f[0][2]), float(f[1][0]), float(f[1][1]),
                            float(f[1][2]), float(f[2][0]), float(f[2][1]), float(f[2][2])};
        const bool hit = least > 0;
        ++compared;
        hits += hit;
        // The face alone, and the model through the scene's cone of half
        // angle 0.
        const bool right = triangle_cone_test(axis, apex.data(), 1.0, t) == int(hit) &&
                           mesh_cone_test(m.mesh, 0, w, apex.data(), axis, 0) == float(hit);
        if (!right && ++wrong <= 5)
            ADD_FAILURE() << "case " << n << ", size " << at.size << ", grazing " << grazing << ": want " << hit;
    }
    EXPECT_EQ(wrong, 0) << "of " << compared;
    EXPECT_GT(compared, 3000);
    EXPECT_GT(hits, compared / 3);
    EXPECT_LT(hits, compared * 2 / 3);
}

TEST_F(CollisionReference, AWideConeFindsAFaceWhereverTheModelsMiddleLies) {
    // A cone of 60 degrees from the origin up z reaches a small face 55
    // degrees off its axis; the model's other face, far below the apex,
    // puts the middle of its bound behind the apex or beside the cone, and
    // the bound must still let the cone through to the face.
    const float apex[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    for (float below : {-3.0f, -9.0f, -20.0f}) {
        SCOPED_TRACE(testing::Message() << "second face at z = " << below);
        MeshObject mesh;
        MeshFrame frame;
        const float seen = 55 * float(M_PI) / 180;
        const float x = 10 * std::sin(seen), z = 10 * std::cos(seen);
        for (const MeshVertex& v : {vtx(x, -0.1f, z), vtx(x + 0.1f, 0.1f, z), vtx(x - 0.1f, 0.1f, z), vtx(x, -0.1f, below),
                                    vtx(x + 0.1f, 0.1f, below), vtx(x - 0.1f, 0.1f, below)})
            vertex_list_append(&frame.triangles, v);
        growlist_append(&mesh.frames, std::move(frame));
        mesh_compute_frame_bounds(&mesh);
        EXPECT_EQ(mesh_cone_test(mesh, 0, w, apex, axis, 60), 1.0f);
        EXPECT_EQ(mesh_cone_test(mesh, 0, w, apex, axis, 50), 0.0f);
    }
}

TEST_F(CollisionReference, RaysAgainstModelsOfEveryKindSizeAndPlace) {
    for (int n = 0; n < 12000; ++n) {
        auto [kind, at, m] = case_of(n);
        const double size = at.size;
        const auto origin = at.at(r.vec(-3, 3));
        // Aimed around the aimed face, so about half the rays hit.
        const D3 target = around_aimed_face(m);
        const auto dir = scaled(unit(sub(target, d3(origin.data()))), 1);
        // The nearest crossing in front, else the nearest behind. Crossings
        // within 1e-4 of an edge in barycentric terms, or within 1e-5 of the
        // way there plus the face's size in length (a sliver's barycentric
        // band is narrower than its corners' rounding), are left out.
        const D3 from = d3(origin.data()), along = unit(d3(dir.data()));
        double front = 0, back = 0;
        bool close = false;
        for (const Face& f : m.faces) {
            if (!is_whole(f)) continue;
            const Crossing x = ray_crossing(from, along, f);
            if (!x.meets) continue;
            close = close || x.from_edge < 1e-6 * (std::fabs(x.t) + longest_edge(f));
            if (x.inside < 0) continue;
            if (x.t > 0 && (front == 0 || x.t < front)) front = x.t;
            if (x.t < 0 && (back == 0 || x.t > back)) back = x.t;
        }
        if (close) {
            ++verdicts.left_to_rounding;
            continue;
        }
        const double want = front != 0 ? front : back;
        int32_t face = 0;
        const float got = mesh_ray_distance(m.mesh, 0, w, origin.data(), dir.data(), &face);
        verdicts.check(kind, std::fabs(got - want) <= 1e-4 * (std::fabs(want) + size), want != 0, n, at,
                       " at " + std::to_string(want) + ", got " + std::to_string(got));
    }
    verdicts.expect_all_right();
}

TEST_F(CollisionReference, ASphereOverAFloorOfSmallFaces) {
    // A floor of triangles of size L at z = 0 (a 4 x 4 grid of squares cut
    // in two); a sphere of radius 0.2 L at 0.1 L above it touches it
    // wherever it stands, one at 0.3 L above touches nothing. At L = 1 cm
    // that is a 2 mm sphere 1 mm above the floor.
    for (double L : {1e-4, 1e-3, 0.01, 0.1, 1.0}) {
        MeshObject mesh;
        MeshFrame frame;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const float x0 = float(i * L), x1 = float((i + 1) * L), y0 = float(j * L), y1 = float((j + 1) * L);
                for (const MeshVertex& v : {vtx(x0, y0, 0), vtx(x1, y0, 0), vtx(x1, y1, 0), vtx(x0, y0, 0),
                                            vtx(x1, y1, 0), vtx(x0, y1, 0)})
                    vertex_list_append(&frame.triangles, v);
            }
        growlist_append(&mesh.frames, std::move(frame));
        mesh_compute_frame_bounds(&mesh);
        // Over face middles, an edge, a diagonal and a corner where six
        // faces meet.
        for (const auto& [u, v] : {std::pair{1.3, 1.6}, std::pair{2.7, 0.2}, std::pair{2.0, 1.5},
                                   std::pair{1.5, 1.5}, std::pair{2.0, 2.0}}) {
            for (const auto& [height, want] : {std::pair{0.1, 1}, std::pair{0.3, 0}}) {
                const float c[3] = {float(u * L), float(v * L), float(height * L)};
                int32_t face = 0;
                EXPECT_EQ(mesh_sphere_test(mesh, 0, w, float(0.2 * L), c, &face), want)
                    << "faces of " << L << ", sphere over " << u << " " << v << " at " << height << " L";
            }
        }
    }
}

TEST_F(CollisionReference, APointNextToACornerSeesNoAngleAtEverySize) {
    // The angle-sum inside test takes a point within about 3e-4 of the
    // face's size from a corner as being at the corner, where it sees no
    // angle: outside, whatever the size. A point 1 % of the size in from
    // the corner is inside at every size.
    const float shape[9] = {0, 0, 0, 1, 0, 0, 0.3f, 0.9f, 0};
    for (float size : {1e-4f, 1e-3f, 0.01f, 0.1f, 1.0f, 10.0f}) {
        float t[9];
        for (int i = 0; i < 9; ++i) t[i] = shape[i] * size;
        const float near_corner[3] = {1e-4f * size, 1e-4f * size, 0};
        const float in[3] = {0.01f * size, 0.01f * size, 0};
        EXPECT_EQ(point_in_polygon_angle_sum(near_corner, t, 3), 0) << "size " << size;
        EXPECT_EQ(point_in_polygon_angle_sum(in, t, 3), 1) << "size " << size;
    }
}

// Size of the case n: ten steps a decade from 1e-4 to 1.
double size_of(int n) { return std::pow(10.0, -4.0 * double(n % 41) / 40.0); }

TEST_F(CollisionReference, FlatFacesAreJudgedByTheirEdges) {
    // Faces whose corners lie on one line up to rounding (the third corner
    // a float step off the line through the first two, far from it) have a
    // normal that is rounding noise; the sphere test judges them by their
    // edges, which lie within the rounding of all of them. Slivers with an
    // angle of 1e-3 rad and more are faces with a normal, judged as faces.
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        const double size = size_of(n);
        const D3 a = times(r.vec(-1, 1), size), dir = r.direction();
        const double sliver = n % 2 ? 0 : std::pow(10.0, r(-3, -1));
        const D3 across = unit(cross(dir, r.direction()));
        const auto p0 = scaled(a, 1), p1 = scaled(add(a, times(dir, size)), 1);
        const auto p2 = scaled(add(add(a, times(dir, r(0.2, 0.8) * size)), times(across, sliver * size)), 1);
        const float t[9] = {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2], p2[0], p2[1], p2[2]};
        const Face f = {d3(p0.data()), d3(p1.data()), d3(p2.data())};
        // Spheres at a quarter radius from the middle of the long edge, off
        // in a random direction, and just beyond their radius.
        const double radius = r(0.01, 0.3) * size;
        const D3 mid = times(add(f[0], f[1]), 0.5);
        for (double off : {0.25, 1.5}) {
            const auto m = scaled(add(mid, times(r.direction(), off * radius)), 1);
            const double d = distance_to_face(d3(m.data()), f);
            if (std::fabs(d - radius) < 0.01 * longest_edge(f)) continue;
            ++checked;
            EXPECT_EQ(sphere_polygon_test(t, m.data(), 3, float(radius)), d < radius ? 1 : 0)
                << "case " << n << ", size " << size << ", sliver " << sliver << ", off " << off;
        }
    }
    EXPECT_GT(checked, 600);
}

TEST_F(CollisionReference, ThinFacesAtTheirOwnPlaces) {
    // A face on one line has no inside: a cone meets it only by its edges,
    // wherever it lies in front of the apex. A ray beside a sliver, a
    // hundred of its widths off, misses it; one through its middle meets it.
    const float apex[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    const float line[9] = {5, 0, 1, 6, 0, 1, 7, 0, 1};
    EXPECT_EQ(triangle_cone_test(up, apex, std::cos(10 * float(M_PI) / 180), line), 0);
    EXPECT_EQ(triangle_cone_test(up, apex, std::cos(80 * float(M_PI) / 180), line), 1);  // 78.7 degrees to (5, 0, 1)
    // Beside a sliver's tip the angle-sum band decides: a foot 0.4 % and
    // 0.5 % of the face's size outside it sees the edges under 0.99 of a
    // full turn, so a sphere of radius 0.0045 at 0.004 over the plane
    // touches, 0.0057 and 0.0064 from the face; 0.8 % outside it does not.
    const float tip[9] = {0, 0, 0, 1, 0, 0, 0.5f, 0.001f, 0};
    for (const auto& [off, want] : {std::pair{0.004f, 1}, std::pair{0.005f, 1}, std::pair{0.008f, 0}}) {
        const float m[3] = {0.5f, 0.001f + off, 0.004f};
        EXPECT_EQ(sphere_polygon_test(tip, m, 3, 0.0045f), want) << off;
    }
    const float sliver[9] = {0, 0, 0, 1, 0, 0, 0.5f, 1e-4f, 0};
    for (const auto& [x, y, want] : {std::tuple{0.5f, 0.01f, 0.0f}, std::tuple{0.5f, -0.01f, 0.0f},
                                     std::tuple{0.5f, 0.5e-4f, 1.0f}, std::tuple{0.25f, 0.2e-4f, 1.0f}}) {
        const float from[3] = {x, y, 1}, below[3] = {x, y, 0};
        EXPECT_EQ(ray_triangle_distance(sliver, from, below), want) << x << " " << y;
    }
}

// A .ddd file of one frame of separate triangles, the given corners in
// order (every vertex white, normal entry 0, uv 0, 0).
std::string triangles_ddd(const std::vector<std::array<float, 3>>& corners) {
    const auto count = uint32_t(corners.size() + 1);  // the marker first
    Bytes b;
    b.header(2.0, 1, 2, count).u32(0x00FFFFFFu).u32(0xFFFFFFFFu);
    for (uint32_t i = 0; i < count; ++i) b.f32(0).f32(0);
    b.u32(count);
    b.f32(0).f32(0).f32(0).u8(0).u8(1);
    for (const auto& c : corners) b.f32(c[0]).f32(c[1]).f32(c[2]).u8(0).u8(0);
    return b.data;
}

TEST_F(CollisionReference, ANaNVertexCostsOnlyItsFaces) {
    // Four unit triangles along x at 0, 10, 20 and 30, loaded from a file
    // in which one corner of the first is NaN: every volume still finds the
    // other three, with their face numbers, and never the first.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::array<float, 3>> corners;
    for (int i = 0; i < 4; ++i)
        for (const auto& c : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
            corners.push_back({c[0] + 10.0f * float(i), c[1], c[2]});
    corners[1][1] = nan;
    TempFolder dir;
    write_file(dir / "nan.ddd", triangles_ddd(corners));
    Rainbows3D scene{nullptr};
    ASSERT_TRUE(scene.load_object((dir / "nan.ddd").c_str(), 1));
    const MeshFrame& f = scene.object_slot(1)->meshes[0].frames[0];
    ASSERT_EQ(f.triangles.count, 12);
    EXPECT_TRUE(std::isfinite(f.radius) && std::isfinite(f.centre_x)) << f.radius << " " << f.centre_x;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "face " << i);
        const float x = 10.0f * float(i) + 0.3f;
        const int want = i == 0 ? 0 : 1, face = i == 0 ? 0 : i;
        scene.last_hit_index = 77;
        EXPECT_EQ(scene.test_object_sphere(1, 0, 0.2f, x, 0.3f, 0.1f), want);
        EXPECT_EQ(scene.get_last_hit_face(), face);
        const float centre[3] = {x, 0.3f, 0.1f}, a[3] = {0.2f, 0, 0}, b[3] = {0, 0.2f, 0}, c[3] = {0, 0, 0.2f};
        scene.last_hit_index = 77;
        EXPECT_EQ(scene.test_object_box(1, 0, centre, a, b, c), want);
        EXPECT_EQ(scene.get_last_hit_face(), face);
        EXPECT_EQ(scene.test_object_cone(1, 0, x, 0.3f, 1, 0, 0, -1, 5), float(want));
        EXPECT_EQ(scene.ray_object_distance(1, 0, x, 0.3f, 1, 0, 0, -1), want ? 1.0f : 0.0f);
    }
    // On the lost face's one whole edge (0, 0, 0) to (0, 1, 0): that face
    // has no plane and no inside, so nothing meets it there either.
    const float edge[3] = {0, 0.5f, 0}, a[3] = {0.1f, 0, 0}, b[3] = {0, 0.1f, 0}, c[3] = {0, 0, 0.1f};
    EXPECT_EQ(scene.test_object_sphere(1, 0, 0.1f, edge[0], edge[1], edge[2]), 0);
    EXPECT_EQ(scene.test_object_box(1, 0, edge, a, b, c), 0);
    EXPECT_EQ(scene.test_object_cone(1, 0, 0, 0.5f, 1, 0, 0, -1, 5), 0.0f);
    EXPECT_EQ(scene.ray_object_distance(1, 0, 0, 0.5f, 1, 0, 0, -1), 0.0f);
}

}  // namespace

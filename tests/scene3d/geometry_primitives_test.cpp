// The single-shape tests: their edge cases as one table, then random cases
// against independent tests written here (the box against a box-space
// separating-axis test, the sphere against the closest point on the triangle,
// the cone against dense sampling of the triangle), each kept away from the
// touching cases where rounding may fall either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "scene3d/geometry_primitives.h"
#include "tests/support/sanitizer_build.h"

namespace {

using V = std::array<float, 3>;
// The independent tests further down are built on these small helpers, not on the routines they
// check.
V sub(V a, V b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V add(V a, V b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V mul(V a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(V a, V b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(V a, V b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float len(V a) { return std::sqrt(dot(a, a)); }
// The vector must not be zero: the division would give infinity, and zero times infinity is NaN in
// all three components.
V unit(V a) { return mul(a, 1.0f / len(a)); }

struct Tri {
    V v[3];
    // Views the three corners as nine floats in a row, x, y, z corner after corner, which is how
    // the polygon and cone routines are handed their triangles.
    const float* data() const { return v[0].data(); }
};
// A large horizontal triangle around the origin in the plane z = 0.
const Tri BIG = {{V{-10, -10, 0}, V{10, -10, 0}, V{0, 10, 0}}};

TEST(GeometryPrimitives, EdgeCases) {
    struct Case {
        const char* what;
        std::function<int()> run;
        int want;
    };
    // An equilateral triangle of side 1: its height is sqrt(3) / 2 = 0.866, and its centre lies a
    // third of that, 0.2887, above the base.
    const float unit_tri[9] = {0, 0, 0, 1, 0, 0, 0.5f, 0.8660254f, 0};
    const V X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    const Case cases[] = {
        {"corner of a triangle is outside",
         [&] { const float p[3] = {1, 0, 0}; return point_in_polygon_angle_sum(p, unit_tri, 3); }, 0},
        {"centre of an equilateral triangle is inside",
         [&] { const float p[3] = {0.5f, 0.2886751f, 0}; return point_in_polygon_angle_sum(p, unit_tri, 3); }, 1},
        {"just outside an edge",
         [&] { const float p[3] = {0.5f, -0.05f, 0}; return point_in_polygon_angle_sum(p, unit_tri, 3); }, 0},
        {"no corners", [&] { const float p[3] = {0, 0, 0}; return point_in_polygon_angle_sum(p, unit_tri, 0); }, 0},
        {"classify at +r", [&] { float d; const float m[3] = {0, 0, 2}, q[3] = {0, 0, 0};
                                 // The distance equals the radius here, which counts neither as
                                 // cutting (1) nor as in front (2). The same holds at -2, while a
                                 // distance of 1 cuts and 3 is in front.
                                 return sphere_plane_classify(m, Z.data(), q, 2, &d); }, 0},
        {"classify at -r", [&] { float d; const float m[3] = {0, 0, -2}, q[3] = {0, 0, 0};
                                 return sphere_plane_classify(m, Z.data(), q, 2, &d); }, 0},
        {"classify at r/2", [&] { float d; const float m[3] = {0, 0, 1}, q[3] = {0, 0, 0};
                                  return sphere_plane_classify(m, Z.data(), q, 2, &d); }, 1},
        {"classify in front", [&] { float d; const float m[3] = {0, 0, 3}, q[3] = {0, 0, 0};
                                    return sphere_plane_classify(m, Z.data(), q, 2, &d); }, 2},
        {"sphere 0.5 above the middle (face)",
         [&] { const float m[3] = {0, 0, 0.5f}; return sphere_polygon_test(BIG.data(), m, 3, 1); }, 1},
        {"sphere 0.5 above a point 0.5 outside an edge (edge)",
         [&] { const float m[3] = {0, -10.5f, 0.5f}; return sphere_polygon_test(BIG.data(), m, 3, 1); }, 1},
        {"sphere exactly r above the middle",
         [&] { const float m[3] = {0, 0, 1}; return sphere_polygon_test(BIG.data(), m, 3, 1); }, 0},
        {"unit box 1.5 above", [&] { const float m[3] = {0, 0, 1.5f};
                                     return triangle_box_overlap(m, X.data(), Y.data(), Z.data(), BIG.v[0].data(),
                                                                 BIG.v[1].data(), BIG.v[2].data()); }, 0},
        {"unit box 0.9 above", [&] { const float m[3] = {0, 0, 0.9f};
                                     return triangle_box_overlap(m, X.data(), Y.data(), Z.data(), BIG.v[0].data(),
                                                                 BIG.v[1].data(), BIG.v[2].data()); }, 1},
        {"unit box touching the plane", [&] { const float m[3] = {0, 0, 1.0f};
                                              // The box's lower face lies exactly in the
                                              // triangle's plane and this counts as overlap,
                                              // unlike the sphere that touches at exactly r, which
                                              // is expected to miss.
                                              return triangle_box_overlap(m, X.data(), Y.data(), Z.data(),
                                                                          BIG.v[0].data(), BIG.v[1].data(),
                                                                          BIG.v[2].data()); }, 1},
        {"turned box separated only by the triangle normal", [&] {
             // Axes turned 45 degrees about x and then about z: none lies in the plane.
             const V a = unit(V{1, 1, 1}), b = unit(cross(a, V{0, 0, 1})), c = cross(a, b);
             // The box's half extent along z is the sum of its axes' z parts, about 0.577 + 0 +
             // 0.816 = 1.394. With the centre 0.05 higher than that, the lowest corner clears the
             // plane by 0.05, a gap that the box's own axes do not reveal.
             const float low = std::fabs(a[2]) + std::fabs(b[2]) + std::fabs(c[2]);
             const float m[3] = {0, 0, low + 0.05f};
             return triangle_box_overlap(m, a.data(), b.data(), c.data(), BIG.v[0].data(), BIG.v[1].data(),
                                         BIG.v[2].data()); }, 0},
        {"cone: triangle behind the apex", [&] {
             // The cone opens upwards from z = 1 and the triangle lies at z = 0, so a test that
             // squares the cosine without looking at the sign would wrongly report a hit.
             const float d[3] = {0, 0, 1}, p[3] = {0, 0, 1};
             return triangle_cone_test(d, p, std::cos(0.5f), BIG.data()); }, 0},
        {"cone: axis pierces a large triangle", [&] {
             // At the plane the cone is about 5 * tan(0.1) = 0.5 wide in radius, while the nearest
             // edge is more than 4 away. No edge or corner is inside, so the hit has to come from
             // the axis piercing the face.
             const float d[3] = {0, 0, -1}, p[3] = {0, 0, 5};
             return triangle_cone_test(d, p, std::cos(0.1f), BIG.data()); }, 1},
        {"sphere box: centre inside, zero radius",
         [&] { const float p[3] = {0.5f, -0.5f, 0.2f}; return sphere_box_test(p, 0, 1, 1, 1); }, 1},
        {"sphere box: corner distance",
         [&] { const float p[3] = {2, 2, 0}; return sphere_box_test(p, 2.0f, 1, 1, 1); }, 1},
        {"sphere box: corner beyond",
         [&] { const float p[3] = {2, 2, 0}; return sphere_box_test(p, 1.99f, 1, 1, 1); }, 0},
        {"segment crosses a polygon", [&] { const float s[6] = {0, 0, 1, 0, 0, -1};
                                            return segment_polygon_intersect(BIG.data(), s, 3); }, 1},
        {"segment ends on the plane", [&] { const float s[6] = {0, 0, 1, 0, 0, 0};
                                            // An end that lies on the plane is not a crossing: the
                                            // two ends have to be strictly on opposite sides.
                                            return segment_polygon_intersect(BIG.data(), s, 3); }, 0},
        {"segment passes beside", [&] { const float s[6] = {20, 0, 1, 20, 0, -1};
                                        return segment_polygon_intersect(BIG.data(), s, 3); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.want) << c.what;
}

TEST(GeometryPrimitives, SegmentPlaneIntersection) {
    // The last argument is the plane's offset in n . x + d = 0, so -1 with this normal means the
    // plane z = 1.
    const float n[3] = {0, 0, 1};
    float out[3];
    // Parallel: the start point.
    const float parallel[6] = {1, 2, 3, 4, 2, 3};
    segment_plane_intersect(out, n, parallel, -1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    // The line beyond the segment still meets the plane z = 1.
    const float seg[6] = {0, 0, 5, 1, 0, 4};
    // From (0, 0, 5) the direction is (1, 0, -1): z falls from 5 to 1 in four such steps, which
    // brings x to 4, well past the segment's end at x = 1.
    segment_plane_intersect(out, n, seg, -1);
    EXPECT_NEAR(out[0], 4, 1e-5f);
    EXPECT_NEAR(out[2], 1, 1e-5f);
    // Shorter than sqrt(1e-7): not normalised, the raw difference is used.
    const float tiny[6] = {0, 0, 5, 0, 0, 4.9999f};
    // The segment is 0.0001 long, so about 40000 of its lengths are needed to come down from 5 to
    // 1. That factor magnifies rounding, hence the wider tolerance.
    segment_plane_intersect(out, n, tiny, -1);
    EXPECT_NEAR(out[2], 1, 1e-3f);
}

TEST(GeometryPrimitives, AngleSumSurvivesACosinePastMinusOne) {
    // A point on an edge sees it under pi; for these corners the cosine of
    // that angle rounds to just below -1 in single precision.
    const float tri[9] = {-6.27479553f, -3.08878517f, -2.06465054f, -2.24178505f, 3.39492035f, 8.7107811f, 0, 0, 20};
    // This is the midpoint of the edge between the first two corners. That edge is seen under pi
    // and the other two angles add up to another pi, so the full turn counts as inside.
    const float p[3] = {-4.25829029f, 0.153067589f, 3.32306528f};
    // The arc cosine of a value below -1 is NaN, which would spoil the whole sum and turn the
    // answer into 0.
    EXPECT_EQ(point_in_polygon_angle_sum(p, tri, 3), 1);
}

// ---- independent oracles ----------------------------------------------------

// Separating axes in box space: the triangle moved into the box's frame,
// tested against the axis-aligned box of the half lengths.
bool box_space_overlap(V centre, V a, V b, V c, const Tri& t) {
    // The three half axes are taken to be perpendicular. Their directions become the coordinate
    // axes and their lengths the half sizes, so the box ends up centred on the origin.
    const V axes[3] = {unit(a), unit(b), unit(c)};
    const float h[3] = {len(a), len(b), len(c)};
    V p[3];
    for (int i = 0; i < 3; ++i) {
        const V d = sub(t.v[i], centre);
        p[i] = {dot(d, axes[0]), dot(d, axes[1]), dot(d, axes[2])};
    }
    auto separated = [&](V axis) {
        // Parallel edges give a cross product near zero. On such an axis all projections are close
        // to zero and rounding could fake a gap, so it never counts as separating.
        if (dot(axis, axis) < 1e-12f) return false;
        // The box covers -r to r on the axis. The axis need not have unit length, because r and
        // the corners' projections scale alike.
        const float r = h[0] * std::fabs(axis[0]) + h[1] * std::fabs(axis[1]) + h[2] * std::fabs(axis[2]);
        const float q0 = dot(p[0], axis), q1 = dot(p[1], axis), q2 = dot(p[2], axis);
        // The comparisons are strict, so shapes that merely touch are not separated.
        return std::min({q0, q1, q2}) > r || std::max({q0, q1, q2}) < -r;
    };
    const V e[3] = {sub(p[1], p[0]), sub(p[2], p[1]), sub(p[0], p[2])};
    const V box_axes[3] = {V{1, 0, 0}, V{0, 1, 0}, V{0, 0, 1}};
    for (const V& u : box_axes)
        if (separated(u)) return false;
    // The triangle's normal. With the three box axes before it and the nine edge pairs after it,
    // 13 axes are tried; two convex shapes with no gap on any of them overlap.
    if (separated(cross(e[0], e[1]))) return false;
    for (const V& u : box_axes)
        for (const V& ed : e)
            if (separated(cross(u, ed))) return false;
    return true;
}

// Ericson's closest point on a triangle.
V closest_on_triangle(V p, const Tri& t) {
    const V a = t.v[0], b = t.v[1], c = t.v[2];
    const V ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    // The point lies behind the corner along both edges that leave it, so no point of the triangle
    // is nearer than the corner. The tests for b and c follow the same pattern.
    if (d1 <= 0 && d2 <= 0) return a;
    const V bp = sub(p, b);
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    // The divisor d1 - d3 is the squared length of ab. For corners (0,0,0), (2,0,0), (0,2,0) and
    // the point (1,-1,0), d1 = 2 and d3 = -2 give 2 / 4, halfway along: (1,0,0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return add(a, mul(ab, d1 / (d1 - d3)));
    const V cp = sub(p, c);
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return add(a, mul(ac, d2 / (d2 - d6)));
    const float va = d3 * d6 - d5 * d4;
    // The two differences are the point's progress along bc measured from b and from c; their sum
    // is the squared length of bc.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return add(b, mul(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // With the corner and edge regions ruled out, the nearest point is inside the face, and va, vb
    // and vc are its corner weights before scaling. A triangle without area would make their sum
    // zero, so callers have to keep such triangles out.
    const float denom = 1.0f / (va + vb + vc);
    return add(a, add(mul(ab, vb * denom), mul(ac, vc * denom)));
}

// Any sample of the triangle inside the cone of the given cosine: a grid
// over the face and a much finer run along each edge, where a cone whose
// apex lies close to the triangle may cut only a short piece.
bool sampled_cone_hit(V d, V apex, float cos_angle, const Tri& t, int steps) {
    const float k = cos_angle * cos_angle;
    auto inside = [&](V q) {
        const V r = sub(q, apex);
        const float along = dot(d, r);
        // Squaring both sides avoids the root but loses the sign, so points behind the apex are
        // dropped first. This needs a unit d and a cosine that is not negative. The apex itself
        // counts as inside.
        return along >= 0 && along * along >= k * dot(r, r);
    };
    // The two weights sum to at most 1, which keeps the samples within the triangle; 80 steps give
    // 81 * 82 / 2 = 3321 of them.
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j) {
            const float u = float(i) / steps, v = float(j) / steps;
            if (inside(add(t.v[0], add(mul(sub(t.v[1], t.v[0]), u), mul(sub(t.v[2], t.v[0]), v))))) return true;
        }
    // With 80 steps each edge is cut into 16000 pieces.
    const int fine = steps * 200;
    for (int e = 0; e < 3; ++e)
        for (int i = 0; i <= fine; ++i)
            if (inside(add(t.v[e], mul(sub(t.v[(e + 1) % 3], t.v[e]), float(i) / fine)))) return true;
    // No hit means that no sample fell inside; a sliver between samples can still be missed, so
    // one answer alone is not proof of a miss.
    return false;
}

struct Random {
    // The fixed seed repeats the same sequence on each run, so a reported case number can be found
    // again.
    std::mt19937 rng{12345};
    float operator()(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // Braced lists are evaluated left to right, which fixes the order of the three draws; function
    // arguments would not guarantee that.
    V vec(float lo, float hi) { return {(*this)(lo, hi), (*this)(lo, hi), (*this)(lo, hi)}; }
    Tri tri(float spread) { return {{vec(-spread, spread), vec(-spread, spread), vec(-spread, spread)}}; }
};

TEST(GeometryPrimitives, BoxTestAgreesWithBoxSpaceAxes) {
    Random r;
    int hits = 0, compared = 0;
    for (int n = 0; n < 4000; ++n) {
        const Tri t = r.tri(3);
        // Crossing a0 with a second random vector gives a direction perpendicular to it, and c0
        // completes the set, already of unit length. The scaling below then sets half sizes from
        // 0.2 to 2.
        const V a0 = unit(r.vec(-1, 1)), b0 = unit(cross(a0, r.vec(-1, 1)));
        const V c0 = cross(a0, b0);
        const V a = mul(a0, r(0.2f, 2)), b = mul(b0, r(0.2f, 2)), c = mul(c0, r(0.2f, 2));
        const V m = r.vec(-4, 4);
        // Only cases that keep their answer when the box grows or shrinks by 3%.
        const bool small = box_space_overlap(m, mul(a, 0.97f), mul(b, 0.97f), mul(c, 0.97f), t);
        const bool large = box_space_overlap(m, mul(a, 1.03f), mul(b, 1.03f), mul(c, 1.03f), t);
        if (small != large) continue;
        ++compared;
        hits += small;
        EXPECT_EQ(triangle_box_overlap(m.data(), a.data(), b.data(), c.data(), t.v[0].data(), t.v[1].data(),
                                       t.v[2].data()),
                  small ? 1 : 0)
            << "case " << n;
    }
    // Without these bounds a routine that gives one constant answer could agree with a lopsided
    // set of cases. They also fail when no case was compared, since hits would have to exceed 0.
    EXPECT_GT(hits, compared / 10);
    EXPECT_LT(hits, compared * 9 / 10);
}

TEST(GeometryPrimitives, SphereTestAgreesWithClosestPoint) {
    Random r;
    int hits = 0, compared = 0;
    for (int n = 0; n < 4000; ++n) {
        const Tri t = r.tri(3);
        // The cross product's length is twice the area, so triangles smaller than 0.25 are passed
        // over; their normal and the divisions in closest_on_triangle would be unreliable.
        if (len(cross(sub(t.v[1], t.v[0]), sub(t.v[2], t.v[0]))) < 0.5f) continue;
        const V m = r.vec(-4, 4);
        const float radius = r(0.1f, 2.5f);
        const float d = len(sub(m, closest_on_triangle(m, t)));
        // Within 0.05 of touching, rounding could decide either way, so the case is not compared.
        if (std::fabs(d - radius) < 0.05f) continue;
        ++compared;
        hits += d < radius;
        EXPECT_EQ(sphere_polygon_test(t.data(), m.data(), 3, radius), d < radius ? 1 : 0) << "case " << n;
    }
    EXPECT_GT(hits, compared / 10);
    EXPECT_LT(hits, compared * 9 / 10);
}

TEST(GeometryPrimitives, ConeTestAgreesWithSampling) {
    Random r;
    int hits = 0, compared = 0;
    // A sampled miss costs 3321 face points and 48003 edge points, and up to two cones are sampled
    // per case, so the number of cases is set by cases_for_this_build.
    for (int n = 0; n < cases_for_this_build(1500); ++n) {
        const Tri t = r.tri(3);
        const V apex = r.vec(-5, 5);
        const V d = unit(r.vec(-1, 1));
        // Even after 0.05 is taken off or added, the angle stays between 0.05 and 0.95, short of a
        // right angle, so the cosine is positive as the squared comparison needs.
        const float angle = r(0.1f, 0.9f);
        // Robust cases only: the answer holds for a cone 0.05 rad narrower and wider.
        const bool narrow = sampled_cone_hit(d, apex, std::cos(angle - 0.05f), t, 80);
        const bool wide = sampled_cone_hit(d, apex, std::cos(angle + 0.05f), t, 80);
        // Disagreement means that the triangle lies near the cone's surface, where the sampling
        // and the exact test may differ.
        if (narrow != wide) continue;
        ++compared;
        hits += narrow;
        EXPECT_EQ(triangle_cone_test(d.data(), apex.data(), std::cos(angle), t.data()), narrow ? 1 : 0)
            << "case " << n << " tri " << t.v[0][0] << " " << t.v[0][1] << " " << t.v[0][2] << " " << t.v[1][0] << " " << t.v[1][1] << " " << t.v[1][2] << " " << t.v[2][0] << " " << t.v[2][1] << " " << t.v[2][2] << " apex " << apex[0] << " " << apex[1] << " " << apex[2] << " d " << d[0] << " " << d[1] << " " << d[2] << " angle " << angle;
    }
    // The accepted share of hits is wider than in the box and sphere tests: from 5 to 95 percent
    // of the compared cases.
    EXPECT_GT(hits, compared / 20);
    EXPECT_LT(hits, compared * 19 / 20);
}

}  // namespace

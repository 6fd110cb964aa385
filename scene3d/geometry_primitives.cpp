// The single-shape tests in single precision. Intermediate vectors are locals,
// so the tests may run from any thread and nest.
#include "scene3d/geometry_primitives.h"

#include <algorithm>
#include <cmath>

#include "scene3d/vec3.h"

namespace {
Vec3 corner(const float* c, int i) { return vec3_load(c + 3 * i); }

// Every threshold below is a fraction of the face's own size, the squared
// length of its longest edge, so a face gives the same verdicts at 1e-4 as
// at 1: fixed lengths made whole faces under about 2 cm look like points.
// A way from the point to a corner at most this fraction of that size (a
// point within about 3e-4 of the size from the corner) sees no angle.
constexpr float CORNER_SHORTEST_SQUARED = 1e-7f;
// A face whose squared normal is at most this fraction of its squared size
// squared (one angle under about 3e-4 rad) is a sliver whose normal is
// rounding noise: its edges, within that width of all of it, decide.
constexpr float FACE_FLATTEST_SQUARED = 1e-7f;

float longest_edge_squared(const float* c, int n) {
    float s2 = 0.0f;
    for (int i = 0; i < n; ++i) {
        const Vec3 e = corner(c, (i + 1) % n) - corner(c, i);
        s2 = std::max(s2, dot(e, e));
    }
    return s2;
}

float corner_length(Vec3 v, float shortest2) {
    const float l2 = dot(v, v);
    return l2 > shortest2 ? std::sqrt(l2) : 0.0f;
}

int angle_sum_inside(Vec3 p, const float* c, int n, float size2) {
    const float shortest2 = CORNER_SHORTEST_SQUARED * size2;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const Vec3 a = corner(c, i) - p, b = corner(c, (i + 1) % n) - p;
        const float la = corner_length(a, shortest2), lb = corner_length(b, shortest2);
        float angle = 0.0f;
        // Rounding can push the cosine just past 1; acos would give NaN and
        // one NaN term would put every point outside.
        if (la != 0.0f && lb != 0.0f) angle = std::acos(std::clamp(dot(a, b) / (la * lb), -1.0f, 1.0f));
        sum += angle;
    }
    return sum >= 6.2203536f ? 1 : 0;
}

// Whether the axis from p along d passes through the face in front of p.
// The signed volumes the axis makes with the corners' edges, as seen from p,
// are the barycentric weights of its crossing: all of one sign, it crosses
// the face, and the depths along d so weighted say on which side of p. They
// are taken in double from the float corners' exact differences, so they
// keep their sign wherever the float inputs decide it (the float plane test
// let the axis through slivers from beside them). A face with no area has
// weights that differ in sign or are all zero: it is met by its edges only.
bool axis_pierces_face(const float d3[3], const float p3[3], const float tri[9]) {
    const Vec3d d = vec3d_load(d3), p = vec3d_load(p3);
    const Vec3d a[3] = {vec3d_load(tri) - p, vec3d_load(tri + 3) - p, vec3d_load(tri + 6) - p};
    double w[3], sum = 0, depth = 0;
    for (int i = 0; i < 3; ++i) {
        w[i] = dot(d, cross(a[(i + 1) % 3], a[(i + 2) % 3]));
        sum += w[i];
        depth += w[i] * dot(d, a[i]);
    }
    if (sum > 0) return w[0] >= 0 && w[1] >= 0 && w[2] >= 0 && depth >= 0;
    if (sum < 0) return w[0] <= 0 && w[1] <= 0 && w[2] <= 0 && depth <= 0;
    return false;
}

}  // namespace

void segment_plane_intersect(float out[3], const float n3[3], const float seg[6], float d) {
    const Vec3 n = vec3_load(n3), p0 = vec3_load(seg), p1 = vec3_load(seg + 3);
    const Vec3 u = vec3_normalised(p1 - p0);
    const float den = dot(n, u);
    Vec3 r = p0;
    if (den != 0.0f) r = p0 + u * (-(dot(n, p0) + d) / den);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

int point_in_polygon_angle_sum(const float p3[3], const float* c, int n) {
    return angle_sum_inside(vec3_load(p3), c, n, longest_edge_squared(c, n));
}

int segment_polygon_intersect(const float* c, const float seg[6], int n) {
    if (n < 3) return 0;
    const Vec3 v0 = corner(c, 0);
    const Vec3 nv = vec3_normalised(cross(corner(c, 2) - v0, corner(c, 1) - v0));
    const float d = -dot(nv, v0);
    if ((dot(nv, vec3_load(seg)) + d) * (dot(nv, vec3_load(seg + 3)) + d) >= 0.0f) return 0;
    const float n3[3] = {nv.x, nv.y, nv.z};
    float hit[3];
    segment_plane_intersect(hit, n3, seg, d);
    return point_in_polygon_angle_sum(hit, c, n);
}

int sphere_plane_classify(const float m[3], const float n3[3], const float q[3], float r, float* dist) {
    const Vec3 n = vec3_load(n3);
    // The difference first: far from the origin n·M and n·Q are large and
    // nearly equal, and their rounding is more than the gap between them.
    const float dd = dot(n, vec3_load(m) - vec3_load(q));
    *dist = dd;
    if (r > std::fabs(dd)) return 1;
    if (dd > r) return 2;
    return 0;
}

int edge_sphere_intersect(const float m3[3], const float* c, int n, float r) {
    const Vec3 m = vec3_load(m3);
    for (int i = 0; i < n; ++i) {
        const Vec3 a = corner(c, i), b = corner(c, (i + 1) % n);
        const Vec3 ab = b - a;
        const float len = std::sqrt(dot(ab, ab));
        // An edge of any length has its direction: the foot is kept on the
        // edge, so even a direction that is all rounding finds a point of it.
        Vec3 x = a;
        if (len > 0.0f) {
            const float s = dot(ab, m - a) / len;
            if (s >= len)
                x = b;
            else if (s > 0.0f)
                x = a + ab * (s / len);
        }
        const Vec3 mx = m - x;
        if (r > std::sqrt(dot(mx, mx))) return 1;
    }
    return 0;
}

// The plane's normal and the centre's height over it are taken in double:
// far from the origin, or with the centre far along a large face, the float
// normal's rounding tilts the plane by more than a small sphere's radius.
int sphere_polygon_test(const float* c, const float m3[3], int n, float r) {
    if (n < 3) return 0;
    const Vec3d m = vec3d_load(m3), v0 = vec3d_load(c);
    const double size2 = longest_edge_squared(c, n);
    const Vec3d normal = cross(vec3d_load(c + 6) - v0, vec3d_load(c + 3) - v0);
    const double nn = dot(normal, normal);
    if (!(nn > FACE_FLATTEST_SQUARED * size2 * size2)) return edge_sphere_intersect(m3, c, n, r);
    const Vec3d nv = normal * (1.0 / std::sqrt(nn));
    const double dist = dot(nv, m - v0);
    if (!(r > std::fabs(dist))) return 0;
    const Vec3d foot = m - nv * dist;
    if (angle_sum_inside({float(foot.x), float(foot.y), float(foot.z)}, c, n, float(size2))) return 1;
    return edge_sphere_intersect(m3, c, n, r);
}

int triangle_box_overlap(const float centre[3], const float a3[3], const float b3[3], const float c3[3],
                         const float p0[3], const float p1[3], const float p2[3]) {
    // Corners from the box's centre: projections of far-away points onto an
    // axis would be large and nearly equal, their gap lost to rounding.
    const Vec3 m = vec3_load(centre), a = vec3_load(a3), b = vec3_load(b3), c = vec3_load(c3);
    const Vec3 v0 = vec3_load(p0) - m, v1 = vec3_load(p1) - m, v2 = vec3_load(p2) - m;
    const Vec3 e0 = v1 - v0, e1 = v2 - v1, e2 = v0 - v2;
    const Vec3 axes[13] = {a,           b,           c,           cross(e0, v2 - v0), cross(a, e0),
                         cross(a, e1), cross(a, e2), cross(b, e0), cross(b, e1),      cross(b, e2),
                         cross(c, e0), cross(c, e1), cross(c, e2)};
    for (const Vec3& l : axes) {
        const float rho = std::fabs(dot(a, l)) + std::fabs(dot(b, l)) + std::fabs(dot(c, l));
        const float d0 = dot(v0, l), d1 = dot(v1, l), d2 = dot(v2, l);
        const float lo = std::min({d0, d1, d2}), hi = std::max({d0, d1, d2});
        if (hi < -rho || lo > rho) return 0;
    }
    return 1;
}

// Taken in double from the float corners' exact differences: a point X is in
// the cone when (d.X)^2 - cos^2 |d|^2 |X|^2 >= 0, a difference that is all
// of |X|^2 sin^2 of the half angle at most (8e-7 of the terms for a cone of
// 0.05 degrees), and along an edge long beside its distance from the apex
// the terms are |e|^2 large. In float, rounding decided it for cones under
// about a degree (a 0.15 degree cone missed a face 0.13 degrees off its
// axis); in double it holds to about 1e-16 of those terms. The axis's
// length is taken in too: a float axis made unit is 1 only to a few 1e-8,
// which moved a narrow cone's edge by a few per cent of its half angle.
int triangle_cone_test(const float d3[3], const float p3[3], double cos_angle, const float tri[9]) {
    const Vec3d d = vec3d_load(d3), p = vec3d_load(p3);
    const Vec3d v[3] = {vec3d_load(tri), vec3d_load(tri + 3), vec3d_load(tri + 6)};
    const double k = cos_angle * cos_angle * dot(d, d);
    Vec3d delta[3];
    double av[3], t[3] = {0, 0, 0};
    int side = 0;
    for (int i = 0; i < 3; ++i) {
        delta[i] = v[i] - p;
        av[i] = dot(d, delta[i]);
        if (av[i] >= 0.0) {
            t[i] = av[i] * av[i] - k * dot(delta[i], delta[i]);
            if (t[i] >= 0.0) return 1;
            side |= 1 << i;
        }
    }
    const Vec3d e0 = v[1] - v[0], e1 = v[2] - v[0], e2 = v[2] - v[1];
    // One edge from base vertex i along e to vertex j; bits bi and bj of side.
    auto edge = [&](int i, int j, Vec3d e) {
        const int bi = 1 << i, bj = 1 << j;
        if (!(side & (bi | bj))) return false;
        const double ade = av[j] - av[i];
        const double c2 = ade * ade - k * dot(e, e);
        if (!(c2 < 0.0)) return false;
        const double c1 = ade * av[i] - k * dot(e, delta[i]);
        if ((side & bi) && (side & bj)) return 0.0 <= c1 && c1 <= -c2 && c1 * c1 >= t[i] * c2;
        if (side & bi) return 0.0 <= c1 && c2 * av[i] <= c1 * ade && c1 * c1 >= t[i] * c2;
        if (c1 <= -c2 && c2 * av[i] <= c1 * ade) {
            t[i] = av[i] * av[i] - k * dot(delta[i], delta[i]);
            return c1 * c1 >= t[i] * c2;
        }
        return false;
    };
    if (edge(0, 1, e0) || edge(0, 2, e1) || edge(1, 2, e2)) return 1;
    if (side > 0 && axis_pierces_face(d3, p3, tri)) return 1;
    return 0;
}

int sphere_box_test(const float p[3], float r2, float hx, float hy, float hz) {
    const float h[3] = {hx, hy, hz};
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (p[i] < -h[i])
            s += (p[i] + h[i]) * (p[i] + h[i]);
        else if (p[i] > h[i])
            s += (p[i] - h[i]) * (p[i] - h[i]);
    }
    return s <= r2 ? 1 : 0;
}

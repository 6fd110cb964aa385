// The camera and projection arithmetic against a plain double-precision
// reference written here from the formulas: the look-at view, the frustum
// and ortho matrices, projection to the window and back, and the whole road
// from eye, target and up to a window point. Inputs are seeded random cameras
// and the awkward ones: the eye a hair from the target, the view a hundredth
// of a degree from the up vector, up vectors of length 1e-4 and 1e4 (and
// further), and the exactly degenerate ones, which must give the formulas'
// zeros, never NaN. Each tolerance is a few float roundings carried through
// the condition of the problem (a side axis taken from an up vector nearly
// along the view turns by the rounding of the view over the sine between
// them), so only float rounding passes, never a different formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <random>
#include <sstream>

#include "scene3d/scene_math.h"

namespace {

// The rounding allowed per step of a formula, in float epsilons. Measured
// errors stay under a quarter of every bound below built from it.
constexpr double K = 4.0 * FLT_EPSILON;

using D3 = std::array<double, 3>;
using D16 = std::array<double, 16>;

D3 sub(D3 a, D3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 cross(D3 a, D3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(D3 a, D3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(D3 a) { return std::sqrt(dot(a, a)); }
D3 normalised_if_nonzero(D3 a) {
    const double l = norm(a);
    return l != 0.0 ? D3{a[0] / l, a[1] / l, a[2] / l} : a;
}
D3 d3(const float* p) { return {p[0], p[1], p[2]}; }
D16 d16(const float* m) {
    D16 r;
    for (int i = 0; i < 16; ++i) r[size_t(i)] = m[i];
    return r;
}
D16 abs16(const D16& m) {
    D16 r;
    for (size_t i = 0; i < 16; ++i) r[i] = std::fabs(m[i]);
    return r;
}
// a x b, column-major.
D16 mul(const D16& a, const D16& b) {
    D16 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r[size_t(c * 4 + row)] += a[size_t(k * 4 + row)] * b[size_t(c * 4 + k)];
    return r;
}
D16 add(const D16& a, const D16& b) {
    D16 r;
    for (size_t i = 0; i < 16; ++i) r[i] = a[i] + b[i];
    return r;
}
D16 scaled(const D16& a, double s) {
    D16 r;
    for (size_t i = 0; i < 16; ++i) r[i] = a[i] * s;
    return r;
}
std::array<double, 4> transform(const D16& m, const std::array<double, 4>& v) {
    std::array<double, 4> r{};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) r[size_t(row)] += m[size_t(k * 4 + row)] * v[size_t(k)];
    return r;
}

// The look-at: f = unit(eye - target), s = up x f, u = f x s, s and u then
// made unit; every one of them only when its length is not 0.
D16 ref_look_at(D3 eye, D3 target, D3 up) {
    const D3 f = normalised_if_nonzero(sub(eye, target));
    const D3 side = cross(up, f);
    const D3 rows[3] = {normalised_if_nonzero(side), normalised_if_nonzero(cross(f, side)), f};
    D16 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[size_t(c * 4 + r)] = rows[r][size_t(c)];
        m[size_t(12 + r)] = -dot(rows[r], eye);
    }
    m[15] = 1.0;
    return m;
}

// What the float look-at may be off by, element by element. The view axis
// and the translations cost a few roundings; the side and up axes come from
// up x f, whose direction turns by f's rounding over sin(up, f).
D16 look_at_bound(D3 eye, D3 target, D3 up) {
    const D3 f = normalised_if_nonzero(sub(eye, target));
    const double lu = norm(up), sine = lu != 0.0 ? norm(cross(up, f)) / lu : 0.0;
    // A side axis that is exactly zero must come out exactly zero.
    const double side = sine != 0.0 ? K * (1.0 + 1.0 / sine) : K;
    const double row[3] = {side, side + K, K};
    const double e = norm(eye);
    D16 b{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) b[size_t(c * 4 + r)] = row[r];
        b[size_t(12 + r)] = row[r] * (e + 1.0);
    }
    return b;
}

D16 ref_frustum(double l, double r, double b, double t, double n, double f) {
    D16 m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

D16 ref_ortho(double l, double r, double b, double t, double n, double f) {
    D16 m{};
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1;
    return m;
}

struct Viewport {
    int32_t v[4];
};

// World point to window: x right, y down from the window's top with the
// viewport's top edge at v[1], z 0..1; nothing when the point lands at w = 0.
std::optional<D3> ref_project(D3 p, const Viewport& vp, const D16& proj, const D16& view) {
    const auto c = transform(proj, transform(view, {p[0], p[1], p[2], 1.0}));
    if (c[3] == 0.0) return std::nullopt;
    const double w = vp.v[2], h = vp.v[3];
    return D3{vp.v[0] + w * (1 + c[0] / c[3]) * 0.5, vp.v[1] + h - (1 + c[1] / c[3]) * h * 0.5,
              (1 + c[2] / c[3]) * 0.5};
}

// The cofactor inverse; nothing when the determinant is 0.
std::optional<D16> ref_invert(const D16& m) {
    auto minor = [&](int skip_col, int skip_row) {
        double a[9];
        int k = 0;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                if (c != skip_col && r != skip_row) a[k++] = m[size_t(c * 4 + r)];
        return a[0] * (a[4] * a[8] - a[7] * a[5]) - a[3] * (a[1] * a[8] - a[7] * a[2]) +
               a[6] * (a[1] * a[5] - a[4] * a[2]);
    };
    D16 inv;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) inv[size_t(c * 4 + r)] = ((r + c) % 2 ? -1.0 : 1.0) * minor(r, c);
    double det = 0;
    for (int r = 0; r < 4; ++r) det += m[size_t(r)] * inv[size_t(r * 4)];
    if (det == 0.0) return std::nullopt;
    for (double& x : inv) x /= det;
    return inv;
}

// Window point (y down from the top) back to the world through the inverse
// of projection x view; nothing for a singular camera or a result at w = 0.
std::optional<D3> ref_unproject(D3 win, const Viewport& vp, const D16& proj, const D16& view) {
    const auto inv = ref_invert(mul(proj, view));
    if (!inv) return std::nullopt;
    const double w = vp.v[2], h = vp.v[3];
    const auto o = transform(*inv, {(win[0] - vp.v[0]) / w * 2 - 1, (vp.v[1] + h - win[1]) / h * 2 - 1,
                                    win[2] * 2 - 1, 1.0});
    if (o[3] == 0.0) return std::nullopt;
    return D3{o[0] / o[3], o[1] / o[3], o[2] / o[3]};
}

// How far the float projection of p may land from the reference, given how
// far the float matrices may be from the reference ones (bp, bv): the
// errors of the clip coordinates, then of their division by w.
D3 project_bound(D3 p, const Viewport& vp, const D16& proj, const D16& view, const D16& bp, const D16& bv) {
    const std::array<double, 4> ap = {std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2]), 1.0};
    const D16 aproj = abs16(proj), aview = abs16(view);
    const auto e = transform(aview, ap);
    const auto c = transform(proj, transform(view, {p[0], p[1], p[2], 1.0}));
    const auto own = transform(aproj, e);  // the roundings of the two products
    const auto from_v = transform(aproj, transform(bv, ap));
    const auto from_p = transform(bp, e);
    double dc[4];
    for (size_t i = 0; i < 4; ++i) dc[i] = K * own[i] + from_v[i] + from_p[i];
    D3 b;
    const double scale[3] = {vp.v[2] * 0.5, vp.v[3] * 0.5, 0.5};
    for (size_t i = 0; i < 3; ++i) {
        const double dn = (dc[i] + std::fabs(c[i] / c[3]) * dc[3]) / std::fabs(c[3]);
        b[i] = scale[i] * dn + K * (std::fabs(vp.v[i]) + scale[i] * (2 + std::fabs(c[i] / c[3])));
    }
    return b;
}

// The same for unprojection: M = P V is off by its own rounding and the
// matrices' bounds, the inverse by M^-1 dM M^-1 (the cofactor inverse's own
// rounding counted as a few roundings of M), then the division by w.
D3 unproject_bound(D3 win, const Viewport& vp, const D16& proj, const D16& view, const D16& bp, const D16& bv) {
    const D16 m = mul(proj, view);
    const D16 inv = *ref_invert(m);
    const D16 aproj = abs16(proj), aview = abs16(view), ainv = abs16(inv);
    const D16 dm = add(add(scaled(mul(aproj, aview), 2 * K), mul(aproj, bv)), mul(bp, aview));
    const D16 dinv = mul(mul(ainv, dm), ainv);
    const double w = vp.v[2], h = vp.v[3];
    const std::array<double, 4> in = {(win[0] - vp.v[0]) / w * 2 - 1, (vp.v[1] + h - win[1]) / h * 2 - 1,
                                      win[2] * 2 - 1, 1.0};
    std::array<double, 4> ain, din;
    for (size_t i = 0; i < 4; ++i) {
        ain[i] = std::fabs(in[i]);
        din[i] = K * (ain[i] + 1.0);
    }
    const auto o = transform(inv, in);
    const auto from_inv = transform(dinv, ain), from_in = transform(ainv, din), own = transform(ainv, ain);
    double dof[4];
    for (size_t i = 0; i < 4; ++i) dof[i] = from_inv[i] + from_in[i] + K * own[i];
    D3 b;
    for (size_t i = 0; i < 3; ++i)
        b[i] = (dof[i] + std::fabs(o[i] / o[3]) * dof[3]) / std::fabs(o[3]) + K * std::fabs(o[i] / o[3]);
    return b;
}

std::string describe(const char* what, D3 eye, D3 target, D3 up) {
    std::ostringstream s;
    s.precision(9);
    s << what << " eye (" << eye[0] << ", " << eye[1] << ", " << eye[2] << ") target (" << target[0] << ", "
      << target[1] << ", " << target[2] << ") up (" << up[0] << ", " << up[1] << ", " << up[2] << ")";
    return s.str();
}

::testing::AssertionResult matrix_within(const float* got, const D16& want, const D16& bound) {
    for (size_t i = 0; i < 16; ++i) {
        if (std::isnan(got[i]) || !(std::fabs(got[i] - want[i]) <= bound[i]))
            return ::testing::AssertionFailure() << "element " << i << " is " << got[i] << ", expected " << want[i]
                                                 << " within " << bound[i];
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult point_within(int got_ok, const float* got, const std::optional<D3>& want, D3 bound) {
    if (!want) {
        if (got_ok == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "answered (" << got[0] << ", " << got[1] << ", " << got[2]
                                             << ") where there is no point";
    }
    if (got_ok != 1) return ::testing::AssertionFailure() << "refused a point the formulas give";
    for (size_t i = 0; i < 3; ++i)
        if (std::isnan(got[i]) || !(std::fabs(got[i] - (*want)[i]) <= bound[i]))
            return ::testing::AssertionFailure() << "coordinate " << i << " is " << got[i] << ", expected "
                                                 << (*want)[i] << " within " << bound[i];
    return ::testing::AssertionSuccess();
}

struct Camera {
    float eye[3], target[3], up[3];
    const char* kind;
};

// Seeded cameras: ordinary ones, the eye within 1e-3 of the target, the view
// within 0.01 degree of the up vector, and up vectors from 1e-20 to 1e20 long.
std::vector<Camera> random_cameras() {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> coord(-100, 100), unit(-1, 1), exponent(0, 1);
    auto direction = [&] {
        D3 d;
        do d = {unit(rng), unit(rng), unit(rng)};
        while (norm(d) < 0.1 || norm(d) > 1);
        return normalised_if_nonzero(d);
    };
    auto put = [](float* out, D3 v) {
        for (size_t i = 0; i < 3; ++i) out[i] = float(v[i]);
    };
    std::vector<Camera> cams;
    for (int i = 0; i < 400; ++i) {
        Camera c{};
        const D3 eye = {coord(rng), coord(rng), coord(rng)};
        put(c.eye, eye);
        D3 target = {coord(rng), coord(rng), coord(rng)};
        D3 up = direction();
        switch (i % 5) {
            case 0:
                c.kind = "ordinary";
                break;
            case 1: {  // eye within 1e-3 of the target
                c.kind = "eye near target";
                const double d = std::pow(10.0, -7 + 4 * exponent(rng));
                const D3 off = direction();
                target = {eye[0] + d * off[0], eye[1] + d * off[1], eye[2] + d * off[2]};
                break;
            }
            case 2: {  // the view within 0.01 degree of up, either way along it
                c.kind = "view near up";
                const D3 f = direction();
                target = {eye[0] - 10 * f[0], eye[1] - 10 * f[1], eye[2] - 10 * f[2]};
                const double angle = std::pow(10.0, -4 + 2 * exponent(rng)) * M_PI / 180;
                const D3 across = normalised_if_nonzero(cross(f, direction()));
                const double sign = i % 2 ? 1.0 : -1.0;
                for (size_t k = 0; k < 3; ++k) up[k] = sign * (std::cos(angle) * f[k] + std::sin(angle) * across[k]);
                break;
            }
            case 3:
                c.kind = "short up";
                break;
            default:
                c.kind = "long up";
                break;
        }
        put(c.target, target);
        double length = 1.0;
        if (i % 5 == 3) length = i % 2 ? 1e-4 : 1e-20;
        if (i % 5 == 4) length = i % 2 ? 1e4 : 1e20;
        if (i % 5 == 2) length = std::pow(10.0, -4 + 8 * exponent(rng));
        put(c.up, {up[0] * length, up[1] * length, up[2] * length});
        cams.push_back(c);
    }
    return cams;
}

// Exactly degenerate cameras, whose crosses come out exactly zero in float
// and in double alike: the formulas leave those axes zero.
const Camera DEGENERATE[] = {
    {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}, "eye on target"},
    {{-40, 7, 0.5f}, {-40, 7, 0.5f}, {0.3f, 0.2f, -0.9f}, "eye on target"},
    {{0, 5, 0}, {0, 0, 0}, {0, 3, 0}, "up along the view"},
    {{0, 5, 0}, {0, 0, 0}, {0, -1e-4f, 0}, "up against the view, short"},
    {{0, 5, 0}, {0, -2, 0}, {0, 1e4f, 0}, "up along the view, long"},
    {{3, 0, 0}, {-2, 0, 0}, {7, 0, 0}, "up along the view"},
    {{0, 0, -4}, {0, 0, 9}, {0, 0, 2}, "up along the view"},
    {{3, 4, 5}, {-1, 2, 0.5f}, {0, 0, 0}, "zero up"},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "all zero"},
};

// The cameras of the issue: straight above the origin, a hair off vertical.
const Camera ABOVE[] = {
    {{0, 10, 0.001f}, {0, 0, 0}, {0, 1, 0}, "above, 0.001 off"},
    {{0, 10, 0.01f}, {0, 0, 0}, {0, 1, 0}, "above, 0.01 off"},
    {{0, 10, 0.0001f}, {0, 0, 0}, {0, 1, 0}, "above, 0.0001 off"},
};

std::vector<Camera> all_cameras() {
    std::vector<Camera> all = random_cameras();
    all.insert(all.end(), std::begin(DEGENERATE), std::end(DEGENERATE));
    all.insert(all.end(), std::begin(ABOVE), std::end(ABOVE));
    return all;
}

TEST(SceneMathReference, LookAtMatchesTheFormulasForEveryCamera) {
    for (const Camera& c : all_cameras()) {
        const D3 eye = d3(c.eye), target = d3(c.target), up = d3(c.up);
        float m[16];
        make_look_at(c.eye[0], c.eye[1], c.eye[2], c.target[0], c.target[1], c.target[2], c.up[0], c.up[1],
                     c.up[2], m);
        EXPECT_TRUE(matrix_within(m, ref_look_at(eye, target, up), look_at_bound(eye, target, up)))
            << describe(c.kind, eye, target, up);
    }
}

TEST(SceneMathReference, FrustumAndOrthoMatchTheFormulas) {
    std::mt19937 rng(2901);
    std::uniform_real_distribution<float> side(0.001f, 50), exponent(-3, 3);
    for (int i = 0; i < 500; ++i) {
        // Boxes of every shape: lopsided, thin, far-reaching; near from 1e-3 to 1e3.
        const float l = -side(rng) + (i % 3 == 0 ? 60.0f : 0.0f), r = l + side(rng);
        const float b = -side(rng), t = b + side(rng);
        const float n = std::pow(10.0f, exponent(rng)), f = n + std::pow(10.0f, exponent(rng) + 1);
        D16 bound;
        float m[16];
        make_frustum_matrix(l, r, b, t, n, f, m);
        const D16 want_f = ref_frustum(l, r, b, t, n, f);
        for (size_t k = 0; k < 16; ++k) bound[k] = 4 * K * std::fabs(want_f[k]);
        EXPECT_TRUE(matrix_within(m, want_f, bound)) << l << " " << r << " " << b << " " << t << " " << n << " " << f;
        make_ortho_matrix(l, r, b, t, n, f, m);
        const D16 want_o = ref_ortho(l, r, b, t, n, f);
        for (size_t k = 0; k < 16; ++k) bound[k] = 4 * K * std::fabs(want_o[k]);
        EXPECT_TRUE(matrix_within(m, want_o, bound)) << l << " " << r << " " << b << " " << t << " " << n << " " << f;
    }
}

// A scene projection as the frame's begin makes it: perspective for a
// positive field of view, orthographic otherwise.
void scene_projection(int i, float out[16]) {
    const float near_z = i % 2 ? 0.1f : 1.0f, far_z = i % 3 ? 1000.0f : 100.0f, aspect = 640.0f / 480.0f;
    if (i % 4 == 3) {
        const float t = 100.0f * near_z * tangent_polynomial(30.0f * SCENE_PI / 360.0f);
        make_ortho_matrix(-t * aspect, t * aspect, -t, t, near_z, far_z, out);
    } else {
        const float t = near_z * tangent_polynomial((40.0f + 15.0f * float(i % 4)) * SCENE_PI / 360.0f);
        make_frustum_matrix(-t * aspect, t * aspect, -t, t, near_z, far_z, out);
    }
}

const Viewport VIEWPORTS[] = {{{0, 0, 640, 480}}, {{40, 100, 200, 150}}, {{0, 0, 1, 1}}};

// Projection and unprojection alone: the float matrices are the inputs, so
// the reference sees exactly what the float code sees.
TEST(SceneMathReference, ProjectAndUnprojectMatchTheFormulas) {
    std::mt19937 rng(2902);
    std::uniform_real_distribution<double> around(-30, 30), depth(0, 1);
    const D16 none{};
    int i = 0;
    for (const Camera& c : all_cameras()) {
        ++i;
        float proj[16], view[16];
        scene_projection(i, proj);
        make_look_at(c.eye[0], c.eye[1], c.eye[2], c.target[0], c.target[1], c.target[2], c.up[0], c.up[1],
                     c.up[2], view);
        const D16 p = d16(proj), v = d16(view);
        const Viewport& vp = VIEWPORTS[i % 3];
        const D3 target = d3(c.target);
        const float point[3] = {float(target[0] + around(rng)), float(target[1] + around(rng)),
                                float(target[2] + around(rng))};
        const auto want = ref_project(d3(point), vp, p, v);
        float got[3] = {};
        const int ok = project_point(point[0], point[1], point[2], got, vp.v, proj, view);
        const D3 pb = want ? project_bound(d3(point), vp, p, v, none, none) : D3{};
        EXPECT_TRUE(point_within(ok, got, want, pb)) << describe(c.kind, d3(c.eye), target, d3(c.up));

        const float win[3] = {float(vp.v[0] + depth(rng) * vp.v[2]), float(vp.v[1] + depth(rng) * vp.v[3]),
                              float(depth(rng))};
        const auto back = ref_unproject(d3(win), vp, p, v);
        const int back_ok = unproject_point(win[0], win[1], win[2], got, vp.v, proj, view);
        const D3 ub = back ? unproject_bound(d3(win), vp, p, v, none, none) : D3{};
        EXPECT_TRUE(point_within(back_ok, got, back, ub))
            << describe(c.kind, d3(c.eye), target, d3(c.up)) << " window " << win[0] << " " << win[1] << " "
            << win[2];
    }
}

// The whole road: eye, target and up to a window point and back, the float
// code building its own matrices, the reference its own in double.
TEST(SceneMathReference, CameraToWindowAndBackMatchesTheFormulas) {
    std::mt19937 rng(2903);
    std::uniform_real_distribution<double> around(-30, 30), depth(0, 1);
    int i = 0;
    for (const Camera& c : all_cameras()) {
        ++i;
        const D3 eye = d3(c.eye), target = d3(c.target), up = d3(c.up);
        float proj[16], view[16];
        scene_projection(i, proj);
        make_look_at(c.eye[0], c.eye[1], c.eye[2], c.target[0], c.target[1], c.target[2], c.up[0], c.up[1],
                     c.up[2], view);
        // The projection's inputs go through the scene's own float steps
        // (polynomial, products); its matrix is taken as given here and
        // checked against its formula above.
        const D16 p = d16(proj), v = ref_look_at(eye, target, up), bv = look_at_bound(eye, target, up);
        const D16 bp = scaled(abs16(p), 4 * K);
        const Viewport& vp = VIEWPORTS[i % 3];
        for (int k = 0; k < 4; ++k) {
            const float point[3] = {float(target[0] + around(rng)), float(target[1] + around(rng)),
                                    float(target[2] + around(rng))};
            const auto want = ref_project(d3(point), vp, p, v);
            float got[3] = {};
            const int ok = project_point(point[0], point[1], point[2], got, vp.v, proj, view);
            const D3 pb = want ? project_bound(d3(point), vp, p, v, bp, bv) : D3{};
            EXPECT_TRUE(point_within(ok, got, want, pb)) << describe(c.kind, eye, target, up);

            const float win[3] = {float(vp.v[0] + depth(rng) * vp.v[2]), float(vp.v[1] + depth(rng) * vp.v[3]),
                                  float(depth(rng))};
            const auto back = ref_unproject(d3(win), vp, p, v);
            const int back_ok = unproject_point(win[0], win[1], win[2], got, vp.v, proj, view);
            const D3 ub = back ? unproject_bound(d3(win), vp, p, v, bp, bv) : D3{};
            EXPECT_TRUE(point_within(back_ok, got, back, ub)) << describe(c.kind, eye, target, up);
        }
    }
}

}  // namespace

// A projection of no width, height or depth (a field of view of 0, near on
// far) holds infinities: project and unproject answer 0 and leave their
// outputs alone, never a NaN reported as a window or world point.
TEST(SceneMathReference, ADegenerateProjectionGivesNoPoint) {
    float view[16];
    make_look_at(0, 0, 5, 0, 0, 0, 0, 1, 0, view);
    const int32_t vp[4] = {0, 0, 640, 480};
    struct Box {
        float l, r, b, t, n, f;
        bool ortho;
    } boxes[] = {
        {0, 0, -1, 1, 1, 100, true},     // width 0
        {-1, 1, 0, 0, 1, 100, true},     // height 0
        {-1, 1, -1, 1, 5, 5, true},      // depth 0
        {0, 0, -1, 1, 1, 100, false},    // width 0
        {-1, 1, -1, 1, 5, 5, false},     // near on far
    };
    for (const Box& b : boxes) {
        float proj[16];
        (b.ortho ? make_ortho_matrix : make_frustum_matrix)(b.l, b.r, b.b, b.t, b.n, b.f, proj);
        float out[3] = {7, 8, 9};
        EXPECT_EQ(project_point(0.5f, 0.25f, 0, out, vp, proj, view), 0) << b.l << " " << b.r << " " << b.n;
        EXPECT_EQ(unproject_point(320, 240, 0.5f, out, vp, proj, view), 0) << b.l << " " << b.r << " " << b.n;
        EXPECT_EQ(out[0], 7);
        EXPECT_EQ(out[1], 8);
        EXPECT_EQ(out[2], 9);
    }
}

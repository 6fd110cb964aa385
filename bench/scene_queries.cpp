// Scene questions, each beside the loop a user would write instead: rays from
// 1k origins against a 10k-triangle model beside a two-sided Moller-Trumbore
// loop over the same triangles; sphere and box collisions beside a
// closest-point loop and a box-space separating-axis loop; cones beside a
// per-face loop (corners, the axis through the face, the point of each edge
// nearest the axis in angle); level matrix builds beside GLM forming the
// same products. Answers are compared once before timing and the
// disagreements reported as counters.
#include <benchmark/benchmark.h>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "scene3d/rainbows3d.h"
#include "scene3d/transform_stack.h"

namespace {

constexpr int OBJECT = 7;

// The shared questions. The ray, shape and cone arrays run in parallel by case number k, 1000
// entries each, so a query and its baseline given the same k get the same input.
struct Model {
    Rainbows3D scene{nullptr};
    std::vector<glm::vec3> ray_origins, ray_dirs, centres;
    std::vector<float> radii;
    std::vector<glm::vec3> half_a, half_b, half_c;
    std::vector<glm::vec3> cone_axes;
    std::vector<float> cone_angles;

    Model() {
        // A bumpy 71 x 71 grid: 10k triangles between z = -1 and 1.
        SceneObject* slot = scene.object_slot(OBJECT);
        growlist_append(&slot->meshes, MeshObjectX{});
        MeshFrame frame;
        const int n = 71;
        // Height depends on x and y alone, so cells that share a corner compute the same z there
        // and the surface has no cracks for a ray to slip through.
        auto height = [](float x, float y) { return std::sin(x * 0.7f) * std::cos(y * 0.5f); };
        auto add = [&](float x, float y) {
            MeshVertex v{};
            v.x = x;
            v.y = y;
            v.z = height(x, y);
            vertex_list_append(&frame.triangles, v);
        };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Centres the grid on the origin: x and y run from -35.5 to 35.5. The 71 x 71
                // cells of two triangles make 10082 triangles.
                const float x = float(i) - n / 2.0f, y = float(j) - n / 2.0f;
                add(x, y), add(x + 1, y), add(x + 1, y + 1);
                add(x, y), add(x + 1, y + 1), add(x, y + 1);
            }
        growlist_append(&slot->meshes[0].frames, std::move(frame));
        // Needs the frame already in the mesh with its triangles complete; vertices added later
        // would not be in these bounds.
        mesh_compute_frame_bounds(&slot->meshes[0]);
        slot->in_use = 1;
        // The fixed seed makes runs of one build ask the same questions. The distributions below
        // share this generator, so adding or reordering a draw changes the cases that follow it.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-30, 30), jitter(-0.3f, 0.3f), r(0.2f, 1.5f);
        for (int k = 0; k < 1000; ++k) {
            // Origins sit at z = 5, above the model's top at 1. Down to z = -1 a ray drifts at
            // most 0.3 * 6 = 1.8 sideways on each axis, so from within 30 of the centre it stays
            // over the grid.
            ray_origins.push_back({u(rng), u(rng), 5.0f});
            ray_dirs.push_back(glm::normalize(glm::vec3(jitter(rng), jitter(rng), -1.0f)));
            // Centres lie between z = -1.8 and 1.8, around the surface, so the shapes can hit or
            // miss.
            centres.push_back({u(rng), u(rng), jitter(rng) * 6.0f});
            radii.push_back(r(rng));
            const glm::vec3 a = glm::normalize(glm::vec3(u(rng), u(rng), u(rng)));
            // The cross product makes b perpendicular to a, and cross(a, b) below gives the third
            // unit axis. The half axes must stay mutually perpendicular, because box_space_hit
            // reads box coordinates as plain dot products with them.
            const glm::vec3 b = glm::normalize(glm::cross(a, glm::vec3(u(rng), u(rng), u(rng))));
            half_a.push_back(a * r(rng));
            half_b.push_back(b * r(rng));
            half_c.push_back(glm::cross(a, b) * r(rng));
        }
        // Cones from the ray origins, half of them down at the model and
        // half up and away from it (each face is tested), 1 to 20 degrees.
        std::uniform_real_distribution<float> angle(1, 20);
        for (int k = 0; k < 1000; ++k) {
            // Even k points down and odd k up. An upward axis tilts at most about 23 degrees, and
            // with a half angle of 20 the cone still stays above its origin, so odd cases are sure
            // misses that cannot end early on a hit.
            cone_axes.push_back(glm::normalize(glm::vec3(jitter(rng), jitter(rng), k % 2 ? 1.0f : -1.0f)));
            cone_angles.push_back(angle(rng));
        }
    }
    const VertexList& triangles() { return scene.object_slot(OBJECT)->meshes[0].frames[0].triangles; }
};

Model& model() {
    // Built on the first call and kept for later benchmarks, which fetch it before their timed
    // loops so that the building is not measured.
    static Model m;
    return m;
}

glm::vec3 pos(const MeshVertex& v) { return {v.x, v.y, v.z}; }

// Nearest positive distance, else the nearest negative, 0 for none.
float moller_trumbore_nearest(const VertexList& t, glm::vec3 o, glm::vec3 d) {
    float front = 0, back = 0;
    // Three vertices make a face; an incomplete triple at the end is ignored, and an empty list
    // gives 0.
    for (int32_t i = 0; i + 2 < t.count; i += 3) {
        const glm::vec3 v0 = pos(t[i]), e1 = pos(t[i + 1]) - v0, e2 = pos(t[i + 2]) - v0;
        const glm::vec3 p = glm::cross(d, e2);
        const float det = glm::dot(e1, p);
        // Zero means the ray is parallel to the face or the face has no area, so there is no
        // single crossing to divide out. Either sign of det passes, which makes the test
        // two-sided.
        if (det == 0.0f) continue;
        const float inv = 1.0f / det;
        const glm::vec3 s = o - v0;
        const float u = glm::dot(s, p) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(d, q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float dist = glm::dot(e2, q) * inv;
        // Zero doubles as "nothing found yet". Crossings at 6, 4 and -2 give 4; crossings at -5
        // and -2 alone give -2. These are lengths only because d is a unit vector.
        if (dist > 0 && (front == 0 || dist < front)) front = dist;
        if (dist < 0 && (back == 0 || dist > back)) back = dist;
    }
    return front != 0 ? front : back;
}

// Finds which region of the triangle p projects into, corners and edges before the face, and
// returns the nearest point there. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (2,-1,3), d1
// = 8, d3 = -8 and vc = -64 choose edge ab, and 8 / 16 along it gives (2,0,0). The order matters:
// later tests rely on the earlier regions being ruled out.
glm::vec3 closest_on_triangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Only the face is left, and va, vb and vc are the unscaled weights of a, b and c. For p =
    // (1,1,3) in the same triangle they are 128, 64 and 64, so b and c weigh a quarter each and
    // the point is (1,1,0).
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

bool closest_point_hit(const VertexList& t, glm::vec3 m, float r) {
    for (int32_t i = 0; i + 2 < t.count; i += 3) {
        const glm::vec3 q = closest_on_triangle(m, pos(t[i]), pos(t[i + 1]), pos(t[i + 2]));
        // Squared lengths save the root. The comparison is strict, so a sphere that just touches a
        // face does not count as a hit.
        if (glm::dot(q - m, q - m) < r * r) return true;
    }
    return false;
}

// The triangle moved into the box's frame against the box of its half lengths.
bool box_space_hit(const VertexList& t, glm::vec3 m, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    // The half axes must not have zero length, or normalizing them divides by zero.
    const glm::vec3 ax[3] = {glm::normalize(a), glm::normalize(b), glm::normalize(c)};
    const glm::vec3 h(glm::length(a), glm::length(b), glm::length(c));
    for (int32_t i = 0; i + 2 < t.count; i += 3) {
        glm::vec3 p[3];
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 d = pos(t[i + k]) - m;
            p[k] = {glm::dot(d, ax[0]), glm::dot(d, ax[1]), glm::dot(d, ax[2])};
        }
        auto separated = [&](glm::vec3 l) {
            // The box's reach along l. With h = (1,2,3) and l = (0,1,0) it is 2, so a triangle
            // whose y values are 2.5, 3 and 4 is separated. l need not be a unit vector, since
            // both sides scale with it.
            const float r = glm::dot(h, glm::abs(l));
            const float q0 = glm::dot(p[0], l), q1 = glm::dot(p[1], l), q2 = glm::dot(p[2], l);
            // Strict comparisons make touching count as overlap. They also make a zero axis, from
            // parallel edges, separate nothing: 0 > 0 is false.
            return std::min({q0, q1, q2}) > r || std::max({q0, q1, q2}) < -r;
        };
        const glm::vec3 e[3] = {p[1] - p[0], p[2] - p[1], p[0] - p[2]};
        // The three box axes and the triangle's normal come first, then the nine products of a box
        // axis with a triangle edge below. One separating axis clears the triangle; a hit needs
        // all thirteen to fail.
        bool sep = separated({1, 0, 0}) || separated({0, 1, 0}) || separated({0, 0, 1}) ||
                   separated(glm::cross(e[0], e[1]));
        for (int u = 0; u < 3 && !sep; ++u)
            for (int k = 0; k < 3 && !sep; ++k) {
                glm::vec3 axis(0);
                axis[u] = 1;
                sep = separated(glm::cross(axis, e[k]));
            }
        if (!sep) return true;
    }
    return false;
}

// Whether the cone from p along the unit axis d, of half angle theta in
// degrees, meets the triangle: a corner inside it, the axis through the
// face in front of p, or the point of an edge whose angle to the axis is
// least (where d.X / |X| along the edge peaks: a linear equation) inside it.
bool plain_cone_hit(const VertexList& t, glm::vec3 p, glm::vec3 d, float theta) {
    const float c = std::cos(glm::radians(theta));
    // Compares cosines without an arc cosine or a division. A point at the apex itself counts as
    // inside, as 0 >= 0.
    auto inside = [&](glm::vec3 x) { return glm::dot(d, x) >= c * glm::length(x); };
    for (int32_t i = 0; i + 2 < t.count; i += 3) {
        // Corners are taken relative to p, so the apex is the origin in the tests below.
        const glm::vec3 v[3] = {pos(t[i]) - p, pos(t[i + 1]) - p, pos(t[i + 2]) - p};
        if (inside(v[0]) || inside(v[1]) || inside(v[2])) return true;
        const glm::vec3 e1 = v[1] - v[0], e2 = v[2] - v[0], q = glm::cross(d, e2);
        const float det = glm::dot(e1, q);
        if (det != 0.0f) {
            // The Moller-Trumbore test again with the ray starting at the origin, hence -v[0]. It
            // catches a cone that passes through the middle of a large face without reaching its
            // corners or edges.
            const float u = -glm::dot(v[0], q) / det;
            const glm::vec3 r = glm::cross(-v[0], e1);
            const float w = glm::dot(d, r) / det;
            if (u >= 0 && w >= 0 && u + w <= 1 && glm::dot(e2, r) / det >= 0) return true;
        }
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 a = v[k], e = v[(k + 1) % 3] - a;
            const float de = glm::dot(d, e), da = glm::dot(d, a), ae = glm::dot(a, e);
            const float den = de * ae - da * glm::dot(e, e);
            if (den == 0.0f) continue;
            // Setting the derivative of d.X / |X| to zero cancels the squared terms and leaves
            // this quotient. With d = (0,0,1), a = (-2,1,4) and e = (4,0,0), s = -32 / -64 = 0.5
            // gives the point (0,1,4), 14 degrees off the axis, while both ends are 29 degrees
            // off; a 20 degree cone meets only the edge's middle.
            const float s = (da * ae - de * glm::dot(a, a)) / den;
            // The ends are corners and were tested above. If s is the widest angle instead of the
            // least, inside still decides on a real point of the edge, so it cannot give a false
            // hit.
            if (s > 0 && s < 1 && inside(a + e * s)) return true;
        }
    }
    return false;
}

// Times question(k) over the n cases in turn, with the count of cases where
// differs(k) says it disagrees with the baseline, found once beforehand.
template <class Question, class Differs>
void time_checked(benchmark::State& state, size_t n, Question question, Differs differs) {
    int disagree = 0;
    // Goes through the n cases outside the timed loop. The library may call a benchmark function
    // several times while it settles the iteration count, and this check then runs again each
    // time.
    for (size_t k = 0; k < n; ++k) disagree += differs(k);
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(question(k));
        // Wraps round after the last case, so n must not be zero. A run of fewer than n iterations
        // times only the first cases.
        k = (k + 1) % n;
    }
    state.counters["disagree"] = disagree;
}

// Times a baseline over the n cases in turn.
template <class Question>
void time_baseline(benchmark::State& state, size_t n, Question question) {
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(question(k));
        k = (k + 1) % n;
    }
}

float ray_ours(Model& m, size_t k) {
    const glm::vec3 o = m.ray_origins[k], d = m.ray_dirs[k];
    return m.scene.ray_object_distance(OBJECT, 0, o.x, o.y, o.z, d.x, d.y, d.z);
}
float ray_baseline(Model& m, size_t k) {
    return moller_trumbore_nearest(m.triangles(), m.ray_origins[k], m.ray_dirs[k]);
}

void BM_RayObjectDistance(benchmark::State& state) {
    Model& m = model();
    time_checked(state, m.ray_origins.size(), [&](size_t k) { return ray_ours(m, k); },
                 [&](size_t k) { return std::fabs(ray_ours(m, k) - ray_baseline(m, k)) > 1e-3f; });
}
BENCHMARK(BM_RayObjectDistance);

void BM_RayMollerTrumbore(benchmark::State& state) {
    Model& m = model();
    time_baseline(state, m.ray_origins.size(), [&](size_t k) { return ray_baseline(m, k); });
}
BENCHMARK(BM_RayMollerTrumbore);

int sphere_ours(Model& m, size_t k) {
    const glm::vec3 c = m.centres[k];
    return m.scene.test_object_sphere(OBJECT, 0, m.radii[k], c.x, c.y, c.z);
}
bool sphere_baseline(Model& m, size_t k) { return closest_point_hit(m.triangles(), m.centres[k], m.radii[k]); }

void BM_SphereCollision(benchmark::State& state) {
    Model& m = model();
    time_checked(state, m.centres.size(), [&](size_t k) { return sphere_ours(m, k); },
                 [&](size_t k) { return (sphere_ours(m, k) != 0) != sphere_baseline(m, k); });
}
BENCHMARK(BM_SphereCollision);

void BM_SphereClosestPoint(benchmark::State& state) {
    Model& m = model();
    time_baseline(state, m.centres.size(), [&](size_t k) { return sphere_baseline(m, k); });
}
BENCHMARK(BM_SphereClosestPoint);

int box_ours(Model& m, size_t k) {
    const glm::vec3 c = m.centres[k], a = m.half_a[k], b = m.half_b[k], cc = m.half_c[k];
    // The query takes plain float arrays, so these copies are part of its measured time.
    const float cf[3] = {c.x, c.y, c.z}, af[3] = {a.x, a.y, a.z}, bf[3] = {b.x, b.y, b.z}, ccf[3] = {cc.x, cc.y, cc.z};
    return m.scene.test_object_box(OBJECT, 0, cf, af, bf, ccf);
}
bool box_baseline(Model& m, size_t k) {
    return box_space_hit(m.triangles(), m.centres[k], m.half_a[k], m.half_b[k], m.half_c[k]);
}

void BM_BoxCollision(benchmark::State& state) {
    Model& m = model();
    time_checked(state, m.centres.size(), [&](size_t k) { return box_ours(m, k); },
                 [&](size_t k) { return (box_ours(m, k) != 0) != box_baseline(m, k); });
}
BENCHMARK(BM_BoxCollision);

void BM_BoxSeparatingAxes(benchmark::State& state) {
    Model& m = model();
    time_baseline(state, m.centres.size(), [&](size_t k) { return box_baseline(m, k); });
}
BENCHMARK(BM_BoxSeparatingAxes);

float cone_ours(Model& m, size_t k) {
    const glm::vec3 o = m.ray_origins[k], d = m.cone_axes[k];
    return m.scene.test_object_cone(OBJECT, 0, o.x, o.y, o.z, d.x, d.y, d.z, m.cone_angles[k]);
}
bool cone_baseline(Model& m, size_t k) {
    return plain_cone_hit(m.triangles(), m.ray_origins[k], m.cone_axes[k], m.cone_angles[k]);
}

void BM_ConeCollision(benchmark::State& state) {
    Model& m = model();
    time_checked(state, m.ray_origins.size(), [&](size_t k) { return cone_ours(m, k); },
                 [&](size_t k) { return (cone_ours(m, k) != 0) != cone_baseline(m, k); });
}
BENCHMARK(BM_ConeCollision);

void BM_ConePerFace(benchmark::State& state) {
    Model& m = model();
    time_baseline(state, m.ray_origins.size(), [&](size_t k) { return cone_baseline(m, k); });
}
BENCHMARK(BM_ConePerFace);

void BM_LevelMatrixBuild(benchmark::State& state) {
    TransformStack s;
    float angle = 0;
    for (auto _ : state) {
        s.set_scale(1.5f, 2.0f, 0.5f);
        s.move(1, 2, 3);
        s.rotate(angle, 0, 1, 0);
        s.rotate(angle * 0.5f, 1, 1, 0);
        // Asking for the matrix on each pass counts any work that the calls above put off until it
        // is needed.
        benchmark::DoNotOptimize(s.matrix());
        // A new angle on each pass keeps the products from being computed once and reused.
        angle += 0.25f;
    }
}
BENCHMARK(BM_LevelMatrixBuild);

void BM_LevelMatrixGlm(benchmark::State& state) {
    float angle = 0;
    for (auto _ : state) {
        glm::mat4 m = glm::translate(glm::mat4(1), glm::vec3(1, 2, 3));
        // GLM multiplies on the right, so the rotations appear in the reverse of the order used on
        // the stack above: a point is scaled, turned about y, turned about (1,1,0), then moved.
        // The factor 0.017453292 is pi / 180, since glm::rotate takes radians.
        m = glm::rotate(m, angle * 0.5f * 0.017453292f, glm::normalize(glm::vec3(1, 1, 0)));
        m = glm::rotate(m, angle * 0.017453292f, glm::vec3(0, 1, 0));
        m = glm::scale(m, glm::vec3(1.5f, 2.0f, 0.5f));
        benchmark::DoNotOptimize(m);
        angle += 0.25f;
    }
}
BENCHMARK(BM_LevelMatrixGlm);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();

// Normal and tangent generation against sums computed here, the hashed group
// search against the linear one, the position key, scaling against GLM's
// inverse transpose, and stripping.
#include "scene3d/mesh_normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>

#include "scene3d/mesh_reshape.h"
#include "tests/support/model_test_support.h"

namespace {

glm::vec3 pos(const MeshVertex& v) { return {v.x, v.y, v.z}; }
glm::vec3 normal(const MeshVertex& v) { return {v.nx, v.ny, v.nz}; }
glm::vec3 tangent(const MeshVertex& v) { return {v.tangent[0], v.tangent[1], v.tangent[2]}; }

// The face normal the generator sums for slots a, b, c.
glm::vec3 face(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) { return glm::cross(c - b, b - a); }

void expect_near(const glm::vec3& got, const glm::vec3& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.x, want.x, 1e-6);
    EXPECT_NEAR(got.y, want.y, 1e-6);
    EXPECT_NEAR(got.z, want.z, 1e-6);
}

// Every field alike bit for bit (the padding after colour_index aside).
bool same_bits(const MeshVertex& a, const MeshVertex& b) {
    return std::memcmp(&a, &b, offsetof(MeshVertex, colour_index) + 1) == 0 &&
           std::memcmp(&a.r, &b.r, sizeof(float) * 4) == 0;
}

}  // namespace

TEST(MeshNormals, StripVerticesShareTheirTrianglesNormals) {
    MeshObjectX mesh;
    const MeshVertex p = vtx(0, 0, 0), q = vtx(1, 0, 0), r = vtx(0, 1, 0), s = vtx(1, 1, 0.5f);
    fill_mesh(&mesh, {{marker(MESH_COMMAND_STRIP), p, q, r, s}});
    mesh_generate_normals(&mesh, true, false, false);
    const glm::vec3 n1 = face(pos(p), pos(q), pos(r));
    const glm::vec3 n2 = -face(pos(q), pos(r), pos(s));  // the second strip triangle turns back
    const VertexList& src = mesh.frames[0].source;
    expect_near(normal(src[1]), glm::normalize(n1), "p");
    expect_near(normal(src[2]), glm::normalize(n1 + n2), "q");
    expect_near(normal(src[3]), glm::normalize(n1 + n2), "r");
    expect_near(normal(src[4]), glm::normalize(n2), "s");
    expect_near(normal(src[0]), glm::normalize(n1), "the marker takes the first group");
    EXPECT_EQ(mesh.normals_ready, 1);
    EXPECT_EQ(mesh.tangents_ready, 0);
    EXPECT_EQ(mesh.draw_list.count, 6);  // recompiled with the new vectors
    expect_near(normal(mesh.draw_list[3]), glm::normalize(n1 + n2), "r in the draw list");
}

TEST(MeshNormals, FanHubSumsItsTriangles) {
    MeshObjectX mesh;
    const MeshVertex h = vtx(0, 0, 0), p = vtx(1, 0, 0), q = vtx(1, 1, 0.3f), r = vtx(0, 1, 0);
    fill_mesh(&mesh, {{marker(MESH_COMMAND_FAN), h, p, q, r}});
    mesh_generate_normals(&mesh, true, false, false);
    const glm::vec3 a = face(pos(h), pos(p), pos(q)), b = face(pos(h), pos(q), pos(r));
    expect_near(normal(mesh.frames[0].source[1]), glm::normalize(a + b), "hub");
    expect_near(normal(mesh.frames[0].source[4]), glm::normalize(b), "last");
}

TEST(MeshNormals, PositionKeysJoinEdgesOfSeparateStrips) {
    const MeshVertex a0 = vtx(0, 0, 0), a1 = vtx(1, 0, 0), a2 = vtx(0, 1, 0), b2 = vtx(1, 1, 1);
    const glm::vec3 na = face(pos(a0), pos(a1), pos(a2)), nb = face(pos(a1), pos(a2), pos(b2));
    for (bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "position keys" : "index keys");
        MeshObjectX mesh;
        fill_mesh(&mesh, {{marker(MESH_COMMAND_STRIP), a0, a1, a2, marker(MESH_COMMAND_STRIP), a1, a2, b2}});
        mesh_generate_normals(&mesh, true, keys, false);
        const VertexList& src = mesh.frames[0].source;
        expect_near(normal(src[2]), glm::normalize(keys ? na + nb : na), "a1");
        expect_near(normal(src[5]), glm::normalize(keys ? na + nb : nb), "a1 again");
        expect_near(normal(src[1]), glm::normalize(na), "a0");
    }
}

TEST(MeshNormals, DegenerateUvReusesThePreviousTangent) {
    MeshObjectX mesh;
    // u along x, v along y: the first triangle's tangent is +x, bitangent +y.
    fill_mesh(&mesh, {{marker(MESH_COMMAND_TRIANGLES), vtx(0, 0, 0, MESH_WHITE, 0, 0), vtx(2, 0, 0, MESH_WHITE, 1, 0),
                       vtx(0, 2, 0, MESH_WHITE, 0, 1), vtx(5, 5, 5, MESH_WHITE, 0.3f, 0.3f),
                       vtx(6, 5, 5, MESH_WHITE, 0.3f, 0.3f), vtx(5, 7, 4, MESH_WHITE, 0.3f, 0.3f)}});
    mesh_generate_normals(&mesh, false, false, true);
    const VertexList& src = mesh.frames[0].source;
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        expect_near(tangent(src[i]), {1, 0, 0}, "tangent");
        expect_near({src[i].bitangent[0], src[i].bitangent[1], src[i].bitangent[2]}, {0, 1, 0}, "bitangent");
    }
    EXPECT_EQ(mesh.tangents_ready, 1);
}

TEST(MeshNormals, SecondCallIsANoOpUntilCleared) {
    MeshObjectX mesh;
    fill_mesh(&mesh, {{marker(MESH_COMMAND_STRIP), vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)}});
    mesh_generate_normals(&mesh, true, false, false);
    mesh.frames[0].source[1].nx = 9;
    mesh.draw_list.count = 0;
    mesh_generate_normals(&mesh, true, false, false);
    EXPECT_EQ(mesh.frames[0].source[1].nx, 9.0f);
    EXPECT_EQ(mesh.draw_list.count, 0);  // not recompiled either
    mesh.normals_ready = 0;              // as clearing leaves it
    mesh_generate_normals(&mesh, true, false, false);
    EXPECT_NE(mesh.frames[0].source[1].nx, 9.0f);
}

// Meshes with markers, repeated positions and several frames: the hashed
// search must give the linear search's result bit for bit.
TEST(MeshNormals, HashedSearchMatchesLinearSearch) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> grid(0, 3), kind(0, 11);
    const uint32_t markers[] = {MESH_COMMAND_TRIANGLES, MESH_COMMAND_STRIP, MESH_COMMAND_FAN, MESH_COMMAND_FIRST};
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<MeshVertex>> frames(1 + round % 3);
        const int length = 20 + round * 5;
        for (auto& f : frames)
            for (int i = 0; i < length; ++i) {
                const int k = kind(rng);
                f.push_back(k < 2 ? marker(markers[grid(rng)])
                                  : vtx(grid(rng) * 0.5f, grid(rng) * 0.25f, float(grid(rng)), MESH_WHITE,
                                        grid(rng) * 0.3f, grid(rng) * 0.7f));
            }
        for (int flags = 0; flags < 8; ++flags) {
            const bool normals = flags & 1, keys = flags & 2, tangents = (flags & 4) || !normals;
            MeshObjectX a, b;
            fill_mesh(&a, frames);
            fill_mesh(&b, frames);
            mesh_generate_normals_with(&a, normals, keys, tangents, NormalGroupSearch::hashed);
            mesh_generate_normals_with(&b, normals, keys, tangents, NormalGroupSearch::linear);
            for (int f = 0; f < a.frames.count; ++f)
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE(same_bits(a.frames[f].source[i], b.frames[f].source[i]))
                        << "round " << round << " flags " << flags << " frame " << f << " vertex " << i;
        }
    }
}

TEST(MeshNormals, PositionKey) {
    // Positions whose sum leaves the 64-bit range have no key, just past its
    // edge on each axis as well as far beyond it.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::optional<uint32_t> none;
    struct Case {
        float x, y, z;
        std::optional<uint32_t> key;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 256}, Case{0, 1, 0, 65536}, Case{0, 0, 1, 16777216},
                          Case{-1, 0, 0, uint32_t(-256)}, Case{0.999f, 0, 0, 255}, Case{0, 0, 256, 0},
                          Case{0, 0, 1e11f, uint32_t(uint64_t(int64_t(1e11f * 16777216.0)))},
                          Case{0, 0, 5.4e11f, uint32_t(uint64_t(int64_t(5.4e11f * 16777216.0)))},
                          Case{0, -1.4e14f, 0, uint32_t(uint64_t(int64_t(-1.4e14f * 65536.0)))},
                          Case{3.5e16f, 0, 0, uint32_t(uint64_t(int64_t(3.5e16f * 256.0)))}, Case{nan, 0, 0, none},
                          Case{0, inf, 0, none}, Case{0, 0, -inf, none}, Case{0, 0, 5.5e11f, none},
                          Case{0, 1.41e14f, 0, none}, Case{-3.61e16f, 0, 0, none}, Case{0, 0, 1e12f, none},
                          Case{-1e30f, 0, 0, none}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        EXPECT_EQ(normal_position_key(c.x, c.y, c.z), c.key);
    }
}

// A sheet of n x n squares cut in two, tilted and moved off the origin by
// the generator, scaled by size: separate triangles (one list), each also
// turned the other way when double-sided, as a model seen from both sides
// is made. Returns the corners as drawn.
std::vector<MeshVertex> tilted_sheet(std::mt19937& rng, int n, double size, bool double_sided) {
    std::uniform_real_distribution<double> any(-1, 1);
    glm::dvec3 a, b;
    do {
        a = glm::dvec3(any(rng), any(rng), any(rng));
        b = glm::dvec3(any(rng), any(rng), any(rng));
    } while (glm::length(glm::cross(a, b)) < 0.3);
    a = glm::normalize(a) * size;
    b = glm::normalize(b - glm::normalize(a) * glm::dot(glm::normalize(a), b)) * size;
    const glm::dvec3 origin = glm::dvec3(any(rng), any(rng), any(rng)) * (3 * size);
    auto at = [&](int i, int j) {
        const glm::dvec3 p = origin + a * double(i) + b * double(j);
        return vtx(float(p.x), float(p.y), float(p.z));
    };
    std::vector<MeshVertex> out = {marker(MESH_COMMAND_TRIANGLES)};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const MeshVertex q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(q[k]);
            if (double_sided)
                for (int k : {0, 2, 1, 0, 3, 2}) out.push_back(q[k]);
        }
    return out;
}

TEST(MeshNormals, FacesThatCancelUpToRoundingLeaveZeroAtEverySize) {
    // Tilted sheets with their vertices grouped by position (draw mode 2):
    // seen from one side every vertex gets the sheet's normal, from 1e-4 to
    // 1e4 in size (a small model still has its direction); seen from both
    // sides the faces at a vertex cancel, up to the rounding of their cross
    // products, and every normal is zero, not a random unit vector.
    std::mt19937 rng(42);
    int nonzero = 0;
    for (int n = 0; n < 60; ++n) {
        const double size = std::pow(10.0, -4.0 + 8.0 * (n % 20) / 19.0);
        const auto seed = rng();
        for (bool double_sided : {false, true}) {
            std::mt19937 same(seed);  // one sheet, one side or both
            const std::vector<MeshVertex> sheet = tilted_sheet(same, 4, size, double_sided);
            MeshObjectX mesh;
            fill_mesh(&mesh, {sheet});
            mesh_generate_normals(&mesh, true, true, false);
            const VertexList& out = mesh.frames[0].source;
            const glm::dvec3 want = glm::normalize(glm::dvec3(face(pos(out[1]), pos(out[2]), pos(out[3]))));
            for (int32_t i = 1; i < out.count; ++i) {
                const glm::dvec3 got = normal(out[i]);
                if (double_sided) {
                    nonzero += got != glm::dvec3(0);
                    continue;
                }
                ASSERT_LT(glm::length(got - want), 1e-5) << "size " << size << ", vertex " << i;
            }
        }
    }
    EXPECT_EQ(nonzero, 0);
}

TEST(MeshNormals, FacesThatNearlyCancelKeepTheirDirection) {
    // A ridge of two faces folded back onto each other but for an angle: the
    // sum at the ridge is honest however small against the faces, down to
    // 1e-4 of them, and points along the double-precision sum at every size.
    for (double size : {1e-4, 1e-2, 1.0, 1e3})
        for (double gap : {1e-1, 1e-2, 1e-3, 1e-4}) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", gap " << gap);
            // A fan h, p, q, r: faces h p q and h q r, whose normals differ
            // by the angle gap turns the second; h and q sum both.
            const double t = gap;
            const glm::dvec3 p[4] = {{0, 0, 0}, {size, 0, 0}, {0, size, 0}, {size, 0, t * size}};
            auto v = [&](int k) { return vtx(float(p[k].x), float(p[k].y), float(p[k].z)); };
            MeshObjectX mesh;
            fill_mesh(&mesh, {{marker(MESH_COMMAND_FAN), v(0), v(1), v(2), v(3)}});
            mesh_generate_normals(&mesh, true, false, false);
            const VertexList& out = mesh.frames[0].source;
            glm::dvec3 q[4];
            for (int k = 0; k < 4; ++k) q[k] = pos(out[k + 1]);
            auto dface = [](glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) { return glm::cross(c - b, b - a); };
            const glm::dvec3 sum = dface(q[0], q[1], q[2]) + dface(q[0], q[2], q[3]);
            ASSERT_GT(glm::length(sum), 0.0);
            const glm::dvec3 want = glm::normalize(sum);
            // Each face's rounding, a few float steps of size squared, turns
            // the sum by that over its length.
            const double tolerance = 16 * 1.2e-7 * size * size / glm::length(sum);
            for (int k : {1, 3}) {  // h and q
                const glm::dvec3 got = normal(out[k]);
                EXPECT_LT(glm::length(got - want), tolerance) << "vertex " << k;
            }
        }
}

// The normals of one frame as the rules give them, in double: the faces of
// every primitive (strips turned back every other face), a face with a
// corner that is not a point or has no position key adding nothing, each
// group's sum with the sum of its faces' normal lengths (its rounding scale).
struct ReferenceNormals {
    std::vector<glm::dvec3> sum;
    std::vector<double> scale;
    std::vector<int> group;  // per vertex; -1 for markers and vertices that are not points or have no key
};
// Whether the position key's sum fits 64 bits, worked out here apart from
// the key itself (near the range's edge the two may differ by a rounding).
bool has_position_key(const MeshVertex& v) {
    const long double s = v.x * 256.0L + v.y * 65536.0L + v.z * 16777216.0L;
    return std::fabs(s) < 0x1p63L;
}

ReferenceNormals reference_normals(const std::vector<MeshVertex>& src, bool keys) {
    ReferenceNormals r;
    std::map<uint32_t, int> groups;
    for (size_t i = 0; i < src.size(); ++i) {
        const MeshVertex& v = src[i];
        int g = -1;
        if (!mesh_is_command(v.colour) && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
            if (!keys || has_position_key(v)) {
                const std::optional<uint32_t> key = keys ? normal_position_key(v.x, v.y, v.z) : uint32_t(i);
                g = groups.emplace(key ? *key : 0, int(groups.size())).first->second;
            }
        }
        r.group.push_back(g);
    }
    r.sum.assign(groups.size(), glm::dvec3(0));
    r.scale.assign(groups.size(), 0);
    uint32_t mode = MESH_COMMAND_TRIANGLES;
    std::vector<size_t> run;  // the primitive's vertices so far
    auto add_face = [&](size_t a, size_t b, size_t c, bool reversed) {
        if (r.group[a] < 0 || r.group[b] < 0 || r.group[c] < 0) return;
        const glm::dvec3 p = pos(src[a]), q = pos(src[b]), s = pos(src[c]);
        const glm::dvec3 n = glm::cross(s - q, q - p) * (reversed ? -1.0 : 1.0);
        for (size_t k : {a, b, c}) {
            r.sum[size_t(r.group[k])] += n;
            r.scale[size_t(r.group[k])] += glm::length(n);
        }
    };
    for (size_t i = 0; i < src.size(); ++i) {
        if (mesh_is_command(src[i].colour)) {
            mode = src[i].colour;
            run.clear();
            continue;
        }
        run.push_back(i);
        const size_t n = run.size();
        if (mode == MESH_COMMAND_TRIANGLES && n == 3) {
            add_face(run[0], run[1], run[2], false);
            run.clear();
        } else if (mode == MESH_COMMAND_STRIP && n >= 3) {
            add_face(run[n - 3], run[n - 2], run[n - 1], n % 2 == 0);
        } else if (mode == MESH_COMMAND_FAN && n >= 3) {
            add_face(run[0], run[n - 2], run[n - 1], false);
        }
    }
    return r;
}

// How the vertices of the checks below fared against the reference.
struct Tally {
    int pointed = 0, zero = 0, lost = 0;
};

// Every vector of the generated frame out is a number; a vertex of no group
// has zero vectors; one whose group has no face with area gets zero; every
// other vertex whose group sums to more than 1e-3 of its faces' scale points
// along the double-precision sum.
void expect_reference_normals(const std::vector<MeshVertex>& src, const VertexList& out, bool keys, bool tangents,
                              Tally* tally) {
    const ReferenceNormals want = reference_normals(src, keys);
    for (int32_t i = 0; i < out.count; ++i) {
        const MeshVertex& v = out[i];
        for (float x : {v.nx, v.ny, v.nz, v.tangent[0], v.tangent[1], v.tangent[2], v.bitangent[0], v.bitangent[1],
                        v.bitangent[2]})
            ASSERT_TRUE(std::isfinite(x)) << "vertex " << i;
        if (mesh_is_command(v.colour)) continue;
        const int g = want.group[size_t(i)];
        if (g < 0) {
            ++tally->lost;
            EXPECT_EQ(normal(v), glm::vec3(0)) << "vertex " << i;
            if (tangents) {
                EXPECT_EQ(tangent(v), glm::vec3(0)) << "vertex " << i;
            }
            continue;
        }
        const glm::dvec3 sum = want.sum[size_t(g)];
        const double length = glm::length(sum), scale = want.scale[size_t(g)];
        if (scale == 0) {
            ++tally->zero;
            EXPECT_EQ(normal(v), glm::vec3(0)) << "vertex " << i << ", no face with area";
        } else if (length > 1e-3 * scale) {
            ++tally->pointed;
            EXPECT_LT(glm::length(glm::dvec3(normal(v)) - sum / length), 1e-5)
                << "vertex " << i << ": " << v.nx << " " << v.ny << " " << v.nz;
        }
    }
}

TEST(MeshNormals, CornersThatAreNotPointsAndModelsOfEverySize) {
    // Seeded models of separate triangles, strips and fans on a coarse grid
    // (so positions repeat and keys join them), one corner in twelve not a
    // number or infinite and one in twelve with a texture coordinate that is
    // not a number or near the float limit, scaled from 1e-3 to 1e19 (past
    // the position key's range from about 1e11 on), with index and position
    // keys and tangents on and off, checked against the reference.
    std::mt19937 rng(50);
    std::uniform_int_distribution<int> grid(-3, 3), pick(0, 11);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    const uint32_t markers[] = {MESH_COMMAND_TRIANGLES, MESH_COMMAND_STRIP, MESH_COMMAND_FAN};
    Tally tally;
    for (int round = 0; round < 600; ++round) {
        const float size = std::pow(10.0f, -3.0f + 22.0f * float(round % 23) / 22.0f);
        std::vector<MeshVertex> src;
        for (int i = 0; i < 40; ++i) {
            if (i % 10 == 0) src.push_back(marker(markers[pick(rng) % 3]));
            MeshVertex v = vtx(float(grid(rng)) * size, float(grid(rng)) * size, float(grid(rng)) * 0.5f * size,
                               MESH_WHITE, float(grid(rng)) * 0.3f, float(grid(rng)) * 0.7f);
            if (pick(rng) == 0) (&v.x)[pick(rng) % 3] = odd[pick(rng) % 3];
            if (pick(rng) == 0) (pick(rng) % 2 ? v.u : v.v) = pick(rng) % 2 ? odd[pick(rng) % 3] : 3e38f;
            v.nx = v.tangent[0] = v.bitangent[1] = 7;  // what generation must replace
            src.push_back(v);
        }
        for (bool keys : {false, true})
            for (bool tangents : {false, true}) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", size " << size
                                                << (keys ? ", position keys" : "") << (tangents ? ", tangents" : ""));
                MeshObjectX mesh;
                fill_mesh(&mesh, {src});
                mesh_generate_normals(&mesh, true, keys, tangents);
                expect_reference_normals(src, mesh.frames[0].source, keys, tangents, &tally);
            }
    }
    // Every kind of vertex is met often.
    EXPECT_GT(tally.pointed, 20000);
    EXPECT_GT(tally.zero, 500);
    EXPECT_GT(tally.lost, 2000);
}

// The corners of k triangles of size s around the hub in the plane of the
// unit vectors u and v, turned so their normal is u x v, fanned out over a
// whole turn.
std::vector<MeshVertex> faces_around(glm::dvec3 hub, glm::dvec3 u, glm::dvec3 v, double s, int k) {
    auto at = [](glm::dvec3 p) { return vtx(float(p.x), float(p.y), float(p.z)); };
    std::vector<MeshVertex> out;
    for (int i = 0; i < k; ++i) {
        const double a0 = 2 * M_PI * i / k, a1 = 2 * M_PI * (i + 1) / k;
        const glm::dvec3 p0 = hub + s * (std::cos(a0) * u + std::sin(a0) * v);
        const glm::dvec3 p1 = hub + s * (std::cos(a1) * u + std::sin(a1) * v);
        for (const glm::dvec3& p : {hub, p1, p0}) out.push_back(at(p));
    }
    return out;
}

TEST(MeshNormals, LongFacesOfLittleOrNoAreaAndFarCornersLeaveTheirNeighboursAlone) {
    // Six 10 cm triangles around (5, 0, 5) facing -y, in draw mode 2, beside
    // a face on one line 200 m long sharing the hub, or beside a sliver of
    // 1e-6 rad in their plane turned either way: the hub faces -y. A face
    // weighs by its area; its edges' lengths once counted in the scale that
    // tells faces that cancel, and the hub's normal became zero.
    const std::vector<MeshVertex> six = faces_around({5, 0, 5}, {1, 0, 0}, {0, 0, 1}, 0.1, 6);
    for (const auto& third : {vtx(105, 0, 5), vtx(105, 0, 5.0001f), vtx(105, 0, 4.9999f)}) {
        SCOPED_TRACE(testing::Message() << "third corner " << third.x << " " << third.y << " " << third.z);
        std::vector<MeshVertex> src = six;
        for (const MeshVertex& c : {vtx(5, 0, 5), vtx(205, 0, 5), third}) src.push_back(c);
        MeshObjectX mesh;
        fill_mesh(&mesh, {src});
        mesh_generate_normals(&mesh, true, true, false);
        for (int32_t i : {0, 3, 6, 9, 12, 15, 18}) EXPECT_EQ(normal(mesh.frames[0].source[i]), glm::vec3(0, -1, 0));
    }

    // Seeded: small faces of 1 mm to 100 m around a hub up to a thousand
    // sizes from the origin, in any plane, beside one long face from the
    // hub 300 to 30,000 sizes long: on one line along an axis (no area at
    // all), on one line in any direction (the area of its corners'
    // rounding), or a sliver of 1e-7 to 1e-5 rad in the small faces' plane
    // or across it. And a sheet of small squares at the origin beside a
    // triangle with one corner past the position key's range (x beyond
    // about 3.6e16, y beyond 1.4e14 or z beyond 5.5e11), apart from the
    // sheet or sharing its corners. Separate triangles or fans, position
    // keys on, against the reference; the small faces' corners all point.
    std::mt19937 rng(59);
    std::uniform_real_distribution<double> any(-1, 1), unit(0, 1);
    auto direction = [&] {
        for (;;) {
            const glm::dvec3 d(any(rng), any(rng), any(rng));
            if (glm::length(d) > 0.1 && glm::length(d) <= 1) return glm::normalize(d);
        }
    };
    auto at = [](glm::dvec3 p) { return vtx(float(p.x), float(p.y), float(p.z)); };
    Tally tally;
    int small = 0;
    for (int round = 0; round < 3000; ++round) {
        const double s = std::pow(10.0, -3 + 5 * unit(rng));
        const glm::dvec3 u = direction(), v = glm::normalize(glm::cross(u, direction()));
        std::vector<MeshVertex> src;
        int small_corners = 0;
        if (round % 2 == 0) {
            const glm::dvec3 hub = direction() * (s * std::pow(10.0, 3 * unit(rng)));
            const int k = 3 + round / 2 % 6;
            src = faces_around(hub, u, v, s, k);
            small_corners = int(src.size());
            const double length = s * std::pow(10.0, 2.5 + 2 * unit(rng));
            const int kind = round / 2 % 4;
            glm::dvec3 along = u, across(0);
            if (kind == 0) along = glm::dvec3(0), along[size_t(round / 8 % 3)] = 1;
            if (kind == 2) across = v * std::pow(10.0, -7 + 2 * unit(rng)) * (unit(rng) < 0.5 ? 1.0 : -1.0);
            if (kind == 3) across = direction() * std::pow(10.0, -7 + 2 * unit(rng));
            const MeshVertex far = at(hub + along * length), middle = at(hub + (along * 0.5 + across) * length);
            if (unit(rng) < 0.5) {
                for (const MeshVertex& c : {src[0], far, middle}) src.push_back(c);
            } else {
                // The small faces as one fan about the hub, then the long one.
                std::vector<MeshVertex> fan = {marker(MESH_COMMAND_FAN), src[0]};
                for (int i = k; i >= 0; --i) fan.push_back(src[size_t(3 * (i % k) + 2)]);
                for (const MeshVertex& c : {marker(MESH_COMMAND_TRIANGLES), src[0], far, middle}) fan.push_back(c);
                src = fan;
                small_corners = k + 2;
            }
        } else {
            // A 4 x 4 sheet of squares of size s about the origin.
            std::vector<MeshVertex> corners;
            for (int i = -2; i < 2; ++i)
                for (int j = -2; j < 2; ++j) {
                    const glm::dvec3 q[4] = {double(i) * u + double(j) * v, double(i + 1) * u + double(j) * v,
                                             double(i + 1) * u + double(j + 1) * v, double(i) * u + double(j + 1) * v};
                    for (int c : {0, 1, 2, 0, 2, 3}) src.push_back(at(q[c] * s));
                }
            small_corners = int(src.size());
            glm::dvec3 far_point = direction() * s * 3.0;
            const int axis = round / 2 % 3;
            const double least[3] = {3.61e16, 1.41e14, 5.51e11};
            far_point[size_t(axis)] = least[axis] * std::pow(10.0, 3 * unit(rng)) * (unit(rng) < 0.5 ? 1.0 : -1.0);
            const bool shared = round / 6 % 2;
            const MeshVertex a = shared ? src[size_t(6 * (round / 12 % 16))] : at(direction() * s * 3.0);
            const MeshVertex b = shared ? src[size_t(6 * (round / 12 % 16) + 1)] : at(direction() * s * 3.0);
            for (const MeshVertex& c : {a, b, at(far_point)}) src.push_back(c);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", size " << s);
        MeshObjectX mesh;
        fill_mesh(&mesh, {src});
        mesh_generate_normals(&mesh, true, true, false);
        const int before = tally.pointed;
        expect_reference_normals(src, mesh.frames[0].source, true, false, &tally);
        // The small faces' corners, and only they or a few more, point.
        EXPECT_GE(tally.pointed - before, small_corners);
        small += small_corners;
    }
    EXPECT_GT(small, 50000);
    EXPECT_GT(tally.lost, 1000);
}

TEST(MeshReshape, ScaleFollowsTheInverseTranspose) {
    struct Case {
        glm::vec3 s;
    };
    const glm::vec3 n0 = glm::normalize(glm::vec3(0.3f, -0.5f, 0.8f));
    const glm::vec3 t0 = glm::normalize(glm::vec3(0.9f, 0.2f, -0.1f));
    for (const glm::vec3 s : {glm::vec3(2, 2, 2), glm::vec3(2, 3, -0.5f), glm::vec3(-1, 1, 1), glm::vec3(0.01f, 5, 1),
                              glm::vec3(0.001f, 0.001f, 0.001f)}) {
        SCOPED_TRACE(testing::Message() << s.x << " " << s.y << " " << s.z);
        MeshObjectX mesh;
        MeshVertex v = vtx(1, 2, 3);
        v.nx = n0.x, v.ny = n0.y, v.nz = n0.z;
        for (int c = 0; c < 3; ++c) v.tangent[c] = v.bitangent[c] = t0[c];
        fill_mesh(&mesh, {{v, v, v}});
        mesh.compile();
        mesh.static_buffer = 42;  // no GL here: dropping it only forgets the name
        mesh_scale(&mesh, s.x, s.y, s.z);
        const glm::mat3 m(glm::vec3(s.x, 0, 0), glm::vec3(0, s.y, 0), glm::vec3(0, 0, s.z));
        const glm::vec3 want_n = glm::normalize(glm::inverse(glm::transpose(m)) * n0);
        const glm::vec3 want_t = glm::normalize(m * t0);
        for (const VertexList* list : {&mesh.frames[0].source, &mesh.frames[0].triangles}) {
            const MeshVertex& got = (*list)[0];
            expect_near(pos(got), m * glm::vec3(1, 2, 3), "position");
            expect_near(normal(got), want_n, "normal");
            expect_near(tangent(got), want_t, "tangent");
        }
        EXPECT_EQ(mesh.static_buffer, 0u);
        EXPECT_FLOAT_EQ(mesh.frames[0].centre_x, s.x);  // bounds follow
    }
}

TEST(MeshReshape, ZeroScaleKeepsNormalsFinite) {
    MeshObjectX mesh;
    MeshVertex v = vtx(1, 1, 1);
    v.nx = 0.6f, v.nz = 0.8f;
    fill_mesh(&mesh, {{v}});
    mesh_scale(&mesh, 0, 1, 1);
    const MeshVertex& got = mesh.frames[0].source[0];
    expect_near(normal(got), {1, 0, 0}, "a flattened surface faces along the lost axis");
}

TEST(MeshReshape, StripLeavesAThreeVertexStub) {
    MeshObjectX mesh;
    fill_mesh(&mesh, {{marker(MESH_COMMAND_STRIP), vtx(1, 0, 0), vtx(2, 0, 0), vtx(3, 0, 0), vtx(4, 0, 0)},
                      {marker(MESH_COMMAND_STRIP), vtx(1, 1, 0), vtx(2, 1, 0), vtx(3, 1, 0), vtx(4, 1, 0)}});
    mesh.compile();
    mesh.static_buffer = 42;
    mesh_strip(&mesh);
    ASSERT_EQ(mesh.frames.count, 1);
    EXPECT_EQ(mesh.frames[0].source.count, 3);
    EXPECT_EQ(mesh.frames[0].triangles.count, 3);
    EXPECT_EQ(positions(mesh.frames[0].triangles), (std::vector<std::vector<float>>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    ASSERT_EQ(mesh.draw_list.count, 3);
    EXPECT_EQ(mesh.draw_list[2].x, 0.0f);
    EXPECT_EQ(mesh.colours.count, 0);
    EXPECT_EQ(mesh.static_buffer, 0u);
}

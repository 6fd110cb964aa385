// Normal and tangent generation against sums computed here, the hashed group
// search against the linear one, the position key, scaling against GLM's
// inverse transpose, and stripping.
#include "scene3d/mesh_normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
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
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y, z;
        uint32_t key;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 256}, Case{0, 1, 0, 65536}, Case{0, 0, 1, 16777216},
                          Case{-1, 0, 0, uint32_t(-256)}, Case{0.999f, 0, 0, 255}, Case{0, 0, 256, 0},
                          Case{0, 0, 1e11f, uint32_t(uint64_t(int64_t(1e11f * 16777216.0)))},
                          Case{nan, 0, 0, NORMAL_KEY_UNREPRESENTABLE}, Case{0, inf, 0, NORMAL_KEY_UNREPRESENTABLE},
                          Case{0, 0, -inf, NORMAL_KEY_UNREPRESENTABLE}, Case{0, 0, 1e12f, NORMAL_KEY_UNREPRESENTABLE},
                          Case{-1e30f, 0, 0, NORMAL_KEY_UNREPRESENTABLE}}) {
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
// corner that is not a point adding nothing, each group's sum with the sum
// of its faces' edge-length products (its rounding scale).
struct ReferenceNormals {
    std::vector<glm::dvec3> sum;
    std::vector<double> scale;
    std::vector<int> group;  // per vertex; -1 for markers and vertices that are not points
};
ReferenceNormals reference_normals(const std::vector<MeshVertex>& src, bool keys) {
    ReferenceNormals r;
    std::map<uint32_t, int> groups;
    for (size_t i = 0; i < src.size(); ++i) {
        const MeshVertex& v = src[i];
        int g = -1;
        if (!mesh_is_command(v.colour) && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
            const uint32_t key = keys ? normal_position_key(v.x, v.y, v.z) : uint32_t(i);
            g = groups.emplace(key, int(groups.size())).first->second;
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
            r.scale[size_t(r.group[k])] += glm::length(s - q) * glm::length(q - p);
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

TEST(MeshNormals, CornersThatAreNotPointsAndModelsOfEverySize) {
    // Seeded models of separate triangles, strips and fans on a coarse grid
    // (so positions repeat and keys join them), one corner in twelve not a
    // number or infinite and one in twelve with a texture coordinate that is
    // not a number or near the float limit, scaled from 1e-3 to 1e19, with index and position
    // keys and tangents on and off: no vertex gets a vector that is not a
    // number; a vertex that is not a point gets zero; every other vertex
    // whose group sums to more than 1e-3 of its faces' scale points along
    // the double-precision sum, and one whose group has no whole face (or
    // faces that cancel to within rounding) gets zero.
    std::mt19937 rng(50);
    std::uniform_int_distribution<int> grid(-3, 3), pick(0, 11);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    const uint32_t markers[] = {MESH_COMMAND_TRIANGLES, MESH_COMMAND_STRIP, MESH_COMMAND_FAN};
    int pointed = 0, zero = 0, lost = 0;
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
                const ReferenceNormals want = reference_normals(src, keys);
                const VertexList& out = mesh.frames[0].source;
                for (int32_t i = 0; i < out.count; ++i) {
                    const MeshVertex& v = out[i];
                    for (float x : {v.nx, v.ny, v.nz, v.tangent[0], v.tangent[1], v.tangent[2], v.bitangent[0],
                                    v.bitangent[1], v.bitangent[2]})
                        ASSERT_TRUE(std::isfinite(x)) << "vertex " << i;
                    if (mesh_is_command(v.colour)) continue;
                    const int g = want.group[size_t(i)];
                    if (g < 0) {
                        ++lost;
                        EXPECT_EQ(normal(v), glm::vec3(0)) << "vertex " << i;
                        if (tangents) {
                            EXPECT_EQ(tangent(v), glm::vec3(0)) << "vertex " << i;
                        }
                        continue;
                    }
                    const glm::dvec3 sum = want.sum[size_t(g)];
                    const double length = glm::length(sum), scale = want.scale[size_t(g)];
                    if (scale == 0) {
                        ++zero;
                        EXPECT_EQ(normal(v), glm::vec3(0)) << "vertex " << i << ", no whole face";
                    } else if (length > 1e-3 * scale) {
                        ++pointed;
                        EXPECT_LT(glm::length(glm::dvec3(normal(v)) - sum / length), 1e-5) << "vertex " << i;
                    }
                }
            }
    }
    // Every kind of vertex is met often.
    EXPECT_GT(pointed, 20000);
    EXPECT_GT(zero, 500);
    EXPECT_GT(lost, 2000);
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

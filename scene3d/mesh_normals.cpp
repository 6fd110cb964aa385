// Normal and tangent generation over the source vertices of every frame.
// Face normals are summed unnormalised (larger faces weigh more) per vertex
// group; groups live for the whole call, so later frames add to the vectors
// earlier frames already normalised.
#include "scene3d/mesh_normals.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "scene3d/mesh_containers.h"
#include "scene3d/vec3.h"

std::optional<uint32_t> normal_position_key(float x, float y, float z) {
    const double s = static_cast<double>(x) * 256.0 + static_cast<double>(y) * 65536.0 +
                     static_cast<double>(z) * 16777216.0;
    // The cast below is defined only inside the 64-bit range (NaN fails both).
    if (!(s > -9223372036854775808.0 && s < 9223372036854775808.0)) return std::nullopt;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(s)));
}

namespace {

void add_to(double* sum, Vec3d v) {
    sum[0] += v.x;
    sum[1] += v.y;
    sum[2] += v.z;
}

// How many float roundings of the faces summed a normal sum may be off zero
// and still be faces that cancel: the two sides of a sheet are each made of
// corners rounded to float, so they cancel to a few roundings of their area.
constexpr double NORMAL_SUM_ROUNDINGS = 64.0;

// A group's sum is made unit whatever its length: the faces of a small or
// finely divided model have tiny areas, yet each has an exact direction, and
// drawing does not renormalise. A sum within the rounding of the faces summed
// (scale: the sum of their normals' lengths) is faces that cancel, as on a
// double-sided sheet: it has no direction, and made unit it would give each
// vertex a random one, so it becomes zero at any size. Each face's normal is
// taken in double from its corners' exact differences, good to a rounding
// of its own length however thin the face, so a face weighs in the scale as
// in the sum: a long face with no area, or a sliver, added its edges' length
// product while adding nothing or little to the sum, and zeroed the normals
// of the small faces beside it. Sums and scale are kept in double, where
// faces of any float size neither overflow (a model of 1e19 overflowed the
// float scale and lost its normals) nor lose the tiny.
void normalise_sum(double v[3], double scale) {
    const double l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double noise = NORMAL_SUM_ROUNDINGS * FLT_EPSILON * scale;
    if (!(l2 > noise * noise)) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    const double l = std::sqrt(l2);
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

void store(float out[3], const double v[3]) {
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(v[c]);
}

struct Group {
    double normal[3] = {};
    double normal_scale = 0.0;  // what the normal sum's rounding is relative to
    double tangent[3] = {};
    double bitangent[3] = {};
    uint32_t key = 0;
    int32_t normalised_in = -1;  // the frame whose vertices last took this group's vectors
};

class GroupTable {
public:
    explicit GroupTable(NormalGroupSearch search) : search_(search) { groups.reserve(512); }

    int32_t find_or_add(uint32_t key) {
        if (search_ == NormalGroupSearch::linear) {
            for (int32_t g = static_cast<int32_t>(groups.size()) - 1; g >= 0; --g)
                if (groups[static_cast<size_t>(g)].key == key) return g;
        } else {
            auto it = index_.find(key);
            if (it != index_.end()) return it->second;
        }
        const auto g = static_cast<int32_t>(groups.size());
        groups.push_back(Group{});
        groups.back().key = key;
        if (search_ == NormalGroupSearch::hashed) index_.emplace(key, g);
        return g;
    }

    std::vector<Group> groups;

private:
    NormalGroupSearch search_;
    std::unordered_map<uint32_t, int32_t> index_;
};

// One corner of the triangle being assembled.
struct Slot {
    Vec3d p;
    float u = 0, v = 0;
    int32_t group = 0;
};

constexpr int32_t MARKER_GROUP = -1;
// A vertex that is not a point, or whose position has no key, belongs to no
// group: its faces give no vectors to anyone (a NaN would spread to every
// vertex they share, and a far corner's huge face would swamp them), and it
// keeps zero vectors itself.
constexpr int32_t NO_GROUP = -2;

void clear_vectors(MeshVertex* v, bool normals, bool tangents) {
    if (normals) v->nx = v->ny = v->nz = 0.0f;
    if (tangents)
        for (int c = 0; c < 3; ++c) v->tangent[c] = v->bitangent[c] = 0.0f;
}

}  // namespace

void mesh_generate_normals(MeshObject* mesh, bool normals, bool position_keys, bool tangents) {
    mesh_generate_normals_with(mesh, normals, position_keys, tangents, NormalGroupSearch::hashed);
}

void mesh_generate_normals_with(MeshObject* mesh, bool normals, bool position_keys, bool tangents,
                                NormalGroupSearch search) {
    if (mesh->frames.count == 0 || mesh->frames[0].source.count == 0) return;
    if (mesh->normals_ready) normals = false;
    if (mesh->tangents_ready) tangents = false;
    if (!normals && !tangents) return;
    mesh->normals_ready = 1;

    GroupTable table(search);
    std::vector<int32_t> group_of;  // per source vertex of the current frame
    uint32_t mode = MESH_COMMAND_TRIANGLES;
    Vec3d last_t, last_b;  // kept for uv triangles too degenerate to give their own
    for (int32_t frame_index = 0; frame_index < mesh->frames.count; ++frame_index) {
        VertexList& src = mesh->frames[frame_index].source;
        group_of.assign(static_cast<size_t>(src.count), MARKER_GROUP);
        Slot slot[3];
        int k = 0;
        int parity = 0;
        for (int32_t i = 0; i < src.count; ++i) {
            const MeshVertex& v = src[i];
            if (mesh_is_command(v.colour)) {
                mode = v.colour;
                k = 0;
                parity = 0;
                continue;
            }
            slot[k].p = {v.x, v.y, v.z};
            slot[k].u = v.u;
            slot[k].v = v.v;
            slot[k].group = NO_GROUP;
            if (mesh_vertex_is_finite(v)) {
                const std::optional<uint32_t> key =
                    position_keys ? normal_position_key(v.x, v.y, v.z) : static_cast<uint32_t>(i);
                if (key) slot[k].group = table.find_or_add(*key);
            }
            group_of[static_cast<size_t>(i)] = slot[k].group;
            if (++k < 3) continue;

            parity = 1 - parity;
            k = 2;
            if (mode == MESH_COMMAND_TRIANGLES) {
                parity = 0;
                k = 0;
            }
            const bool reversed = mode == MESH_COMMAND_STRIP && parity == 0;
            const bool whole = slot[0].group != NO_GROUP && slot[1].group != NO_GROUP && slot[2].group != NO_GROUP;
            if (normals && whole) {
                const Vec3d a = slot[2].p - slot[1].p, b = slot[1].p - slot[0].p;
                const Vec3d n = cross(a, b) * (reversed ? -1.0 : 1.0);
                const double scale = std::sqrt(dot(n, n));
                for (const Slot& s : slot) {
                    Group& g = table.groups[static_cast<size_t>(s.group)];
                    add_to(g.normal, n);
                    g.normal_scale += scale;
                }
            }
            if (tangents && whole) {
                const Vec3d dp1 = slot[1].p - slot[0].p, dp2 = slot[2].p - slot[0].p;
                const float du1 = slot[1].u - slot[0].u, dv1 = slot[1].v - slot[0].v;
                const float du2 = slot[2].u - slot[0].u, dv2 = slot[2].v - slot[0].v;
                const float det = du1 * dv2 - dv1 * du2;
                // Texture coordinates that are not numbers fail the test too:
                // the last frame stands.
                if (std::fabs(det) > 1e-5f) {
                    last_t = (dp1 * dv2 - dp2 * dv1) * (1.0 / det);
                    last_b = (dp2 * du1 - dp1 * du2) * (1.0 / det);
                }
                for (const Slot& s : slot) {
                    Group& g = table.groups[static_cast<size_t>(s.group)];
                    add_to(g.tangent, last_t);
                    add_to(g.bitangent, last_b);
                }
            }
            if (mode != MESH_COMMAND_FAN) slot[0] = slot[1];
            slot[1] = slot[2];
        }

        for (int32_t i = 0; i < src.count; ++i) {
            int32_t gi = group_of[static_cast<size_t>(i)];
            if (gi == NO_GROUP) {
                clear_vectors(&src[i], normals, tangents);
                continue;
            }
            if (gi == MARKER_GROUP) {
                // Markers carry the first group's vectors, once there is one.
                if (table.groups.empty()) continue;
                gi = 0;
            }
            Group& g = table.groups[static_cast<size_t>(gi)];
            // Once per frame, so every vertex of a group gets the same bits
            // (normalising a unit vector again can move its last bit).
            if (g.normalised_in != frame_index) {
                g.normalised_in = frame_index;
                if (normals) {
                    normalise_sum(g.normal, g.normal_scale);
                    // Later frames add to a unit vector, good to a rounding of 1.
                    g.normal_scale = g.normal[0] != 0.0 || g.normal[1] != 0.0 || g.normal[2] != 0.0 ? 1.0 : 0.0;
                }
                if (tangents) {
                    normalise_sum(g.bitangent, 0.0);
                    normalise_sum(g.tangent, 0.0);
                }
            }
            MeshVertex& v = src[i];
            if (normals) {
                v.nx = static_cast<float>(g.normal[0]);
                v.ny = static_cast<float>(g.normal[1]);
                v.nz = static_cast<float>(g.normal[2]);
            }
            if (tangents) {
                store(v.bitangent, g.bitangent);
                store(v.tangent, g.tangent);
            }
        }
    }
    if (tangents) mesh->tangents_ready = 1;
    mesh->compile();
}

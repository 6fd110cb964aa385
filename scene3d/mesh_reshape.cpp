// Scaling and stripping of meshes. Both keep what drawing reads consistent:
// the GL copy of frame 0 is dropped whenever the vertices it holds change.
#include "scene3d/mesh_reshape.h"

#include <cmath>
#include <cstring>

#include "scene3d/mesh_containers.h"

namespace {

// Not the scene's usual normalise: a scale of 0.001 shortens a normal (taken
// through the cofactors, the product of two scales) to 1e-6, far below the
// length the scene treats as directionless, yet it still has a direction. So
// any finite non-zero length is divided out, in double so no length over- or
// underflows on the way.
void normalise_if_possible(float* v) {
    const double l2 = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
    if (!(l2 > 0.0) || !std::isfinite(l2)) return;
    const double l = std::sqrt(l2);
    for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(v[c] / l);
}

struct Scaling {
    float s[3];       // positions, tangents and bitangents
    double n[3];      // normals: a positive multiple of the inverse transpose
};

// The cofactor matrix of diag(s) is the inverse transpose times the
// determinant; it stays defined for a zero scale, and the determinant's sign
// turns it back to the inverse transpose's direction for mirrors.
Scaling scaling_of(float sx, float sy, float sz) {
    Scaling k{{sx, sy, sz}, {double(sy) * sz, double(sx) * sz, double(sx) * sy}};
    if (double(sx) * sy * sz < 0.0)
        for (double& c : k.n) c = -c;
    return k;
}

void scale_vertex(MeshVertex* v, const Scaling& k) {
    v->x *= k.s[0];
    v->y *= k.s[1];
    v->z *= k.s[2];
    float n[3] = {static_cast<float>(v->nx * k.n[0]), static_cast<float>(v->ny * k.n[1]),
                  static_cast<float>(v->nz * k.n[2])};
    normalise_if_possible(n);
    v->nx = n[0];
    v->ny = n[1];
    v->nz = n[2];
    for (int c = 0; c < 3; ++c) {
        v->tangent[c] *= k.s[c];
        v->bitangent[c] *= k.s[c];
    }
    normalise_if_possible(v->tangent);
    normalise_if_possible(v->bitangent);
}

}  // namespace

void mesh_scale(MeshObjectX* mesh, float sx, float sy, float sz) {
    const Scaling k = scaling_of(sx, sy, sz);
    for (MeshFrame& f : mesh->frames) {
        for (MeshVertex& v : f.triangles) scale_vertex(&v, k);
        for (MeshVertex& v : f.source) scale_vertex(&v, k);
    }
    mesh_compute_frame_bounds(mesh);
    mesh->drop_static_buffer();
}

void mesh_strip(MeshObjectX* mesh) {
    growlist_clear(&mesh->colours, true);
    growlist_clear(&mesh->edge_table, true);
    growlist_clear(&mesh->facing_list, true);
    if (mesh->frames.count > 0) {
        MeshFrame stub;
        meshframe_assign(&stub, &mesh->frames[0]);
        vertex_list_resize(&stub.source, 3);
        vertex_list_resize(&stub.triangles, 3);
        growlist_clear(&mesh->frames, true);
        mesh->frames.step = mesh->frames.min = 1;
        growlist_append(&mesh->frames, std::move(stub));
    }
    growlist_clear(&mesh->draw_list, true);
    vertex_list_resize(&mesh->draw_list, 3);
    mesh->drop_static_buffer();
}

// The mesh volume tests and the scene's collision methods over them. Every
// triangle test runs in the mesh's own space: the volume is moved once per
// mesh instead of moving every vertex.
#include "scene3d/collision_tests.h"

#include <cmath>
#include <cstring>

#include "scene3d/geometry_primitives.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/scene_math.h"

const VertexList* mesh_test_triangles(const MeshObject& mesh, int32_t frame) {
    if (frame < 0 || frame >= mesh.frames.count) return nullptr;
    const VertexList& t = mesh.frames[frame].triangles;
    return t.count >= 3 ? &t : nullptr;
}

namespace {
void corners_of(const VertexList& t, int32_t i, float out[9]) {
    for (int k = 0; k < 3; ++k) {
        out[3 * k] = t[i + k].x;
        out[3 * k + 1] = t[i + k].y;
        out[3 * k + 2] = t[i + k].z;
    }
}
// A hit on the triangle at i counts only when its corners are points: one
// bad vertex of a loaded model costs only the faces that use it (the shape
// tests may take NaN for a hit, the box test's comparisons always do).
// Asked after the shape test, so the loops pay for it once per hit.
bool is_whole(const VertexList& t, int32_t i) {
    return mesh_vertex_is_finite(t[i]) && mesh_vertex_is_finite(t[i + 1]) && mesh_vertex_is_finite(t[i + 2]);
}
float dist2_to_centre(const MeshFrame& f, const float p[3]) {
    const float dx = p[0] - f.centre_x, dy = p[1] - f.centre_y, dz = p[2] - f.centre_z;
    return dx * dx + dy * dy + dz * dz;
}
}  // namespace

int mesh_sphere_test(const MeshObject& mesh, int32_t frame, const ObjectSpace& w, float radius,
                     const float centre[3], int32_t* hit_index) {
    *hit_index = -1;
    const VertexList* t = mesh_test_triangles(mesh, frame);
    if (!t) return 0;
    const MeshFrame& f = mesh.frames[frame];
    float c[3];
    w.point(centre, c);
    const float reach = radius + f.radius;
    if (!(reach * reach >= dist2_to_centre(f, c))) return 0;
    const MeshVertex& v = (*t)[0];
    const float dx = c[0] - v.x, dy = c[1] - v.y, dz = c[2] - v.z;
    if (radius * radius >= dx * dx + dy * dy + dz * dz) return 1;
    float tri[9];
    for (int32_t i = 0; i + 2 < t->count; i += 3) {
        corners_of(*t, i, tri);
        if (sphere_polygon_test(tri, c, 3, radius) && is_whole(*t, i)) {
            *hit_index = i;
            return 1;
        }
    }
    return 0;
}

int mesh_box_test(const MeshObject& mesh, int32_t frame, const ObjectSpace& w, const float centre[3],
                  const float a[3], const float b[3], const float c[3], int32_t* hit_index) {
    *hit_index = -1;
    const VertexList* t = mesh_test_triangles(mesh, frame);
    if (!t) return 0;
    const MeshFrame& f = mesh.frames[frame];
    float m[3], la[3], lb[3], lc[3];
    w.point(centre, m);
    w.vector(a, la);
    w.vector(b, lb);
    w.vector(c, lc);
    const float s[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
    const float reach = f.radius + std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (!(reach * reach >= dist2_to_centre(f, m))) return 0;
    float tri[9];
    for (int32_t i = 0; i + 2 < t->count; i += 3) {
        corners_of(*t, i, tri);
        if (triangle_box_overlap(m, la, lb, lc, tri, tri + 3, tri + 6) && is_whole(*t, i)) {
            *hit_index = i;
            return 1;
        }
    }
    return 0;
}

float approx_sqrt(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
    float r;
    std::memcpy(&r, &bits, 4);
    return r;
}

float mesh_cone_test(const MeshObject& mesh, int32_t frame, const ObjectSpace& w, const float apex[3],
                     const float axis[3], float half_angle) {
    const VertexList* t = mesh_test_triangles(mesh, frame);
    if (!t) return 0.0f;
    const MeshFrame& f = mesh.frames[frame];
    // The faces are judged against the cosine in double (see
    // triangle_cone_test); the bound below is wide enough in float.
    const double theta = double(half_angle) * (M_PI / 180.0);
    const double cos_angle = std::cos(theta);
    const float tan_t = float(std::tan(theta)), cos_t = float(cos_angle);
    float d[3] = {axis[0], axis[1], axis[2]};
    vec3_normalise_any_length(d);
    float a[3], dd[3];
    w.point(apex, a);
    w.vector(d, dd);
    const float e[3] = {f.centre_x - a[0], f.centre_y - a[1], f.centre_z - a[2]};
    const float along = dd[0] * e[0] + dd[1] * e[1] + dd[2] * e[2];
    const float p[3] = {dd[0] * along, dd[1] * along, dd[2] * along};
    const float q[3] = {e[0] - p[0], e[1] - p[1], e[2] - p[2]};
    const float off_axis2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    // The bound meets the cone when its centre is within R of the cone's
    // surface: nearer the axis than the cone's radius at its depth plus
    // R / cos θ, the width R makes across the axis on a slanted surface
    // (R alone dropped hits of wide cones), or within R of the apex.
    const float slant = cos_t > 0.0f ? f.radius / cos_t : INFINITY;
    bool candidate;
    if (along >= 0.0f) {
        const float rho = approx_sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * tan_t;
        candidate = (rho + slant) * (rho + slant) > off_axis2;
    } else {
        const float reach = slant + along * tan_t;
        candidate = f.radius * f.radius >= e[0] * e[0] + e[1] * e[1] + e[2] * e[2] ||
                    (reach > 0.0f && reach * reach > off_axis2);
    }
    if (!candidate) return 0.0f;
    float tri[9];
    for (int32_t i = 0; i + 2 < t->count; i += 3) {
        corners_of(*t, i, tri);
        if (triangle_cone_test(dd, a, cos_angle, tri) && is_whole(*t, i)) return 1.0f;
    }
    return 0.0f;
}

// ---- the scene's methods ---------------------------------------------------

ObjectSpace Rainbows3D::object_space() {
    ObjectSpace w;
    std::memcpy(w.m, transforms.matrix(), sizeof w.m);
    // The transpose undoes only a rotation; a scale left in the columns would
    // multiply the volume by it, so the columns are brought to unit length
    // and the tests see the object unscaled, as drawing it scaled promises
    // nothing about collisions.
    for (int col = 0; col < 3; ++col) {
        float* c = w.m + 4 * col;
        const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (len != 0.0f && len != 1.0f) {
            c[0] /= len;
            c[1] /= len;
            c[2] /= len;
        }
    }
    return w;
}

int Rainbows3D::test_mesh_sphere(const MeshObject& mesh, int32_t frame, float radius, float x, float y, float z) {
    const float c[3] = {x, y, z};
    return mesh_sphere_test(mesh, frame, object_space(), radius, c, &last_hit_index);
}

int Rainbows3D::test_object_sphere(int32_t object, int32_t frame, float radius, float x, float y, float z) {
    SceneObject* slot = object_slot(object);
    if (!slot) return 0;
    for (int32_t i = 0; i < slot->meshes.count; ++i)
        if (test_mesh_sphere(slot->meshes[i], frame, radius, x, y, z)) return 1;
    return 0;
}

int Rainbows3D::test_mesh_box(const MeshObject& mesh, int32_t frame, const float centre[3], const float a[3],
                              const float b[3], const float c[3]) {
    return mesh_box_test(mesh, frame, object_space(), centre, a, b, c, &last_hit_index);
}

int Rainbows3D::test_object_box(int32_t object, int32_t frame, const float centre[3], const float a[3],
                                const float b[3], const float c[3]) {
    SceneObject* slot = object_slot(object);
    if (!slot) return 0;
    for (int32_t i = 0; i < slot->meshes.count; ++i)
        if (test_mesh_box(slot->meshes[i], frame, centre, a, b, c)) return 1;
    return 0;
}

float Rainbows3D::test_mesh_cone(const MeshObject& mesh, int32_t frame, float ax, float ay, float az, float dx,
                                 float dy, float dz, float half_angle) {
    const float apex[3] = {ax, ay, az}, axis[3] = {dx, dy, dz};
    return mesh_cone_test(mesh, frame, object_space(), apex, axis, half_angle);
}

float Rainbows3D::test_object_cone(int32_t object, int32_t frame, float ax, float ay, float az, float dx, float dy,
                                   float dz, float half_angle) {
    SceneObject* slot = object_slot(object);
    if (!slot) return 0.0f;
    for (int32_t i = 0; i < slot->meshes.count; ++i)
        if (test_mesh_cone(slot->meshes[i], frame, ax, ay, az, dx, dy, dz, half_angle) != 0.0f) return 1.0f;
    return 0.0f;
}

int Rainbows3D::test_sphere_local_box(float x, float y, float z, float radius, float hx, float hy, float hz) {
    float p[3];
    object_space().point(x, y, z, p);
    return sphere_box_test(p, radius * radius, hx, hy, hz);
}

int32_t Rainbows3D::get_last_hit_face() const { return last_hit_index / 3; }

// Ray tests over the triangle lists of mesh frames, in the mesh's own space,
// and the scene's ray method with its face record.
#include "scene3d/ray_picking.h"

#include <cmath>

#include "scene3d/collision_tests.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/scene_math.h"
#include "scene3d/vec3.h"

float ray_triangle_distance(const float v[9], const float p0[3], const float p1[3]) {
    const float dir[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    return ray_triangle_distance_along(v, p0, dir);
}

// Whether the ray crosses the face is read from the volumes it makes with
// the edges, not from where it meets the face's plane: a sliver's plane is
// known poorly across it, and the meeting point wandered over its width
// (while uv^2 - uu vv, the older denominator, was all rounding there). The
// volumes are taken in double from the float inputs' exact differences, so
// they keep what those inputs hold for slivers and grazing rays too, where
// float rounding moved a crossing by up to 1e-3 of its distance. A face with
// no area gives no weights to divide by, or weights no crossing has; not a
// number anywhere is a miss.
float ray_triangle_distance_along(const float v[9], const float p0[3], const float direction[3]) {
    const Vec3d v0 = vec3d_load(v), e1 = vec3d_load(v + 3) - v0, e2 = vec3d_load(v + 6) - v0;
    const Vec3d dir = vec3d_load(direction);
    const Vec3d p = cross(dir, e2);
    const double det = dot(e1, p);
    if (det == 0.0) return 0.0f;
    const Vec3d s = vec3d_load(p0) - v0;
    const double a = dot(s, p) / det;
    if (!(a >= 0.0 && a <= 1.0)) return 0.0f;
    const Vec3d q = cross(s, e1);
    const double b = dot(dir, q) / det;
    if (!(b >= 0.0 && a + b <= 1.0)) return 0.0f;
    return float(dot(e2, q) / det);
}

bool ray_fold_distance(float t, float* front, float* back) {
    if (t > 0.0f) {
        if (*front > t || *front == 0.0f) {
            *front = t;
            return *front != 0.0f;
        }
    } else if (t < 0.0f) {
        if (t > *back || *back == 0.0f) {
            *back = t;
            return *front == 0.0f;
        }
    }
    return false;
}

float mesh_ray_distance(const MeshObject& mesh, int32_t frame, const ObjectSpace& w, const float origin[3],
                        const float direction[3], int32_t* hit_index) {
    const VertexList* list = mesh_test_triangles(mesh, frame);
    if (!list) return 0.0f;
    float d[3] = {direction[0], direction[1], direction[2]};
    vec3_normalise_any_length(d);
    float o[3], dd[3];
    w.point(origin, o);
    // The direction itself, not a second point: origin + d would round d
    // away far from the origin.
    w.vector(d, dd);
    float front = 0.0f, back = 0.0f;
    int32_t front_at = -1, back_at = -1;
    float tri[9];
    const VertexList& t = *list;
    for (int32_t i = 0; i + 2 < t.count; i += 3) {
        for (int k = 0; k < 3; ++k) {
            tri[3 * k] = t[i + k].x;
            tri[3 * k + 1] = t[i + k].y;
            tri[3 * k + 2] = t[i + k].z;
        }
        const float r = ray_triangle_distance_along(tri, o, dd);
        if (r > 0.0f) {
            if (front > r || front == 0.0f) {
                front = r;
                front_at = i;
            }
        } else if (r < 0.0f) {
            if (r > back || back == 0.0f) {
                back = r;
                back_at = i;
            }
        }
    }
    if (front != 0.0f) {
        *hit_index = front_at;
        return front;
    }
    *hit_index = back_at;
    return back;
}

float Rainbows3D::ray_mesh_distance(const MeshObject& mesh, int32_t frame, float ox, float oy, float oz, float dx,
                                    float dy, float dz) {
    const float o[3] = {ox, oy, oz}, d[3] = {dx, dy, dz};
    return mesh_ray_distance(mesh, frame, object_space(), o, d, &last_hit_index);
}

float Rainbows3D::ray_object_distance(int32_t object, int32_t frame, float ox, float oy, float oz, float dx,
                                      float dy, float dz) {
    SceneObject* slot = object_slot(object);
    if (!slot) return 0.0f;
    float front = 0.0f, back = 0.0f;
    // The face record must name a triangle of the mesh whose distance is
    // returned, not of whichever mesh happened to be tested last.
    int32_t winner = last_hit_index;
    bool tested = false;
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        const MeshObject& mesh = slot->meshes[i];
        if (!mesh_test_triangles(mesh, frame)) continue;
        if (!tested) winner = -1;
        tested = true;
        const float t = ray_mesh_distance(mesh, frame, ox, oy, oz, dx, dy, dz);
        if (ray_fold_distance(t, &front, &back)) winner = last_hit_index;
    }
    last_hit_index = winner;
    return front != 0.0f ? front : back;
}

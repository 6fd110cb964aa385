// Ray tests over the triangle lists of mesh frames, in the mesh's own space,
// and the scene's ray method with its face record.
#include "scene3d/ray_picking.h"

#include <cmath>

#include "scene3d/collision_tests.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/scene_math.h"

float ray_triangle_distance(const float v[9], const float p0[3], const float p1[3]) {
    const float u[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
    const float w[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
    const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return 0.0f;
    const float dir[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float w0[3] = {p0[0] - v[0], p0[1] - v[1], p0[2] - v[2]};
    const float a = -(n[0] * w0[0] + n[1] * w0[1] + n[2] * w0[2]);
    const float b = n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2];
    if (b == 0.0f) return 0.0f;
    const float r = a / b;
    const float i[3] = {p0[0] + r * dir[0] - v[0], p0[1] + r * dir[1] - v[1], p0[2] + r * dir[2] - v[2]};
    const float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    const float uv = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
    const float vv = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    const float wu = i[0] * u[0] + i[1] * u[1] + i[2] * u[2];
    const float wv = i[0] * w[0] + i[1] * w[1] + i[2] * w[2];
    const float d = uv * uv - uu * vv;
    const float s = (uv * wv - vv * wu) / d;
    if (s < 0.0f || s > 1.0f) return 0.0f;
    const float t = (uv * wu - uu * wv) / d;
    if (t < 0.0f || s + t > 1.0f) return 0.0f;
    return r;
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
    const float p1[3] = {origin[0] + d[0], origin[1] + d[1], origin[2] + d[2]};
    float o[3], q[3];
    w.point(origin, o);
    w.point(p1, q);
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
        const float r = ray_triangle_distance(tri, o, q);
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

// Building a level's model matrix and the stack operations behind the
// move, scale, rotate, push, pop and user-matrix commands.
#include "scene3d/transform_stack.h"

#include <cmath>
#include <cstring>

#include "scene3d/scene_math.h"

void transform_level_reset(TransformLevel* l, const float base[16]) {
    l->user_matrix_count = 0;
    l->rotation_count = 0;
    l->scale[0] = l->scale[1] = l->scale[2] = 1.0f;
    l->translation[0] = l->translation[1] = l->translation[2] = 0.0f;
    std::memcpy(l->matrix, base, sizeof l->matrix);
    l->matrix_current = 1;
}

namespace {
// The rotation of one list entry; false when its axis is too short to name one.
bool rotation_of(const float r[4], float out[16]) {
    float x = r[1], y = r[2], z = r[3];
    const int nonzero = (x != 0.0f) + (y != 0.0f) + (z != 0.0f);
    if (nonzero == 1) {
        // A single component names a coordinate axis, whatever its length.
        x = x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
        y = y > 0.0f ? 1.0f : y < 0.0f ? -1.0f : 0.0f;
        z = z > 0.0f ? 1.0f : z < 0.0f ? -1.0f : 0.0f;
    } else {
        const float len = std::sqrt(x * x + y * y + z * z);
        if (!(len > 0.0001f)) return false;
        x /= len;
        y /= len;
        z /= len;
    }
    make_rotation(r[0] * SCENE_DEG_TO_RAD, x, y, z, out);
    return true;
}
}  // namespace

void TransformStack::build() {
    TransformLevel& l = current();
    if (l.matrix_current == 1) return;
    float* m = l.matrix;
    for (int i = 0; i < l.user_matrix_count; ++i) mat4_mult_right(m, l.user_matrices[i]);
    if (l.translation[0] != 0.0f || l.translation[1] != 0.0f || l.translation[2] != 0.0f) {
        float t[16];
        mat4_identity(t);
        t[12] = l.translation[0];
        t[13] = l.translation[1];
        t[14] = l.translation[2];
        mat4_mult_right(m, t);
    }
    for (int i = l.rotation_count - 1; i >= 0; --i) {
        float r[16];
        if (rotation_of(l.rotations[i], r)) mat4_mult_right(m, r);
    }
    if (l.scale[0] != 1.0f || l.scale[1] != 1.0f || l.scale[2] != 1.0f) {
        float s[16];
        mat4_identity(s);
        s[0] = l.scale[0];
        s[5] = l.scale[1];
        s[10] = l.scale[2];
        mat4_mult_right(m, s);
    }
    l.matrix_current = 1;
}

void TransformStack::reset() {
    level_index = 0;
    float id[16];
    mat4_identity(id);
    transform_level_reset(&levels[0], id);
}

void TransformStack::restore_base() {
    TransformLevel& l = current();
    if (level_index == 0)
        mat4_identity(l.matrix);
    else
        std::memcpy(l.matrix, levels[level_index - 1].matrix, sizeof l.matrix);
}

void TransformStack::move(float x, float y, float z) {
    restore_base();
    TransformLevel& l = current();
    l.matrix_current = 0;
    l.rotation_count = 0;
    l.user_matrix_count = 0;
    l.translation[0] = x;
    l.translation[1] = y;
    l.translation[2] = z;
}

void TransformStack::set_scale(float x, float y, float z) {
    restore_base();
    TransformLevel& l = current();
    l.matrix_current = 0;
    l.rotation_count = 0;
    l.user_matrix_count = 0;
    l.scale[0] = x;
    l.scale[1] = y;
    l.scale[2] = z;
}

void TransformStack::rotate(float angle, float x, float y, float z) {
    TransformLevel& l = current();
    l.matrix_current = 0;
    if (l.rotation_count >= TRANSFORM_LIST_MAX) return;
    float* r = l.rotations[l.rotation_count++];
    r[0] = angle;
    r[1] = x;
    r[2] = y;
    r[3] = z;
}

void TransformStack::push() {
    if (level_index >= TRANSFORM_LEVELS - 1) return;
    build();
    const float* base = levels[level_index].matrix;
    ++level_index;
    transform_level_reset(&levels[level_index], base);
}

void TransformStack::pop() {
    if (level_index > 0) {
        --level_index;
        return;
    }
    reset();
}

void TransformStack::push_user_matrix(const float m[16]) {
    TransformLevel& l = current();
    l.matrix_current = 0;
    if (l.user_matrix_count >= TRANSFORM_LIST_MAX) return;
    std::memcpy(l.user_matrices[l.user_matrix_count++], m, 16 * sizeof(float));
}

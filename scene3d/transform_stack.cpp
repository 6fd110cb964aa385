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
// The products below are m x T, m x R and m x S written for their few
// non-zero entries: the same sums in the same order as the full product,
// without the multiplications by 0 and 1, since a level is rebuilt for every
// object a program moves.
void mult_translation(float m[16], const float t[3]) {
    for (int r = 0; r < 4; ++r) m[12 + r] = m[r] * t[0] + m[4 + r] * t[1] + m[8 + r] * t[2] + m[12 + r];
}

void mult_scale(float m[16], const float s[3]) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) m[c * 4 + r] *= s[c];
}

// rot holds the upper 3 x 3 of glRotatef's matrix, column-major.
void mult_rotation(float m[16], const float rot[9]) {
    float a[12];
    std::memcpy(a, m, sizeof a);
    for (int c = 0; c < 3; ++c) {
        const float x = rot[c * 3], y = rot[c * 3 + 1], z = rot[c * 3 + 2];
        for (int r = 0; r < 4; ++r) m[c * 4 + r] = a[r] * x + a[4 + r] * y + a[8 + r] * z;
    }
}

// The rotation of one list entry; false when its axis is too short to name one.
bool rotation_of(const float r[4], float out[9]) {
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
    // The upper 3 x 3 of the matrix glRotatef builds for a unit axis.
    const float a = r[0] * SCENE_DEG_TO_RAD;
    const float c = std::cos(a), s = std::sin(a), k = 1.0f - c;
    out[0] = x * x * k + c;
    out[1] = y * x * k + z * s;
    out[2] = x * z * k - y * s;
    out[3] = x * y * k - z * s;
    out[4] = y * y * k + c;
    out[5] = y * z * k + x * s;
    out[6] = x * z * k + y * s;
    out[7] = y * z * k - x * s;
    out[8] = z * z * k + c;
    return true;
}
}  // namespace

void TransformStack::build() {
    TransformLevel& l = current();
    if (l.matrix_current == 1) return;
    float* m = l.matrix;
    for (int i = 0; i < l.user_matrix_count; ++i) mat4_mult_right(m, l.user_matrices[i]);
    if (l.translation[0] != 0.0f || l.translation[1] != 0.0f || l.translation[2] != 0.0f)
        mult_translation(m, l.translation);
    for (int i = l.rotation_count - 1; i >= 0; --i) {
        float r[9];
        if (rotation_of(l.rotations[i], r)) mult_rotation(m, r);
    }
    if (l.scale[0] != 1.0f || l.scale[1] != 1.0f || l.scale[2] != 1.0f) mult_scale(m, l.scale);
    l.matrix_current = 1;
}

void TransformStack::reset() {
    level_index = 0;
    float id[16];
    mat4_identity(id);
    transform_level_reset(&levels[0], id);
}

TransformLevel& TransformStack::restart_level() {
    TransformLevel& l = current();
    if (level_index == 0)
        mat4_identity(l.matrix);
    else
        std::memcpy(l.matrix, levels[level_index - 1].matrix, sizeof l.matrix);
    l.matrix_current = 0;
    l.rotation_count = 0;
    l.user_matrix_count = 0;
    return l;
}

void TransformStack::move(float x, float y, float z) {
    TransformLevel& l = restart_level();
    l.translation[0] = x;
    l.translation[1] = y;
    l.translation[2] = z;
}

void TransformStack::set_scale(float x, float y, float z) {
    TransformLevel& l = restart_level();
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

// The scene's stack of 16 transform levels. Each level gathers a translation,
// a scale, rotations and program-supplied matrices and builds its model
// matrix lazily, on top of the matrix of the level below, so children inherit
// their parent's placement. Pure arithmetic; GL only ever sees the result.
#pragma once

#include <cstdint>

inline constexpr int TRANSFORM_LEVELS = 16;
inline constexpr int TRANSFORM_LIST_MAX = 16;

struct TransformLevel {
    int32_t user_matrix_count = 0;
    int32_t rotation_count = 0;
    float rotations[TRANSFORM_LIST_MAX][4] = {};  // angle in degrees, axis x, y, z
    float scale[3] = {1, 1, 1};
    float translation[3] = {0, 0, 0};
    float user_matrices[TRANSFORM_LIST_MAX][16] = {};
    // The base while matrix_current is 0, the built model matrix once it is 1.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t matrix_current = 1;
};

struct TransformStack {
    TransformLevel levels[TRANSFORM_LEVELS];
    int32_t level_index = 0;

    TransformLevel& current() { return levels[level_index]; }
    // Brings the current level's matrix up to date. The lists are multiplied
    // onto whatever the matrix holds, so after rotate or a user matrix (which
    // do not put the base back) a second build applies the level's lists again.
    void build();
    const float* matrix() {
        build();
        return current().matrix;
    }
    // Back to level 0 holding the identity.
    void reset();

    void move(float x, float y, float z);
    void set_scale(float x, float y, float z);
    void rotate(float angle, float x, float y, float z);
    // Refused at level 15.
    void push();
    // At level 0 the level is reset to the identity instead.
    void pop();
    void push_user_matrix(const float m[16]);

private:
    // The current level back on its base (the identity at level 0, else the
    // matrix of the level below as it stands) with its rotation and user
    // matrix lists emptied, to be built anew: what move and set_scale begin with.
    TransformLevel& restart_level();
};

// Resets a level over the given base.
void transform_level_reset(TransformLevel* level, const float base[16]);

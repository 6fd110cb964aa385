// Frame choice, drawable counts, cel shade and the matrix helpers of mesh
// drawing, apart from GL so each rule is checked by a table.
#include "scene3d/mesh_draw_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scene3d/vec3.h"

namespace {
int32_t clamp_frame(int32_t f, int32_t count) {
    // The upper limit goes first so that a count of 0 gives -1, which the next line lifts to 0;
    // the result is never negative, but with no frames it isn't a valid index.
    if (f >= count) f = count - 1;
    return f < 0 ? 0 : f;
}

// Compares exactly and looks only at the 3x3 part, so a matrix that merely translates still counts
// as identity.
bool identity_3x3(const float m[16]) {
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[4] == 0 && m[5] == 1 && m[6] == 0 && m[8] == 0 &&
           m[9] == 0 && m[10] == 1;
}

float column_length(const float m[16], int c) {
    return std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
}
}  // namespace

TweenFrames choose_tween_frames(int32_t frame_a, int32_t frame_b, float tween, bool range_flag,
                                int32_t frame_count) {
    TweenFrames r;
    if (!range_flag) {
        r.main = frame_b;
        r.other = frame_a;
        r.factor = tween;
    } else {
        // A tween of exactly 1 is kept and so reaches frame_b, while 2.0 wraps to 0; -0.25 becomes
        // 0.25, not 0.75.
        if (tween > 1.0f || tween < 0.0f) tween = std::fabs(std::fmod(tween, 1.0f));
        const float t = float(frame_a) + float(frame_b - frame_a) * tween;
        // Frames are 32-bit, so t fits; the cast of a huge t is kept in range.
        const float tc = std::max(-2.0e9f, std::min(2.0e9f, t));
        const int32_t f = static_cast<int32_t>(tc);
        if (frame_a < frame_b) {
            // Drawing computes other + (main - other) * factor. Frames 2 to 6 at tween 0.3125 give
            // t = 3.25, so main 3, other 4, factor 0.75, which blends back to 3.25.
            r.main = f;
            r.other = f + 1;
            r.factor = 1.0f - (t - float(f));
        } else if (frame_b < frame_a) {
            // Running backwards the pair swaps: 6 to 2 at 0.3125 gives t = 4.75, so main 5, other
            // 4, factor 0.75.
            r.main = f + 1;
            r.other = f;
            r.factor = t - float(f);
        } else {
            r.main = frame_a;
            r.other = frame_b;
            r.factor = 0.0f;
        }
    }
    // The factor stays as it is when clamping moves a frame; at t on the last frame, f + 1 clamps
    // to f and the frame blends with itself.
    r.main = clamp_frame(r.main, frame_count);
    r.other = clamp_frame(r.other, frame_count);
    return r;
}

int32_t drawn_vertex_count(int32_t draw_list, int32_t main_triangles, int32_t other_triangles) {
    const int32_t n = std::min({draw_list, main_triangles, other_triangles});
    // Counts of 12, 9 and 11 give 9; a smallest count of 8 gives 6, dropping the incomplete
    // triangle.
    return n > 0 ? n - n % 3 : 0;
}

float cel_shade(const float n[3], const float l[3]) {
    const float s = dot(n, l);
    if (!(s >= 0.05f)) return 0.05f;  // NaN too: the darkest band rather than no band
    return s > 0.95f ? 0.95f : s;
}

bool invert_gauss_jordan(const float m[16], float out[16]) {
    // Rows of [A | I]; A[r][c] = m[c * 4 + r].
    float a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // The pivot has the largest magnitude left in the column, so 0 here means no remaining row
        // can supply one.
        if (a[pivot][c] == 0.0f) return false;
        if (pivot != c) std::swap(a[pivot], a[c]);
        // Saved first, because the loop overwrites a[c][c] when k reaches c.
        const float p = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0f) continue;
            const float f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
    return true;
}

float matrix_column_scale(const float m[16]) {
    if (identity_3x3(m)) return 1.0f;
    return std::max({column_length(m, 0), column_length(m, 1), column_length(m, 2)});
}

float matrix_mean_scale(const float m[16]) {
    if (identity_3x3(m)) return 1.0f;
    return (column_length(m, 0) + column_length(m, 1) + column_length(m, 2)) / 3.0f;
}

void transform_point(const float m[16], const float p[3], float out[3]) {
    // Collected in a temporary so that out may be the same array as p.
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// Single-shape tests the collision tests rest on: a sphere against a polygon
// (plane, angle-sum inside test, edges), an oriented box against a triangle
// (separating axes), a cone against a triangle, a sphere against a box at the
// origin and a segment against a plane or polygon. Vectors are float[3];
// results are 1 or 0. No state between calls.
#pragma once

// Writes where the line through the segment p[0..2], p[3..5] meets the plane
// n·x + d = 0; a segment parallel to the plane gives its start.
void segment_plane_intersect(float out[3], const float n[3], const float segment[6], float d);
// 1 when the angles under which p sees the polygon's edges add up to at least
// 0.99 x 2 pi; a corner nearer p than about 3e-4 of the polygon's longest
// edge adds no angle.
int point_in_polygon_angle_sum(const float p[3], const float* corners, int n);
int segment_polygon_intersect(const float* corners, const float segment[6], int n);
// 1 intersecting (r > |dist|), 2 in front (dist > r), else 0; dist = n·(M - Q),
// which keeps the gap that n·M - n·Q loses far from the origin.
int sphere_plane_classify(const float m[3], const float n[3], const float q[3], float r, float* dist);
int edge_sphere_intersect(const float m[3], const float* corners, int n, float r);
// The plane, the angle sum at the centre's foot, then the edges; a face too
// flat for its normal to be more than rounding is judged by its edges alone.
int sphere_polygon_test(const float* corners, const float m[3], int n, float r);
// The box is every centre + s·a + t·b + u·c with s, t, u in [-1, 1].
int triangle_box_overlap(const float centre[3], const float a[3], const float b[3], const float c[3],
                         const float v0[3], const float v1[3], const float v2[3]);
// The half-cone in front of apex p along the axis d (its length is divided
// out), whose half angle has the cosine cos_angle, taken in double: a float
// cosine moves the edge of a 0.05 degree cone by up to 4 % of its half
// angle. A face with no area meets it by its edges only.
int triangle_cone_test(const float d[3], const float p[3], double cos_angle, const float triangle[9]);
// Sphere (centre p, squared radius r2) against the box of half sizes h
// centred on the origin with its edges along the axes.
int sphere_box_test(const float p[3], float r2, float hx, float hy, float hz);

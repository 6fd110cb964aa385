// The polygon list: how vertices, strips, texture coordinates and alpha are stored, and what a
// drawn list puts on the frame.
#include <gtest/gtest.h>

#include "gfx2d/polygon_list.h"
#include "tests/support/gl_fixture.h"

namespace {

// Fills the one shared poly_list and checks it from two sides: the first tests read the stored
// vertices in poly_list.vertices, the later ones call poly_end and read the frame back. poly_start
// comes first in each test and fixes the sprite (-1 for plain colour) and the mode; the vertices
// that follow are added under that choice.
class PolygonList : public GlFixture {};

TEST_F(PolygonList, NewStripRepeatsTheJoinVerticesOnce) {
    g->poly_start(-1, POLY_STRIP);
    poly_new_strip();  // nothing to join yet
    EXPECT_EQ(poly_list.vertices.count, 0);
    for (int i = 1; i <= 3; ++i) g->poly_add_vertex(float(i), 0, 0, 0, 0xFFFFFF);
    poly_new_strip();
    poly_new_strip();  // twice in a row: one repeat only
    for (int i = 4; i <= 6; ++i) g->poly_add_vertex(float(i), 0, 0, 0, 0xFFFFFF);
    // The join repeats the last vertex of the old strip and the first of the new one: 3 3 and 4 4.
    // Triangles such as 2 3 3 and 3 4 4 have no area, so nothing is drawn between the strips.
    const float expected[] = {1, 2, 3, 3, 4, 4, 5, 6};
    ASSERT_EQ(poly_list.vertices.count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(poly_list.vertices.data[i].x, expected[i]) << i;
}

TEST_F(PolygonList, PicturePixelsBecomeTextureCoordinatesFromTheBottom) {
    make_quadrant_sprite(1, 100, 50);  // in a 128 x 64 texture
    g->poly_start(1, POLY_FAN);
    g->poly_add_vertex(0, 0, 0, 0, 0xFFFFFF);
    g->poly_add_vertex(0, 0, 100, 50, 0xFFFFFF);
    const PolyVertex* v = poly_list.vertices.data;
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    // Picture row 0 is the top, stored highest in the texture: (50 - 0) / 64. Row 50 gives 0.
    EXPECT_FLOAT_EQ(v[0].v, 50.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[1].u, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.0f);
    EXPECT_EQ(poly_list.coloured, 0);
}

TEST_F(PolygonList, VertexAlphaFollowsKeyAndDrawingAlpha) {
    g->poly_start(-1, POLY_TRIANGLES);
    g->alpha = 0.5f;
    g->poly_add_vertex(0, 0, 0, 0, 0xFFFFFF);
    g->poly_add_vertex(0, 0, 0, 0, DEFAULT_SPRITE_COLOUR_KEY);
    g->alpha = 1.0f;
    g->poly_add_vertex(0, 0, 0, 0, 0x010203);
    const PolyVertex* v = poly_list.vertices.data;
    // 0.5 * 255 = 127.5 is cut to 127. Alpha is taken when the vertex is added, so raising it
    // later leaves this one alone.
    EXPECT_EQ(v[0].a, 127);
    EXPECT_EQ(v[1].a, 0);
    EXPECT_EQ(v[2].a, 255);
    EXPECT_EQ(v[2].r, 3);
    EXPECT_EQ(v[2].b, 1);
    EXPECT_EQ(poly_list.coloured, 1);
}

TEST_F(PolygonList, ColouredTriangleIsDrawnAndCanBeDrawnAgain) {
    g->poly_start(-1, POLY_TRIANGLES);
    g->poly_add_vertex(10, 10, 0, 0, 0x0000FF);
    g->poly_add_vertex(60, 10, 0, 0, 0x0000FF);
    g->poly_add_vertex(10, 60, 0, 0, 0x0000FF);
    g->poly_end();
    Picture p = read_frame(100, 100);
    // The slanted edge runs along x + y = 70: 30 lies inside, 110 outside.
    EXPECT_TRUE(pixels_are(p, {{15, 15, RED}, {55, 55, BLACK}}));
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 4.0f);  // white at full alpha again
    glClear(GL_COLOR_BUFFER_BIT);
    // Drawing leaves the list filled, so a second poly_end needs no new poly_start.
    g->poly_end();
    p = read_frame(100, 100);
    EXPECT_EQ(p.rgb(15, 15), RED | 0xFF000000u);
}

TEST_F(PolygonList, TexturedStripShowsThePicture) {
    make_quadrant_sprite(1, 16, 16);
    g->poly_start(1, POLY_STRIP);
    g->poly_add_vertex(100, 100, 0, 0, 0xFFFFFF);
    g->poly_add_vertex(100, 132, 0, 16, 0xFFFFFF);
    g->poly_add_vertex(132, 100, 16, 0, 0xFFFFFF);
    g->poly_add_vertex(132, 132, 16, 16, 0xFFFFFF);
    g->poly_end();
    const Picture p = read_frame();
    EXPECT_TRUE(pixels_are(p, {
        {104, 104, RED},
        {128, 104, GREEN},
        {104, 128, BLUE},
        {128, 128, YELLOW},
    }));
}

TEST_F(PolygonList, UnknownModeDrawsNothing) {
    // These corners cover (15, 15) in a known mode, so black there means nothing was drawn.
    g->poly_start(-1, 7);
    g->poly_add_vertex(10, 10, 0, 0, 0xFFFFFF);
    g->poly_add_vertex(60, 10, 0, 0, 0xFFFFFF);
    g->poly_add_vertex(10, 60, 0, 0, 0xFFFFFF);
    g->poly_end();
    EXPECT_EQ(read_frame(100, 100).rgb(15, 15), BLACK | 0xFF000000u);
}

}  // namespace

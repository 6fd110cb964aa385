// Mesh containers: the packed-colour rule, frame bounds, the colour table and
// its wrapping index, clearing with and without freeing, frame copies, and
// moves that leave each GL name with one owner.
#include "scene3d/mesh_containers.h"

#include <gtest/gtest.h>

#include "tests/support/model_test_support.h"

// Builds small meshes by hand and checks the state the container functions leave in them, with no
// drawing involved. Vertices are appended to a frame's list and the frame is moved into a mesh, or
// fill_mesh does both and leaves the colour table filled as well. Later steps often rely on
// earlier ones in the same test: a second clear runs on what the first kept, and one set of buffer
// names passes through successive moves. ASSERT checks on counts stand ahead of indexed reads that
// depend on them.
TEST(MeshContainers, PackedColourRule) {
    struct Case {
        uint32_t colour;
        float r, g, b;
    };
    // Red is the low byte: 0x000080FF gives r = 255/255 and g = 0x80/255 = 128/255. 0xFFFFFFFB
    // still unpacks to r = 251/255, but from 0xFFFFFFFC the tested values read as plain white, not
    // 252/255.
    for (const Case& c : {Case{0x000080FFu, 1.0f, 128 / 255.0f, 0}, Case{0xFF0000FFu, 1, 0, 0},
                          Case{0x00FF0000u, 0, 0, 1}, Case{0xFFFFFFFBu, 251 / 255.0f, 1, 1}, Case{0xFFFFFFFCu, 1, 1, 1},
                          Case{0xFFFFFFFDu, 1, 1, 1}, Case{0u, 0, 0, 0}}) {
        SCOPED_TRACE(c.colour);
        // Zeroed first, so an alpha of 1 can only come from the setter.
        MeshVertex v{};
        mesh_vertex_set_colour(&v, c.colour);
        EXPECT_EQ(v.colour, c.colour);
        EXPECT_FLOAT_EQ(v.r, c.r);
        EXPECT_FLOAT_EQ(v.g, c.g);
        EXPECT_FLOAT_EQ(v.b, c.b);
        EXPECT_FLOAT_EQ(v.a, 1.0f);  // the top byte never reaches alpha
    }
}

TEST(MeshContainers, FrameBounds) {
    struct Case {
        std::vector<MeshVertex> triangles;
        float cx, radius;
    };
    const float near = 2e-4f;  // d^2 = 4e-8: a model this small keeps its size
    // No vertices give centre 0 and radius 0; a single vertex is its own centre with radius 0.
    for (const Case& c : {Case{{}, 0, 0}, Case{{vtx(3, 4, 5)}, 3, 0}, Case{{vtx(0, 0, 0), vtx(2, 0, 0)}, 1, 1},
                          Case{{vtx(0, 0, 0), vtx(near, 0, 0)}, near / 2, near / 2}}) {
        SCOPED_TRACE(c.triangles.size());
        MeshObject mesh;
        MeshFrame f;
        for (const MeshVertex& v : c.triangles) vertex_list_append(&f.triangles, v);
        growlist_append(&mesh.frames, std::move(f));
        mesh_compute_frame_bounds(&mesh);
        EXPECT_FLOAT_EQ(mesh.frames[0].centre_x, c.cx);
        EXPECT_FLOAT_EQ(mesh.frames[0].radius, c.radius);
    }
}

TEST(MeshContainers, ColourTableKeepsFirstUseOrderAndWrapsItsIndex) {
    MeshObject mesh;
    std::vector<MeshVertex> source = {marker(MESH_COMMAND_STRIP)};
    // The marker takes entry 0, so colour i lands in entry i + 1: 299 colours plus the marker make
    // 300 entries, the last holding 298.
    for (uint32_t i = 0; i < 299; ++i) source.push_back(vtx(0, 0, 0, i));
    source.push_back(vtx(0, 0, 0, 0));  // a repeat takes the earlier entry
    fill_mesh(&mesh, {source});
    ASSERT_EQ(mesh.colours.count, 300);
    EXPECT_EQ(mesh.colours[0], MESH_COMMAND_STRIP);
    EXPECT_EQ(mesh.colours[299], 298u);
    const VertexList& s = mesh.frames[0].source;
    EXPECT_EQ(s[0].colour_index, 0);
    EXPECT_EQ(s[255].colour_index, 255);
    EXPECT_EQ(s[256].colour_index, 0);   // 256 wraps
    EXPECT_EQ(s[299].colour_index, 43);  // 299 & 255
    EXPECT_EQ(s[300].colour_index, 1);
}

TEST(MeshContainers, ClearKeepsOrFreesStorage) {
    MeshObject mesh;
    fill_mesh(&mesh, {{vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)}});
    // Set to 1 so that the zero sum below proves clear reset them.
    mesh.normals_ready = mesh.tangents_ready = 1;
    mesh.clear(false);
    EXPECT_EQ(mesh.frames.count, 0);
    EXPECT_GT(mesh.frames.capacity, 0);
    // Goes through data because count is already 0; the slot past the count still holds its vertex
    // storage.
    EXPECT_GT(mesh.frames.data[0].source.capacity, 0);
    EXPECT_GT(mesh.colours.capacity, 0);
    EXPECT_EQ(mesh.normals_ready + mesh.tangents_ready, 0);
    // The count is 0 by now, so freeing can't depend on it.
    mesh.clear(true);
    EXPECT_EQ(mesh.frames.data, nullptr);
    EXPECT_EQ(mesh.colours.data, nullptr);
    EXPECT_EQ(mesh.draw_list.capacity, 0);
}

TEST(MeshContainers, FrameCopiesRecordsAndBounds) {
    MeshFrame a;
    for (int i = 0; i < 10; ++i) vertex_list_append(&a.source, vtx(float(i), 0, 0));
    a.radius = 7;
    // Self-assignment must not empty the target before copying from it.
    meshframe_assign(&a, &a);
    EXPECT_EQ(a.source.count, 10);
    MeshFrame b;
    meshframe_assign(&b, &a);
    ASSERT_EQ(b.source.count, 10);
    EXPECT_EQ(b.source[9].x, 9.0f);
    EXPECT_EQ(b.triangles.count, 0);
    EXPECT_EQ(b.radius, 7.0f);
}

TEST(MeshContainers, MovedMeshesHandOverTheirGlNames) {
    MeshObjectX a;
    fill_mesh(&a, {{vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)}});
    a.texture_a = 4;
    a.static_buffer = 42;  // no GL context here: freeing only forgets the name
    MeshObjectX b(std::move(a));
    EXPECT_EQ(b.frames.count, 1);
    EXPECT_EQ(b.texture_a, 4);
    EXPECT_EQ(b.static_buffer, 42u);
    // The moved-from mesh is read on purpose: zero here means b alone holds name 42.
    EXPECT_EQ(a.static_buffer, 0u);
    EXPECT_EQ(a.frames.count, 0);
    MeshObjectX d;
    // b has no stream buffer, so d must end with 0 here, not 7.
    d.stream_buffer = 7;
    d = std::move(b);
    EXPECT_EQ(d.static_buffer, 42u);
    EXPECT_EQ(d.stream_buffer, 0u);  // the target's own name was released first
    EXPECT_EQ(b.static_buffer, 0u);
    MeshObjectX c;
    c.assign(d);  // a geometry copy: no GL names come with it
    EXPECT_EQ(c.frames.count, 1);
    EXPECT_EQ(c.frames[0].source[1].x, 1.0f);
    EXPECT_EQ(c.static_buffer, 0u);
    EXPECT_EQ(c.colours.count, d.colours.count);
}

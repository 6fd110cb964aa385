// The object builder and compile: primitives turned into triangles (strips
// with their alternating order, fans, separate triangles, restarts, dropped
// left-overs), the frame-length check and its message, the vertex fields,
// the per-vertex output lines, and the model commands around building.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debugger.h"
#include "scene3d/model_commands.h"
#include "scene3d/rainbows3d.h"
#include "tests/support/model_test_support.h"

namespace {

using Corners = std::vector<std::vector<float>>;

// A vertex list entry: a command value or a position whose x names it.
struct In {
    uint32_t command;  // 0: an ordinary vertex at (x, 0, 0)
    float x;
};
In v(float x) { return {0, x}; }
// A command of 0 would be taken for an ordinary vertex, because build() tells the two apart by
// testing for non-zero.
In cmd(uint32_t c) { return {c, 0}; }

// The scene is made without a graphics object, as these tests only inspect the lists the builder
// fills. Each test gets its own fixture and so starts with empty object slots.
struct Builder : testing::Test {
    Rainbows3D scene{nullptr};
    // In mode 0 end_build_object() leaves the normals as they were set; a test that wants
    // generated ones changes the mode itself.
    void SetUp() override { scene.normal_mode = 0; }

    // Builds object 7 from one frame of inputs after begin_build_object(type).
    MeshObjectX& build(int type, const std::vector<In>& input) {
        // Each added vertex prints a line, so the output is captured to keep it out of the test
        // log.
        testing::internal::CaptureStdout();
        scene.begin_build_object(7, type);
        for (const In& i : input) {
            // Commands travel in the colour argument, with the position passed as 0. That is why a
            // command value the builder treats as a vertex shows up as corner 0. Ordinary vertices
            // are white, so they don't count as real colours.
            if (i.command)
                scene.add_build_vertex(0, 0, 0, 0, 0, i.command);
            else
                scene.add_build_vertex(i.x, 0, 0, 0, 0, 0x00FFFFFFu);
        }
        scene.end_build_object();
        stdout_lines = testing::internal::GetCapturedStdout();
        // The reference points into slot 7, which the next build() starts anew, so read the result
        // before building again.
        return scene.objects[7].meshes[0];
    }
    static std::vector<float> xs(const VertexList& list) {
        std::vector<float> out;
        for (const MeshVertex& m : list) out.push_back(m.x);
        return out;
    }
    std::string stdout_lines;
};

}  // namespace

TEST_F(Builder, PrimitivesCompileToTriangleLists) {
    struct Case {
        const char* name;
        int type;
        std::vector<In> input;
        std::vector<float> triangles;  // x of each corner in order
    };
    // A strip of n vertices gives n - 2 triangles, and each second one swaps its first two corners
    // to keep the winding: 1 2 3 4 gives 1 2 3 and then 3 2 4, not 2 3 4. A fan repeats its first
    // vertex instead, giving 1 3 4. After a command no triangle reaches back across it, so 5 6 7
    // shares nothing with the strip before.
    const Case cases[] = {
        {"strip of four", 1, {v(1), v(2), v(3), v(4)}, {1, 2, 3, 3, 2, 4}},
        {"strip of six", 1, {v(1), v(2), v(3), v(4), v(5), v(6)}, {1, 2, 3, 3, 2, 4, 3, 4, 5, 5, 4, 6}},
        {"fan", 2, {v(1), v(2), v(3), v(4)}, {1, 2, 3, 1, 3, 4}},
        {"separate, two left over", 0, {v(1), v(2), v(3), v(4), v(5)}, {1, 2, 3}},
        {"strip restarted mid-way", 1, {v(1), v(2), v(3), v(4), cmd(0xFFFFFFFEu), v(5), v(6), v(7)},
         {1, 2, 3, 3, 2, 4, 5, 6, 7}},
        {"strip then fan", 1, {v(1), v(2), v(3), cmd(0xFFFFFFFDu), v(4), v(5), v(6), v(7)}, {1, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"0xFFFFFFFC is a vertex", 0, {v(1), v(2), cmd(0xFFFFFFFCu)}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshObjectX& mesh = build(c.type, c.input);
        EXPECT_EQ(scene.objects[7].in_use, 1);
        EXPECT_EQ(xs(mesh.frames[0].triangles), c.triangles);
        // The frame's triangle list and the mesh's draw list are separate lists, so both are
        // compared.
        EXPECT_EQ(xs(mesh.draw_list), c.triangles);
    }
}

TEST_F(Builder, VertexFieldsAndOutputLines) {
    testing::internal::CaptureStdout();
    scene.begin_build_object(3, 1);
    scene.set_build_normal(0, 1, 0);
    scene.add_build_vertex(1, 2, 3, 0.5f, 0.25f, 0x000080FFu);
    scene.add_build_vertex(4, 5, 6, 0, 0, 0x000080FFu);
    scene.select_build_frame(1);
    scene.add_build_vertex(7, 8, 9, 0, 0, 0);
    // Each line holds the frame number and that frame's entry count after the add. The opening
    // marker is counted, so the first vertex of a frame prints 2.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 2\n0 3\n1 2\n");
    const VertexList& f0 = scene.objects[3].meshes[0].frames[0].source;
    ASSERT_EQ(f0.count, 3);
    EXPECT_EQ(f0[0].colour, MESH_COMMAND_STRIP);  // the opening marker
    const MeshVertex& a = f0[1];
    EXPECT_EQ(a.u, 0.5f);
    // The builder stores v with its sign flipped, so 0.25 comes back as -0.25, while u is kept as
    // given.
    EXPECT_EQ(a.v, -0.25f);
    // Red is the lowest byte of the colour: 0x000080FF splits into red 255, green 128 and blue 0.
    // Alpha becomes 1 although the top byte is 0.
    EXPECT_FLOAT_EQ(a.r, 1.0f);
    EXPECT_FLOAT_EQ(a.g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(a.b, 0.0f);
    EXPECT_FLOAT_EQ(a.a, 1.0f);
    EXPECT_EQ(a.ny, 1.0f);  // the normal set before stays
    const VertexList& f1 = scene.objects[3].meshes[0].frames[1].source;
    EXPECT_EQ(f1[0].colour, MESH_COMMAND_STRIP);  // a later frame opens with a marker copy
    scene.end_build_object();
}

TEST_F(Builder, FramesOfUnequalLengthAreReportedAndUnusable) {
    std::string channel;
    // A lambda converts to a plain function pointer only without captures, so the string is handed
    // over through the user pointer.
    platform_debugger_set_sink([](const char* t, size_t n, void* u) { static_cast<std::string*>(u)->append(t, n); },
                               &channel);
    testing::internal::CaptureStdout();
    scene.begin_build_object(5, 1);
    for (int i = 0; i < 4; ++i) scene.add_build_vertex(float(i), 0, 0, 0, 0, 0);
    scene.select_build_frame(1);
    for (int i = 0; i < 3; ++i) scene.add_build_vertex(float(i), 1, 0, 0, 0, 0);
    scene.end_build_object();
    testing::internal::GetCapturedStdout();
    // The sink holds a pointer to a local string and must be removed before the test returns, or a
    // later message would append to a dead object.
    platform_debugger_set_sink(nullptr, nullptr);
    // The counts include the opening marker: four vertices make 5 nodes in frame 0 and three make
    // 4 in frame 1.
    EXPECT_EQ(channel, "TXFrame 1 has 4 nodes, but must have (like frame 0) 5 nodes\n");
    EXPECT_EQ(scene.objects[5].in_use, 0);
    // Even a refused object ends the build, so the next begin_build_object() starts from the idle
    // state.
    EXPECT_EQ(scene.build_object_index, -1);
    EXPECT_EQ(scene.objects[5].meshes[0].frames[1].source.count, 4);  // data kept
}

TEST_F(Builder, TooFewVerticesDropTheObject) {
    // The marker and one vertex form no triangle. Unlike the unequal frames above, which keep
    // their data, here the frames are dropped too.
    MeshObjectX& mesh = build(1, {v(1)});
    EXPECT_EQ(scene.objects[7].in_use, 0);
    EXPECT_EQ(mesh.frames.count, 0);
}

TEST_F(Builder, RealColoursAreThoseNeitherWhiteNorCommands) {
    // All vertices from build() are white and the opening marker is a command, so neither sets the
    // flag.
    EXPECT_EQ(build(1, {v(1), v(2), v(3)}).has_real_colours, 0);
    testing::internal::CaptureStdout();
    scene.begin_build_object(7, 1);
    scene.add_build_vertex(1, 0, 0, 0, 0, 0x00FFFFFFu);
    // A single vertex of another colour is enough to set the flag for the whole mesh.
    scene.add_build_vertex(2, 0, 0, 0, 0, 0x000000FFu);
    scene.add_build_vertex(3, 0, 0, 0, 0, 0x00FFFFFFu);
    scene.end_build_object();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene.objects[7].meshes[0].has_real_colours, 1);
}

// With the colour table past 256 entries the u8 index wraps onto the marker's
// entry; the geometry must not change for it.
TEST_F(Builder, ThreeHundredColoursKeepTheGeometry) {
    testing::internal::CaptureStdout();
    scene.begin_build_object(9, 0);
    for (uint32_t i = 0; i < 300; ++i) scene.add_build_vertex(float(i), 0, 0, 0, 0, i);
    scene.end_build_object();
    testing::internal::GetCapturedStdout();
    const MeshObjectX& mesh = scene.objects[9].meshes[0];
    // The 300 vertex colours 0 to 299 are all different, and the opening marker's colour adds one
    // more entry.
    EXPECT_EQ(mesh.colours.count, 301);
    // A vertex mistaken for the marker through its wrapped index would break up a triangle and
    // leave fewer than 300 corners.
    ASSERT_EQ(mesh.frames[0].triangles.count, 300);
    // Separate triangles keep the input order, so corner i is vertex i and must carry its full
    // 32-bit colour, also where i is above 255.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(mesh.frames[0].triangles[i].colour, uint32_t(i));
}

TEST_F(Builder, OutOfRangeObjectsAndIdleCallsDoNothing) {
    // Slots run from 0 to 4095, so these two indices are the nearest ones outside the range.
    scene.begin_build_object(4096, 1);
    scene.begin_build_object(-1, 1);
    // The refused calls must leave the index at -1, as the calls below rely on no build being
    // open.
    EXPECT_EQ(scene.build_object_index, -1);
    scene.add_build_vertex(1, 2, 3, 0, 0, 0);  // nothing being built
    scene.select_build_frame(3);
    scene.end_build_object();
    EXPECT_EQ(scene.object_slot(4096), nullptr);
    EXPECT_FALSE(scene.load_object("x.ddd", 5000));
    EXPECT_FALSE(scene.save_object_ddd("/tmp/never.ddd", -3));
}

TEST_F(Builder, DrawModeFreeSlotAndTriangleCountCommands) {
    struct Mode {
        int n, stored;
    };
    // The stored mode is clamped to -1..2: 5 becomes 2 and -4 becomes -1, while 3 gives 0 and 1
    // stays 1.
    for (const Mode& m : {Mode{5, 2}, Mode{-4, -1}, Mode{3, 0}, Mode{1, 1}}) {
        scene3d_set_draw_mode(m.n);
        EXPECT_EQ(scene.normal_mode, m.stored) << m.n;
    }
    // The search runs from the top slot down, so with 4095 and 4094 taken the next free one is
    // 4093.
    EXPECT_EQ(scene3d_find_free_object(), 4095);
    scene.objects[4095].in_use = scene.objects[4094].in_use = 1;
    EXPECT_EQ(scene3d_find_free_object(), 4093);

    // Meshes of 12 and 7 triangle-list vertices count 19 / 3 = 6.
    SceneObject& slot = scene.objects[2];
    // The count is raised by hand on the next line, so room for both meshes has to exist first.
    growlist_reserve(&slot.meshes, 2);
    slot.meshes.count = 2;
    for (int m = 0; m < 2; ++m) {
        MeshFrame f;
        vertex_list_resize(&f.triangles, m == 0 ? 12 : 7);
        growlist_append(&slot.meshes[m].frames, std::move(f));
    }
    EXPECT_EQ(scene3d_count_triangles(2), 6);
    // An index outside the slots counts as 0 triangles instead of being looked up.
    EXPECT_EQ(scene3d_count_triangles(4096), 0);
}

TEST_F(Builder, CommandsBuildStrips) {
    scene3d_set_draw_mode(0);
    testing::internal::CaptureStdout();
    scene3d_begin_object(11);
    for (int i = 0; i < 4; ++i) scene3d_add_vertex(i, 0, 0, 0, 0.5, 255);
    scene3d_begin_strip();
    for (int i = 0; i < 3; ++i) scene3d_add_vertex(i, 1, 0, 0, 0, 255);
    scene3d_end_object();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene.objects[11].in_use, 1);
    EXPECT_EQ(scene3d_count_triangles(11), 3);  // a strip of four, then one of three
    // Entry 0 is the opening marker, so the first vertex is entry 1; its v of 0.5 is stored
    // negated here too.
    EXPECT_EQ(scene.objects[11].meshes[0].frames[0].source[1].v, -0.5f);
}

// Two strips sharing an edge: mode 2 joins the shared corners by position,
// mode 1 keeps each strip's own, mode 0 and the negative modes leave the
// normal that was set.
TEST_F(Builder, NormalModeChoosesWhatEndingMakes) {
    struct Case {
        int mode;
        bool generated, joined;
    };
    for (const Case& c : {Case{2, true, true}, Case{1, true, false}, Case{0, false, false}, Case{-1, false, false}}) {
        SCOPED_TRACE(c.mode);
        scene.normal_mode = c.mode;
        testing::internal::CaptureStdout();
        scene.begin_build_object(6, 1);
        // The normal set here has ny 1, so a vertex whose ny is no longer 1 shows that ending the
        // object replaced it.
        scene.set_build_normal(0, 1, 0);
        scene.add_build_vertex(0, 0, 0, 0, 0, MESH_WHITE);
        scene.add_build_vertex(1, 0, 0, 0, 0, MESH_WHITE);
        scene.add_build_vertex(0, 1, 0, 0, 0, MESH_WHITE);
        scene.begin_build_primitive(1);
        scene.add_build_vertex(1, 0, 0, 0, 0, MESH_WHITE);
        scene.add_build_vertex(0, 1, 0, 0, 0, MESH_WHITE);
        // The z of 1 tilts the second triangle out of the first one's plane. With both in one
        // plane, joined and separate normals could not be told apart.
        scene.add_build_vertex(1, 1, 1, 0, 0, MESH_WHITE);
        scene.end_build_object();
        testing::internal::GetCapturedStdout();
        const MeshObjectX& mesh = scene.objects[6].meshes[0];
        // Entry 0 is the opening marker and entry 4 the one begin_build_primitive() adds, so
        // entries 2 and 5 are the same corner (1, 0, 0), once in each strip.
        const MeshVertex &first = mesh.frames[0].source[2], &second = mesh.frames[0].source[5];
        EXPECT_EQ(first.ny != 1.0f, c.generated);
        // Untouched normals are equal as well, since both corners still hold the one that was set;
        // only mode 1 must make them differ.
        EXPECT_EQ(first.nx == second.nx && first.nz == second.nz, c.joined || !c.generated);
        EXPECT_EQ(mesh.draw_list[1].nz, first.nz);  // the draw list carries them
    }
}

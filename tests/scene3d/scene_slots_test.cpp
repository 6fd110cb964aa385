// Object slots: loading a model file or an object set into a slot, what a
// failed load leaves, the load and save commands, and copying triangles out
// across meshes.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene3d/model_commands.h"
#include "scene3d/rainbows3d.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/model_test_support.h"

namespace {

// The scene3d_ commands take no scene, yet their effects are read from this member, so
// constructing it is what makes it their target. Members are destroyed in reverse order, so the
// scene goes before the folders.
struct SceneSlots : testing::Test {
    PrivateTmpdir log_dir{"tarmino-slots-log-"};
    TempFolder dir;
    Rainbows3D scene{nullptr};
    std::string path(const std::string& name) const { return dir / name; }
};

// The loader hook is a plain function without a context argument, so the fake leaves what it
// received in this global.
struct SetCall {
    std::string name;
    int32_t object = -1;
    uint32_t key = 0;
} g_set_call;

// Reports success without touching the slot, so the test sees the dispatch alone.
bool fake_set_loader(const char* name, int32_t object, uint32_t key) {
    g_set_call = {name, object, key};
    return true;
}

}  // namespace

TEST_F(SceneSlots, ModelFilesLoadIntoADrawableSlot) {
    write_file(path("two.ddd"), two_frame_ddd());
    write_file(path("two.txt"), two_frame_ddda());
    MemoryBlock* block = block_of(two_frame_ddd());
    std::string backslashed = path("two.txt");
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // The same slot takes all four spellings in turn: binary file, text file, memory block and a
    // path with backslashes. A load that added to the old meshes instead of replacing them would
    // give a count of 2 in the second round.
    for (const std::string& name : {path("two.ddd"), path("two.txt"), name_of(block), backslashed}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(scene.load_object(name.c_str(), 12));
        const SceneObject& slot = scene.objects[12];
        EXPECT_EQ(slot.in_use, 1);
        EXPECT_EQ(slot.multi_mesh, 0);
        ASSERT_EQ(slot.meshes.count, 1);
        const MeshObjectX& mesh = slot.meshes[0];
        EXPECT_EQ(mesh.frames[1].triangles.count, 3);  // compiled
        EXPECT_EQ(mesh.draw_list.count, 3);
        EXPECT_GT(mesh.frames[0].radius, 0.0f);       // bounds made
    }
    memory_block_release(block);
}

TEST_F(SceneSlots, FailedLoadsLeaveTheSlotEmpty) {
    write_file(path("two.ddd"), two_frame_ddd());
    Bytes empty_model;
    empty_model.header(2.0, 0, 0, 0);
    write_file(path("empty.ddd"), empty_model.data);
    write_file(path("bad.ddd"), "not a model");
    for (const std::string& name : {path("missing.ddd"), path("empty.ddd"), path("bad.ddd"), std::string()}) {
        SCOPED_TRACE(name);
        // The slot is filled first, so that finding it empty afterwards is the work of the failed
        // load and not its initial state.
        ASSERT_TRUE(scene.load_object(path("two.ddd").c_str(), 3));
        // OpenGL never hands out 0 as a texture name, so this entry has no real texture behind it.
        growlist_append(&scene.objects[3].textures, 0u);  // a texture the object owned
        EXPECT_FALSE(scene.load_object(name.c_str(), 3));
        EXPECT_EQ(scene.objects[3].in_use, 0);
        EXPECT_EQ(scene.objects[3].meshes.count, 0);
        EXPECT_EQ(scene.objects[3].textures.count, 0);
    }
}

TEST_F(SceneSlots, ObjectSetsGoToTheSetLoader) {
    // The extension is the one models use; the mark ;DDW at the start of the contents is what
    // makes this a set.
    write_file(path("set.ddd"), ";DDW\n[objects]\ncount=0\n");
    EXPECT_TRUE(scene.load_object(path("set.ddd").c_str(), 8));  // the built-in loader: in use, no meshes
    EXPECT_EQ(scene.objects[8].in_use, 1);
    EXPECT_EQ(scene.objects[8].multi_mesh, 1);
    EXPECT_EQ(scene.objects[8].meshes.count, 0);
    scene3d_set_object_set_loader(fake_set_loader);
    EXPECT_TRUE(scene.load_object(path("set.ddd").c_str(), 8));
    // The hook outlives the scene, so it is taken out before the checks; otherwise later tests
    // would reach the fake.
    scene3d_set_object_set_loader(nullptr);
    EXPECT_EQ(g_set_call.name, path("set.ddd"));
    EXPECT_EQ(g_set_call.object, 8);
    // The call named no key, so this is the one load_object supplies by itself.
    EXPECT_EQ(g_set_call.key, 0x8000ffu);
    write_file(path("short.ddd"), ";DD");
    EXPECT_FALSE(scene.load_object(path("short.ddd").c_str(), 8));  // too short for the mark: a model, and a bad one
}

TEST_F(SceneSlots, LoadAndSaveCommands) {
    write_file(path("two.ddd"), two_frame_ddd());
    const RtString two(path("two.ddd").c_str()), missing(path("nowhere.ddd").c_str());
    scene3d_load_object(&two, 20);
    EXPECT_EQ(scene.objects[20].in_use, 1);
    scene3d_load_object(&missing, 20);
    EXPECT_EQ(scene.objects[20].in_use, 0);

    // The failed load above emptied the slot, so it needs the model again before there is anything
    // to save.
    scene3d_load_object(&two, 20);
    const RtString copy(path("copy.ddd").c_str()), memory("mem://      10.12345678");
    EXPECT_EQ(scene3d_save_object(&copy, 20), 1);
    EXPECT_EQ(read_file(path("copy.ddd")), two_frame_ddd());  // the same bytes come back out
    EXPECT_EQ(scene3d_save_object(&copy, 21), 0);            // an empty slot
    EXPECT_EQ(scene3d_save_object(&memory, 20), 0);
    EXPECT_EQ(scene3d_save_object(&copy, 4096), 0);
    // Nothing is checked afterwards: the test passes if the negative slot number is turned away
    // without a crash.
    scene3d_load_object(&two, -1);  // nothing to do
}

TEST_F(SceneSlots, ScaleAndStripCommandsReachEveryMesh) {
    write_file(path("two.ddd"), two_frame_ddd());
    ASSERT_TRUE(scene.load_object(path("two.ddd").c_str(), 1));
    scene3d_scale_object(1, 2, 2, 2);
    EXPECT_EQ(scene.objects[1].meshes[0].frames[0].triangles[1].x, 2.0f);
    scene3d_strip_object(1);
    // The file came with two frames, and stripping keeps one of them with its triangle.
    EXPECT_EQ(scene.objects[1].meshes[0].frames.count, 1);
    EXPECT_EQ(scene3d_count_triangles(1), 1);
    scene3d_scale_object(4096, 2, 2, 2);
    scene3d_strip_object(-5);
}

TEST_F(SceneSlots, TrianglesCountThroughTheMeshes) {
    // Two meshes holding 4 and 2 triangles in frame 0; corners numbered by x.
    SceneObject& slot = scene.objects[30];
    growlist_reserve(&slot.meshes, 2);
    // The count is raised by hand, so this relies on the reserve leaving two usable elements. The
    // slot's in_use is not set here, and the triangles are still found through the meshes.
    slot.meshes.count = 2;
    float x = 0;
    for (int m = 0; m < 2; ++m) {
        MeshFrame f;
        // Twelve corners make triangles 0 to 3 with x from 0 to 11, and six more make triangles 4
        // and 5 with x from 12 to 17. Since x runs on across the meshes, it tells which corner was
        // copied.
        for (int i = 0; i < (m == 0 ? 12 : 6); ++i) {
            MeshVertex v = vtx(x++, 1, 2, 0x80FF00FFu, 0.25f, 0.5f);
            v.nz = 1;
            vertex_list_append(&f.triangles, v);
        }
        growlist_append(&slot.meshes[m].frames, std::move(f));
    }
    RtArray<double> out;
    // The array starts with the wrong shape and an old value, so the call has to give it new
    // dimensions: three corners by nine values.
    array_dim_double(&out, 5);
    out.at(0) = 7;
    // Triangle 4 is past the four of the first mesh, so it is 4 - 4 = 0 in the second, with
    // corners 12, 13 and 14.
    scene3d_get_triangles(30, 0, 4, &out);
    ASSERT_EQ(out.d0, 3);
    ASSERT_EQ(out.d1, 9);
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_EQ(out.at(corner, 0), 12 + corner);  // triangle 0 of the second mesh
        EXPECT_EQ(out.at(corner, 1), 1);
        EXPECT_EQ(out.at(corner, 3), 0.25);
        EXPECT_EQ(out.at(corner, 4), 0.5);
        // 0x80FF00FF read as a signed number would be -2130771713.
        EXPECT_EQ(out.at(corner, 5), 2164195583.0);  // the top bit reads as unsigned
        EXPECT_EQ(out.at(corner, 8), 1);
    }
    struct Zero {
        int32_t object, frame, triangle;
    };
    // Triangle 6 is the first past the end, as the meshes hold 4 + 2. The others are a negative
    // triangle, a frame neither mesh has, a negative frame, an empty slot and a slot number out of
    // range.
    for (const Zero& z : {Zero{30, 0, 6}, Zero{30, 0, -1}, Zero{30, 1, 0}, Zero{30, -1, 0}, Zero{31, 0, 0},
                          Zero{4096, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << z.object << " " << z.frame << " " << z.triangle);
        scene3d_get_triangles(z.object, z.frame, z.triangle, &out);
        // A refused request still yields a full array of 3 x 9 values, all zero. The size is
        // asserted first so that the loop stays within the data.
        ASSERT_EQ(out.count, 27);
        for (int i = 0; i < 27; ++i) EXPECT_EQ(out.data[i], 0.0);
    }
}

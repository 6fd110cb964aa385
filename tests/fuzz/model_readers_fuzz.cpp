// libFuzzer target over the model reader: every input is loaded with
// load_ddd (binary .ddd or DDDA text, whichever it looks like) from a
// "mem://" block and from a disk file; what loads is compiled, given normals,
// tangents and bounds, scaled, and saved and read back. The same bytes are
// then loaded as an object-set file beside a folder of real pictures and
// models (the GL texture upload replaced by a counter, as there is no GL
// here). Any crash, sanitizer report or leak is a finding; a false result is
// the expected answer to junk.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes small valid models and sets there and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/memory_block.h"
#include "gfx2d/image_write.h"
#include "platform/fs.h"
#include "scene3d/object_set_loader.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/ddd_file.h"
#include "scene3d/mesh_containers.h"
#include "scene3d/mesh_normals.h"
#include "scene3d/mesh_reshape.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/model_test_support.h"

namespace {

std::string scratch_file, saved_file, set_folder;

const char EXAMPLE_SET[] =
    ";DDW object set\n[textures]\ncount=4\n1=body.png\n2=glass.bmp\n3=skin.jpg\n4=car.ddd\n"
    "[objects]\ncount=3\n1=car.ddd\n1ta=1\n1tb=2\n2=wheel.txt\n2ta=3\n2tb=-1\n3=body.png\n3ta=9\n";


// The pictures and models a fuzzed set can name, made by the project's own writers.
void write_set_folder(const std::string& folder) {
    platform_dir_create(folder.c_str());
    ImageBuffer picture;
    image_resize(picture, 8, 8);
    for (int i = 0; i < 8 * 8 * 4; ++i) picture.pixels[i] = uint8_t(i * 7);
    for (const char* name : {"body.png", "glass.bmp", "skin.jpg"}) image_write_file((folder + name).c_str(), picture);
    fuzz::write_bytes(folder + "car.ddd", two_frame_ddd());
    fuzz::write_bytes(folder + "wheel.txt", two_frame_ddda());
}

void write_seeds(const char* folder) {
    const std::string base = std::string(folder) + "/seed";
    fuzz::write_bytes(base + "-two-frames.ddd", two_frame_ddd());
    fuzz::write_bytes(base + "-two-frames.txt", two_frame_ddda());
    Bytes old;
    old.header(1.5, 1, 1, 3).u32(0x000000FFu).f32(0).f32(0.5f).f32(1).f32(-0.25f).f32(0).f32(0);
    old.u32(3).f32(1).f32(1).f32(1).f32(0.5f).f32(2).f32(1);
    old.u8(1).u8(1).u8(1).u8(5).u8(0).u8(3).u8(0).u8(2).u8(52).u8(0).u8(255).u8(1).u8(1).u8(0).u8(0);
    fuzz::write_bytes(base + "-old.ddd", old.data);
    // One the writer made: strips, fans and colours over two frames.
    MeshObjectX mesh;
    fill_mesh(&mesh, {{marker(MESH_COMMAND_STRIP), vtx(0, 0, 0, 0xFF), vtx(1, 0, 0, 0xFF00), vtx(0, 1, 0, 0xFF),
                       marker(MESH_COMMAND_FAN), vtx(2, 2, 2), vtx(3, 2, 2), vtx(3, 3, 2)},
                      {marker(MESH_COMMAND_STRIP), vtx(0, 0, 1, 0xFF), vtx(1, 0, 1, 0xFF00), vtx(0, 1, 1, 0xFF),
                       marker(MESH_COMMAND_FAN), vtx(2, 2, 3), vtx(3, 2, 3), vtx(3, 3, 3)}});
    mesh_generate_normals(&mesh, true, true, false);
    mesh.save_ddd((base + "-written.ddd").c_str());
    fuzz::write_bytes(base + "-set.ddw", EXAMPLE_SET);
    fuzz::write_bytes(base + "-set-broken.ddw",
                ";DDW\n[TEXTURES]\nCOUNT=-3\n1=body.png\n[Objects]\ncount=5\n1=wheel.txt\n1TA=2\n");
}

void exercise(MeshObjectX* mesh) {
    mesh->compile();
    mesh_compute_frame_bounds(mesh);
    mesh->normals_ready = 0;
    mesh_generate_normals(mesh, true, true, true);
    mesh_scale(mesh, 2.0f, -1.0f, 0.5f);
    if (mesh->save_ddd(saved_file.c_str())) {
        MeshObjectX back;
        back.load_ddd(saved_file.c_str());
    }
}

}  // namespace

// Stands in for the GL upload (this target has no GL): a new name for every
// texture. Freeing them calls no GL either, as no context is current.
bool object_set_upload_texture(const ImageBuffer&, uint32_t* texture) {
    static uint32_t next = 1;
    *texture = next++;
    return true;
}

// The scene's 3D pass lives with the GL state code this target leaves out;
// no pass is ever opened here, so leaving one does nothing.
void Rainbows3D::leave_3d_mode(int) {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.ddd");
    saved_file = fuzz::scratch_path("saved.ddd");
    set_folder = fuzz::scratch_path("set/");
    write_set_folder(set_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* copy = new uint8_t[size ? size : 1];
    if (size) std::memcpy(copy, data, size);
    MemoryBlock* block = memory_block_adopt(copy, size);
    char name[MEMORY_NAME_MAX + 1] = {};
    memory_block_name(block, name);
    {
        MeshObjectX mesh;
        if (mesh.load_ddd(name)) exercise(&mesh);
    }
    memory_block_release(block);

    fuzz::write_bytes(scratch_file, data, size);
    MeshObjectX mesh;
    if (mesh.load_ddd(scratch_file.c_str())) exercise(&mesh);

    // The bytes as a set file beside the folder's files, through the mark
    // sniff of object loading and straight into the set loader.
    static Rainbows3D scene(nullptr);
    const std::string set_file = set_folder + "set.ddw";
    fuzz::write_bytes(set_file, data, size);
    scene.load_object(set_file.c_str(), 1);
    scene3d_load_object_set(set_file.c_str(), 2, 0x8000FFu);
    scene.load_object("", 1);
    scene.load_object("", 2);
    // Refused models leave lines in the error log; keep it from growing without end.
    static unsigned runs = 0;
    if (++runs % 1000 == 0) {
        const char* tmp = std::getenv("TMPDIR");
        std::remove((std::string(tmp && *tmp ? tmp : "/tmp") + "/ErrorLog.txt").c_str());
    }
    return 0;
}

// libFuzzer target over the model reader: every input is loaded with
// load_ddd (binary .ddd or DDDA text, whichever it looks like) from a
// "mem://" block and from a disk file; what loads is compiled, given normals,
// tangents and bounds, scaled, and saved and read back. Any crash, sanitizer
// report or leak is a finding; a false result is the expected answer to junk.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes small valid models there and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/memory_block.h"
#include "scene3d/ddd_file.h"
#include "scene3d/mesh_containers.h"
#include "scene3d/mesh_normals.h"
#include "scene3d/mesh_reshape.h"
#include "tests/support/model_test_support.h"

namespace {

std::string scratch_file, saved_file;

void write_bytes(const std::string& path, const std::string& bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void write_seeds(const char* folder) {
    const std::string base = std::string(folder) + "/seed";
    write_bytes(base + "-two-frames.ddd", two_frame_ddd());
    write_bytes(base + "-two-frames.txt", two_frame_ddda());
    Bytes old;
    old.header(1.5, 1, 1, 3).u32(0x000000FFu).f32(0).f32(0.5f).f32(1).f32(-0.25f).f32(0).f32(0);
    old.u32(3).f32(1).f32(1).f32(1).f32(0.5f).f32(2).f32(1);
    old.u8(1).u8(1).u8(1).u8(5).u8(0).u8(3).u8(0).u8(2).u8(52).u8(0).u8(255).u8(1).u8(1).u8(0).u8(0);
    write_bytes(base + "-old.ddd", old.data);
    // One the writer made: strips, fans and colours over two frames.
    MeshObjectX mesh;
    fill_mesh(&mesh, {{marker(MESH_COMMAND_STRIP), vtx(0, 0, 0, 0xFF), vtx(1, 0, 0, 0xFF00), vtx(0, 1, 0, 0xFF),
                       marker(MESH_COMMAND_FAN), vtx(2, 2, 2), vtx(3, 2, 2), vtx(3, 3, 2)},
                      {marker(MESH_COMMAND_STRIP), vtx(0, 0, 1, 0xFF), vtx(1, 0, 1, 0xFF00), vtx(0, 1, 1, 0xFF),
                       marker(MESH_COMMAND_FAN), vtx(2, 2, 3), vtx(3, 2, 3), vtx(3, 3, 3)}});
    mesh_generate_normals(&mesh, true, true, false);
    mesh.save_ddd((base + "-written.ddd").c_str());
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("TARMINO_FUZZ_SEEDS")) {
        write_seeds(seeds);
        std::exit(0);
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    scratch_file = dir + "/tarmino-fuzz-input.ddd";
    saved_file = dir + "/tarmino-fuzz-saved.ddd";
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

    write_bytes(scratch_file, std::string(reinterpret_cast<const char*>(data), size));
    MeshObjectX mesh;
    if (mesh.load_ddd(scratch_file.c_str())) exercise(&mesh);
    // Refused models leave lines in the error log; keep it from growing without end.
    static unsigned runs = 0;
    if (++runs % 1000 == 0) {
        const char* tmp = std::getenv("TMPDIR");
        std::remove((std::string(tmp && *tmp ? tmp : "/tmp") + "/ErrorLog.txt").c_str());
    }
    return 0;
}

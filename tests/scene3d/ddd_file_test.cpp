// The .ddd reader and writer: fixtures from the byte writer (versions 2.0 and
// 1.5, refused versions with their exact log lines, the limits), a bit-exact
// round trip, the writer's refusals and its temporary file, a save cut short
// by a file-size limit, and real broken files: cut, flipped, noise.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/fs.h"
#include "platform/temp_dir.h"
#include "scene3d/ddd_file.h"
#include "scene3d/ddd_normals.h"
#include "scene3d/mesh_containers.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/model_test_support.h"

namespace {

// Tests share two folders: model files go into dir, while log_dir stands behind the platform temp
// directory, where ErrorLog.txt is written. Since log_dir.log() is compared as a whole string, any
// extra log line fails a test just as a missing one does.
struct DddFile : testing::Test {
    PrivateTmpdir log_dir{"tarmino-ddd-log-"};
    TempFolder dir;
    std::string path(const std::string& name) const { return dir / name; }

    // Writes the bytes to a file and loads it.
    bool load(MeshObject* mesh, const std::string& bytes, const std::string& name = "model.ddd") {
        // The bytes go through a real file because load_ddd takes a name, not a buffer. A second
        // load under the same name overwrites the first file, so tests that need both pass their
        // own names.
        write_file(path(name), bytes);
        return mesh->load_ddd(path(name).c_str());
    }
    // The two lines a refused file leaves in the log: the heading and the full path. Tests that
    // expect a more specific message put it in front of these.
    std::string read_error_lines(const std::string& name = "model.ddd") const {
        return "# read error\n" + path(name) + "\n";
    }
};

// A two-frame mesh with markers, three colours, uvs and normals off the table.
void fill_sample(MeshObjectX* mesh) {
    // The marker's colour, 0xFF and 0xFF00 give the three colours. The coordinates mix magnitudes
    // from 3e-3 to 6e6, so a reader or writer that rounded or scaled positions would show up in a
    // bitwise comparison.
    std::vector<MeshVertex> f0 = {marker(MESH_COMMAND_STRIP), vtx(0.1f, 0.2f, 0.3f, 0xFF, 0.25f, -0.5f),
                                  vtx(1.5f, -2.25f, 3e-3f, 0xFF00, 0.75f, 0.125f), vtx(-4, 5, 6e6f, 0xFF, 1e-3f, 9)};
    // The copy is taken before the normals below are set, so the two frames differ in their
    // normals as well as in z, and a writer that reused the normals of frame 0 would be caught.
    std::vector<MeshVertex> f1 = f0;
    for (MeshVertex& v : f1) v.z += 1.0f;
    // This direction is not a table entry, so saving has to replace it by the nearest one. The
    // next vertex uses (1, 0, 0), which is entry 52 and survives unchanged.
    f0[1].nx = 0.2f, f0[1].ny = 0.1f, f0[1].nz = 0.97f;
    f0[2].nx = 1, f0[2].ny = 0, f0[2].nz = 0;
    f1[3].nz = 1;
    fill_mesh(mesh, {f0, f1});
}

// Whether a save left a temporary beside the file (its name, ".new" and more).
bool temporary_beside(const std::string& file) {
    // Searches by prefix instead of for one exact name, so a temporary is found whatever follows
    // ".new". The file itself is not matched, because its name lacks that suffix.
    const std::filesystem::path p(file);
    const std::string prefix = p.filename().string() + ".new";
    // rfind with start position 0 can match only at the very beginning of the name, which makes it
    // a starts-with test.
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST_F(DddFile, Version2LoadsAsStored) {
    // The same bytes are loaded once from disk and once from a memory block, and both meshes must
    // pass the same checks.
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory block" : "disk");
        MeshObject mesh;
        MemoryBlock* block = memory ? block_of(two_frame_ddd()) : nullptr;
        // The block has to stay alive until load_ddd returns. It is released before the mesh is
        // examined, so the mesh must hold its own data by then.
        const bool ok = memory ? mesh.load_ddd(name_of(block).c_str()) : load(&mesh, two_frame_ddd());
        if (block) memory_block_release(block);
        ASSERT_TRUE(ok);
        EXPECT_EQ(mesh.normals_ready, 1);
        ASSERT_EQ(mesh.frames.count, 2);
        ASSERT_EQ(mesh.colours.count, 2);
        const MeshVertex& m = mesh.frames[1].source[0];
        EXPECT_EQ(m.colour, 0xFFFFFFFDu);  // the marker survives for compile
        // Unpacked like a normal colour, the low byte 0xFD would give red 253/255 and a sum below
        // 4. Exactly 4 means the marker's channels were not taken from its colour value.
        EXPECT_EQ(m.r + m.g + m.b + m.a, 4.0f);
        const MeshVertex& c = mesh.frames[1].source[2];
        EXPECT_EQ(c.x, 1.0f);
        EXPECT_EQ(c.z, 1.0f);
        EXPECT_EQ(c.nx, 1.0f);  // entry 52
        EXPECT_EQ(c.u, 1.0f);
        EXPECT_EQ(c.v, 0.25f);  // v as stored
        // Red sits in the low byte and blue in the third, so 0x00FF0000 is pure blue and must come
        // with b equal to 1.
        EXPECT_EQ(c.colour, 0x00FF0000u);
        EXPECT_EQ(c.b, 1.0f);
        // A version 2 vertex carries one normal index and no tangent, so the tangent stays zero
        // even though this normal has x = 1. The older versions behave differently, as the next
        // test shows.
        EXPECT_EQ(c.tangent[0], 0.0f);
        EXPECT_EQ(mesh.frames[0].source[1].nz, 1.0f);  // entry 5
    }
    EXPECT_EQ(log_dir.log(), "");
}

// Before version 2.0 a position is three unsigned bytes, turned into floats by an offset and a
// scale that each frame stores ahead of its vertices.
TEST_F(DddFile, OlderVersionsDequantiseAndNegateV) {
    Bytes b;
    // After the header come one colour, 0xFF for red, and three uv pairs: (0, 0.5), (1, -0.25) and
    // (0, 0).
    b.header(1.5, 1, 1, 3).u32(0x000000FFu).f32(0).f32(0.5f).f32(1).f32(-0.25f).f32(0).f32(0);
    // The vertex count 3 is followed by the offset (1, 1, 1) and then the scale (0.5, 2, 1). The
    // offset is subtracted before the scale is applied.
    b.u32(3).f32(1).f32(1).f32(1).f32(0.5f).f32(2).f32(1);
    // Five bytes per vertex: x, y, z, normal index, colour index. The second vertex (3, 0, 2)
    // becomes ((3-1)*0.5, (0-1)*2, (2-1)*1) = (1, -2, 1). The third has x = 255, giving
    // (255-1)*0.5 = 127; read as a signed byte it would give -1 instead.
    b.u8(1).u8(1).u8(1).u8(5).u8(0).u8(3).u8(0).u8(2).u8(52).u8(0).u8(255).u8(1).u8(1).u8(0).u8(0);
    MeshObject mesh;
    ASSERT_TRUE(load(&mesh, b.data));
    const VertexList& s = mesh.frames[0].source;
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(positions(s), (std::vector<std::vector<float>>{{0, 0, 0}, {1, -2, 1}, {127, 0, 0}}));
    // The stored v values 0.5 and -0.25 change sign on loading, while version 2 keeps v as it is.
    EXPECT_EQ(s[0].v, -0.5f);
    EXPECT_EQ(s[1].v, 0.25f);
    EXPECT_EQ(s[1].nx, 1.0f);
    // The third vertex has normal index 0, and both its tangent and its bitangent are expected to
    // hold table entry 0 instead of zeros.
    EXPECT_EQ(s[2].tangent[0], DDD_NORMALS[0][0]);
    EXPECT_EQ(s[2].bitangent[2], DDD_NORMALS[0][2]);
    EXPECT_EQ(s[2].r, 1.0f);
}

// Both ends of the range are probed. 2.0001 is refused although the message shows it as "2.00", so
// the test must be made on the full double and not on the rounded text; 1.01 lies just under the
// lower end.
TEST_F(DddFile, VersionsOutOfRangeAreRefusedWithTheirLines) {
    struct Case {
        double version;
        const char* shown;
    };
    for (const Case& c : {Case{2.0001, "2.00"}, Case{2.5, "2.50"}, Case{1.01, "1.01"}, Case{-3.0, "-3.00"}}) {
        SCOPED_TRACE(c.version);
        // The log grows from case to case, so it is deleted first; otherwise the exact comparison
        // below would also see the lines of the earlier versions.
        std::filesystem::remove(std::filesystem::path(platform_temp_dir()) / "ErrorLog.txt");
        Bytes b;
        b.header(c.version, 0, 0, 0);
        MeshObject mesh;
        EXPECT_FALSE(load(&mesh, b.data));
        EXPECT_EQ(mesh.frames.count, 0);
        // The order matters: the version line comes first, then the general read error with the
        // path.
        EXPECT_EQ(log_dir.log(),
                  std::string("Wrong .ddd version: ") + c.shown + ". Can use 1.02-2.00\n" + read_error_lines());
    }
}

TEST_F(DddFile, LimitsOfAReadableFile) {
    // As a signed 32-bit integer this value is -1, so it tests limit checks that compare a count
    // only with an upper bound, as well as sizes that overflow when multiplied.
    const uint32_t huge = 0xFFFFFFFFu;
    // Returns the builder with its header already written, so each case can append the colours (4
    // bytes each), the uvs (8 bytes each) and then the frames. A frame is a vertex count and 14
    // bytes per vertex: three floats, a normal index and a colour index.
    auto v2 = [](uint32_t frames, uint32_t colours, uint32_t uvs) {
        Bytes b;
        b.header(2.0, frames, colours, uvs);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The index cases sit exactly one past the end: the last normal is 161, and with one colour
    // only index 0 is valid. In "more vertices than uvs" both vertices are complete, so the data
    // does not run out and only the count of 2 against 1 uv can cause the refusal. "frame count
    // beyond the data" announces three frames and supplies two empty ones.
    const Case cases[] = {
        {"normal index 162", v2(1, 1, 1).u32(7).f32(0).f32(0).u32(1).f32(0).f32(0).f32(0).u8(162).u8(0).data},
        {"colour index = colour count", v2(1, 1, 1).u32(7).f32(0).f32(0).u32(1).f32(0).f32(0).f32(0).u8(5).u8(1).data},
        {"more vertices than uvs", v2(1, 1, 1).u32(7).f32(0).f32(0).u32(2).f32(0).f32(0).f32(0).u8(5).u8(0)
                                       .f32(0).f32(0).f32(0).u8(5).u8(0).data},
        {"data ending inside a frame", v2(1, 1, 2).u32(7).f32(0).f32(0).f32(0).f32(0).u32(2).f32(0).data},
        {"header cut short", Bytes{}.u32(DDD_MAGIC).f64(2.0).u32(1).data},
        {"colour count 2^32-1", v2(1, huge, 0).data},
        {"uv count 2^32-1", v2(1, 0, huge).data},
        {"frame count 2^32-1", v2(huge, 0, 0).data},
        {"old frame count 2^32-1", Bytes{}.header(1.5, huge, 0, 0).data},
        {"vertex count 2^32-1", v2(1, 0, huge).u32(huge).data},
        {"frame count beyond the data", v2(3, 0, 0).u32(0).u32(0).data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(std::filesystem::path(platform_temp_dir()) / "ErrorLog.txt");
        MeshObject mesh;
        EXPECT_FALSE(load(&mesh, c.bytes));
        // Some cases fail after colours or uvs were already read, so these checks also show that a
        // refused load leaves no half-filled mesh behind.
        EXPECT_EQ(mesh.frames.count, 0);
        EXPECT_EQ(mesh.colours.count, 0);
        EXPECT_EQ(log_dir.log(), read_error_lines());
    }
}

TEST_F(DddFile, FilesWithoutTheMagicGoToTheTextReader) {
    MeshObject mesh;
    // The extension is the same for both formats; the leading bytes decide which reader runs. This
    // successful load must also stay silent, because the log is later expected to hold only the
    // lines for short.ddd.
    EXPECT_TRUE(load(&mesh, two_frame_ddda(), "text.ddd"));
    EXPECT_EQ(mesh.frames.count, 2);
    // Two bytes are fewer than the magic itself has, so a reader that compared four bytes
    // unchecked would run past the end of the data.
    EXPECT_FALSE(load(&mesh, "DD", "short.ddd"));
    EXPECT_EQ(log_dir.log(), read_error_lines("short.ddd"));
    EXPECT_FALSE(mesh.load_ddd(path("missing.ddd").c_str()));
    EXPECT_EQ(log_dir.log(), read_error_lines("short.ddd"));  // a missing file logs nothing
}

// Positions, uvs and colours must come back unchanged. Normals are the exception, since the file
// stores only a table index for each.
TEST_F(DddFile, RoundTripIsBitExact) {
    MeshObjectX mesh;
    fill_sample(&mesh);
    ASSERT_TRUE(mesh.save_ddd(path("round.ddd").c_str()));
    MeshObject back;
    ASSERT_TRUE(back.load_ddd(path("round.ddd").c_str()));
    ASSERT_EQ(back.frames.count, 2);
    ASSERT_EQ(back.colours.count, mesh.colours.count);
    for (int i = 0; i < mesh.colours.count; ++i) EXPECT_EQ(back.colours[i], mesh.colours[i]);
    for (int f = 0; f < 2; ++f)
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(testing::Message() << f << " " << j);
            const MeshVertex &a = mesh.frames[f].source[j], &b = back.frames[f].source[j];
            // Compares the 12 bytes of x, y and z, which relies on the three floats being adjacent
            // in MeshVertex. Unlike a float comparison it also tells 0 from -0.
            EXPECT_EQ(std::memcmp(&a.x, &b.x, 12), 0);
            EXPECT_EQ(b.colour_index, a.colour_index);
            EXPECT_EQ(b.colour, a.colour);
            // uvs come from frame 0's vertex at the same place
            EXPECT_EQ(std::memcmp(&b.u, &mesh.frames[0].source[j].u, 8), 0);
            // The expected normal is the table entry nearest to the original, found with the same
            // search the writer tests cover, and not the original normal itself.
            const int n = ddd_normal_index(a.nx, a.ny, a.nz);
            EXPECT_EQ(b.nx, DDD_NORMALS[n][0]);
            EXPECT_EQ(b.nz, DDD_NORMALS[n][2]);
        }
    EXPECT_EQ(back.frames[0].source[2].nx, 1.0f);
    EXPECT_FALSE(temporary_beside(path("round.ddd")));
}

TEST_F(DddFile, WriterRefusesWhatCannotBeReadBack) {
    // An existing file stands at the target, so each refusal can also be shown to leave the
    // earlier contents alone.
    write_file(path("old.ddd"), "old bytes");
    MeshObjectX sample;
    fill_sample(&sample);
    MeshObjectX empty, unequal, many, bad_index;
    // The file has a single uv table, filled from frame 0. With two vertices there, the third
    // vertex of frame 1 would have no entry to use.
    fill_mesh(&unequal, {{vtx(0, 0, 0), vtx(1, 0, 0)}, {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)}});
    std::vector<MeshVertex> colours;
    // A vertex stores its colour index in one byte, so 256 colours (0 to 255) are the most a file
    // can address. The values 0 to 256 make one too many.
    for (uint32_t i = 0; i < 257; ++i) colours.push_back(vtx(0, 0, 0, i));
    fill_mesh(&many, {colours});
    fill_mesh(&bad_index, {{vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)}});
    // All three vertices take the same default colour, so index 0 is the only valid one and the
    // mesh no longer agrees with its own table.
    bad_index.frames[0].source[2].colour_index = 1;
    struct Case {
        const char* what;
        const MeshObjectX* mesh;
        std::string name;
    };
    const Case cases[] = {
        {"no frames", &empty, path("old.ddd")},
        {"memory name", &sample, "mem://      10.12345678"},
        {"a frame longer than frame 0", &unequal, path("old.ddd")},
        {"257 colours", &many, path("old.ddd")},
        {"colour index past the table", &bad_index, path("old.ddd")},
        {"name of 1024 bytes", &sample, path("old.ddd") + std::string(1024, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.mesh->save_ddd(c.name.c_str()));
        EXPECT_EQ(read_file(path("old.ddd")), "old bytes");
    }
    // The sample refused above under two unusable names is now saved to a usable path, which shows
    // that those refusals came from the names and not from the mesh.
    EXPECT_TRUE(sample.save_ddd(path("old.ddd").c_str()));  // an existing file is replaced
    EXPECT_NE(read_file(path("old.ddd")), "old bytes");
    EXPECT_FALSE(temporary_beside(path("old.ddd")));
}

// Two programs (here threads) saving one model at once: the file is always
// one writer's whole model, never a mix of both.
TEST_F(DddFile, TwoWritersSavingAtOnceLeaveOneWholeModel) {
    // The models differ in length (20001 and 40001 vertices), in y and in colour, so a file with
    // parts of both cannot equal either reference. At 22 bytes per vertex, uv included, they take
    // about 440 and 880 KB, long enough for the two saves to overlap.
    MeshObjectX models[2];
    std::string alone[2];
    for (int w = 0; w < 2; ++w) {
        std::vector<MeshVertex> frame = {marker(MESH_COMMAND_STRIP)};
        for (int i = 0; i < 20000 * (w + 1); ++i)
            frame.push_back(vtx(static_cast<float>(i), static_cast<float>(w), 1, 0xFF << (8 * w), 0, 0));
        fill_mesh(&models[w], {frame});
        const std::string own = path("alone" + std::to_string(w) + ".ddd");
        ASSERT_TRUE(models[w].save_ddd(own.c_str()));
        // Each model is saved alone first as the reference. Comparing against it requires that
        // saving the same mesh twice gives the same bytes.
        alone[w] = read_file(own);
    }
    const std::string shared = path("shared.ddd");
    int mixed = 0;
    for (int round = 0; round < 20; ++round) {
        // A starting gate: each thread counts itself in and spins until both have arrived, so
        // neither save can finish before the other thread is running.
        std::atomic<int> ready{0};
        bool saved[2] = {};
        auto save = [&](int w) {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            // Each thread writes only its own element, and the array is read after both joins, so
            // no lock is needed.
            saved[w] = models[w].save_ddd(shared.c_str());
        };
        std::thread a(save, 0), b(save, 1);
        a.join();
        b.join();
        // Both saves must report success, even though only one model can remain under the shared
        // name.
        EXPECT_TRUE(saved[0] && saved[1]);
        const std::string bytes = read_file(shared);
        mixed += bytes != alone[0] && bytes != alone[1];
    }
    EXPECT_EQ(mixed, 0) << "rounds whose file was neither writer's whole model";
    EXPECT_FALSE(temporary_beside(shared));
}

// A model is saved over a file only: a folder, empty or not, and a pipe stay as they are, as
// the stores leave them.
TEST_F(DddFile, SavingOverFoldersAndPipes) {
    MeshObjectX sample;
    fill_sample(&sample);
    std::filesystem::create_directory(path("empty.ddd"));
    std::filesystem::create_directories(path("full.ddd/inside"));
    // Opening a pipe for writing normally blocks until somebody reads from it. Nobody does here,
    // so a save that opened the target directly could hang this test.
    ASSERT_TRUE(platform_fifo_create(path("pipe.ddd").c_str()));
    for (const char* name : {"empty.ddd", "full.ddd", "pipe.ddd"}) {
        SCOPED_TRACE(name);
        // symlink_status looks at the entry itself without following links or opening it, so it is
        // harmless on a pipe. Comparing the type before and after reveals a target that was
        // replaced by a regular file.
        const auto kind = std::filesystem::symlink_status(path(name)).type();
        EXPECT_FALSE(sample.save_ddd(path(name).c_str()));
        EXPECT_EQ(std::filesystem::symlink_status(path(name)).type(), kind);
        EXPECT_FALSE(temporary_beside(path(name)));
    }
    EXPECT_TRUE(std::filesystem::is_directory(path("full.ddd/inside")));
    // Backslashes name the same folders.
    std::string back = path("back.ddd");
    // The whole path is converted, including the part leading to the temp folder, so the save has
    // to accept backslashes as separators throughout. The file is then looked up under the
    // ordinary name.
    std::replace(back.begin(), back.end(), '/', '\\');
    EXPECT_TRUE(sample.save_ddd(back.c_str()));
    EXPECT_TRUE(file_exists(path("back.ddd")));
}

TEST_F(DddFile, ASaveCutShortLeavesTheOldFileWhole) {
    MeshObjectX big;
    std::vector<MeshVertex> source;
    // 2000 vertices at 22 bytes each, uv included, make about 44 KB, far above the 4096-byte limit
    // set below, so the write must break off part way.
    for (int i = 0; i < 2000; ++i) source.push_back(vtx(float(i), 0, 0));
    fill_mesh(&big, {source});
    write_file(path("keep.ddd"), "the old model");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error that save_ddd has to notice.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may raise
    // the soft one again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = big.save_ddd(path("keep.ddd").c_str());
    // The limit and the handler are restored before anything is checked, because the limit applies
    // to the whole process and would also cut short output or log files written by a failing
    // check.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_file(path("keep.ddd")), "the old model");
    EXPECT_FALSE(file_exists(path("keep.ddd.new")));
}

// Every prefix, single bit flips and noise, from disk and from memory: each
// is loaded or refused, never a crash or a long wait (the sanitizer build
// runs this too).
TEST_F(DddFile, BrokenFilesAreRefusedOrLoaded) {
    std::vector<std::string> inputs;
    for (const std::string& whole : {two_frame_ddd(), two_frame_ddda()}) {
        // n runs from 0 to one less than the size, so the empty file is included and the intact
        // one is not.
        for (size_t n = 0; n < whole.size(); ++n) inputs.push_back(whole.substr(0, n));
        // A step of 3 saves two thirds of the loads and still reaches each bit position: bits 0, 3
        // and 6 of one byte, 1, 4 and 7 of the next, 2 and 5 of the third, then the pattern
        // repeats.
        for (size_t bit = 0; bit < whole.size() * 8; bit += 3) {
            std::string flipped = whole;
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            inputs.push_back(flipped);
        }
    }
    // The fixed seed produces the same noise on each run, so a failing input number can be
    // reproduced.
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i) {
        std::string noise(rng() % 300, '\0');
        for (char& c : noise) c = static_cast<char>(rng());
        // Noise alone would almost never begin with the magic, so every second input gets it and
        // reaches the binary reader. The min keeps the length unchanged: two bytes of noise
        // receive just the first two bytes of the magic.
        if (i % 2) noise.replace(0, std::min<size_t>(4, noise.size()), Bytes{}.u32(DDD_MAGIC).data, 0, std::min<size_t>(4, noise.size()));
        inputs.push_back(noise);
    }
    int loaded = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        MeshObjectX mesh;
        const bool from_disk = load(&mesh, inputs[i]);
        if (from_disk) {
            ++loaded;
            // An accepted file may still carry odd values, so the later steps that walk its
            // vertices run on it too.
            mesh.compile();
            mesh_compute_frame_bounds(&mesh);
        } else {
            EXPECT_EQ(mesh.frames.count, 0) << i;
        }
        MemoryBlock* block = block_of(inputs[i]);
        MeshObjectX from_memory;
        // Disk and memory must reach the same verdict for each input, whether that is a load or a
        // refusal.
        EXPECT_EQ(from_memory.load_ddd(name_of(block).c_str()), from_disk) << i;
        memory_block_release(block);
    }
    // Guards against a reader that refuses everything, which would pass the checks above without
    // ever reaching compile.
    EXPECT_GT(loaded, 0);
}

// The reader takes a later frame shorter than frame 0 (its vertices take the
// first entries of the shared uv table), so the writer must save one too.
TEST_F(DddFile, ALaterFrameShorterThanFrameZeroSavesAndReloadsTheSame) {
    // Frame 0: a strip of two triangles; frame 1: one triangle of it, raised.
    Bytes b;
    // Two frames, two colours and five uvs. Colour 0 is green and colour 1 is the strip marker, so
    // the first vertex of each frame uses index 1 and the corners use index 0.
    b.header(2.0, 2, 2, 5).u32(0x0000FF00u).u32(MESH_COMMAND_STRIP);
    // The first pair belongs to the marker; the other four, (0, 0), (1, 0), (0, 1) and (1, 1),
    // match the corners below.
    b.f32(0).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(1).f32(1).f32(1);
    b.u32(5).f32(0).f32(0).f32(0).u8(0).u8(1);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& c : corners) b.f32(c[0]).f32(c[1]).f32(0).u8(7).u8(0);
    // Four vertices, the marker and three corners, against five in frame 0. They take uv entries 0
    // to 3, and entry 4 stays unused in this frame.
    b.u32(4).f32(0).f32(0).f32(0).u8(0).u8(1);
    for (int j = 0; j < 3; ++j) b.f32(corners[j][0]).f32(corners[j][1]).f32(3).u8(9).u8(0);
    MeshObjectX first;
    ASSERT_TRUE(load(&first, b.data, "short.ddd"));
    ASSERT_EQ(first.frames[1].source.count, 4);
    // The mesh is saved before compile is called on it, so the saved data comes from the loaded
    // source lists. Compiling both meshes afterwards lets the triangles be compared.
    ASSERT_TRUE(first.save_ddd(path("saved.ddd").c_str()));
    MeshObjectX back;
    ASSERT_TRUE(back.load_ddd(path("saved.ddd").c_str()));
    first.compile();
    back.compile();
    ASSERT_EQ(back.frames.count, 2);
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        const VertexList &a = first.frames[f].triangles, &t = back.frames[f].triangles;
        // A strip of four corners gives two triangles, 6 vertices; three corners give one
        // triangle, 3 vertices.
        EXPECT_EQ(t.count, f == 0 ? 6 : 3);
        ASSERT_EQ(t.count, a.count);
        EXPECT_EQ(positions(t), positions(a));
        for (int j = 0; j < a.count; ++j) {
            EXPECT_EQ(t[j].colour, a[j].colour);
            EXPECT_EQ(t[j].u, a[j].u);
            EXPECT_EQ(t[j].v, a[j].v);
            EXPECT_EQ(t[j].nz, a[j].nz);
        }
    }
}

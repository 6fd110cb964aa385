// The DDDA text model: the number grammar, the blue triangle and its mesh,
// files without normals or uvs, refused magic and versions, comments, bad
// indices, token length, counts the data cannot hold, memory blocks.
#include "scene3d/ddda_reader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "tests/support/file_bytes.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/model_test_support.h"

namespace {

// Read in order: version 1.1, 0 uvs, 1 face of colour (0, 0, 255) with 3 corners given as vertex
// and uv index pairs 0 0, 1 0, 2 0, then 1 frame of 3 vertices, each a position followed by the
// normal (0, 0, 1).
const char BLUE_TRIANGLE[] = "DDDA 1.1 0 1 0 0 255 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1";

struct Ddda : testing::Test {
    TempFolder dir;
    bool read(DddaModel* model, const std::string& text) {
        write_file(dir / "model.txt", text);
        return ddda_read(model, (dir / "model.txt").c_str());
    }
    // Reads and converts, as the model loader does.
    bool load(MeshObject* mesh, const std::string& text) {
        // The model is only an intermediate step. When reading fails the function returns before
        // conversion, so the mesh is left as it was passed in.
        DddaModel model;
        if (!read(&model, text)) return false;
        ddda_convert_to_mesh(model, mesh);
        return true;
    }
};

}  // namespace

TEST(DddaNumbers, Grammar) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        float value;
    };
    // The longest valid start of the text counts and the rest is ignored: "12abc" is 12, and an
    // exponent without digits is dropped, so "7e+x" is 7. Text with no leading number gives 0,
    // "inf" and "nan" included. The 48-digit case is 1e47 before its exponent and 1e37 after, so
    // overflow may be judged only once the exponent is applied. The twenty-digit exponent does not
    // fit a 64-bit integer and must still end in infinity.
    for (const Case& c : {Case{"1.5", 1.5f}, Case{"-2", -2}, Case{"+3", 3}, Case{".5", 0.5f}, Case{"5.", 5},
                          Case{"1e3", 1000}, Case{"2E-2", 0.02f}, Case{"1e", 1}, Case{"1e+", 1}, Case{"7e+x", 7},
                          Case{"12abc", 12}, Case{"1,5", 1}, Case{"0x10", 0}, Case{"inf", 0}, Case{"nan", 0},
                          Case{"-nan", 0}, Case{"abc", 0}, Case{"-", 0}, Case{".", 0}, Case{"-.e1", 0},
                          Case{"1e999", inf}, Case{"-1e999", -inf}, Case{"1e-999", 0}, Case{"0.000001e-400", 0},
                          Case{"100000000000000000000000000000000000000000000000e-10", 1e37f},
                          Case{"1e99999999999999999999", inf}, Case{"3.4e38", 3.4e38f}, Case{"1e39", inf}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ddda_number_value(c.text, std::strlen(c.text)), c.value);
    }
}

TEST_F(Ddda, BlueTriangleBecomesAFan) {
    MeshObject mesh;
    ASSERT_TRUE(load(&mesh, BLUE_TRIANGLE));
    EXPECT_EQ(mesh.normals_ready, 1);
    ASSERT_EQ(mesh.frames.count, 1);
    const VertexList& s = mesh.frames[0].source;
    // One command vertex opens the fan and the three corners follow, so a face of n corners takes
    // n + 1 source vertices.
    ASSERT_EQ(s.count, 4);
    EXPECT_EQ(s[0].colour, MESH_COMMAND_FAN);
    EXPECT_EQ(s[0].colour_index, 0);
    EXPECT_EQ(positions(s), (std::vector<std::vector<float>>{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(s[i].colour, 16711680u);
        EXPECT_EQ(s[i].colour_index, 1);
        EXPECT_EQ(s[i].b, 1.0f);
        EXPECT_EQ(s[i].nz, 1.0f);
    }
    ASSERT_EQ(mesh.colours.count, 2);
    // The fan marker takes a slot in the colour table like any other colour, which is why the blue
    // corners have index 1.
    EXPECT_EQ(mesh.colours[0], 0xFFFFFFFDu);
    EXPECT_EQ(mesh.colours[1], 16711680u);
}

TEST_F(Ddda, FilesWithoutNormalsGetTheirFaceNormals) {
    struct Case {
        const char* text;
        float nz;
    };
    // The corners' winding decides the sign: (1,0,0) x (0,1,0) points to +z, and the order 0, 2, 1
    // in the second case turns it to -z. In the third case the corners lie on one line, the cross
    // product is zero, and the normal falls back to (0, 0, 1).
    for (const Case& c : {Case{"DDDA 1.0 0 1 0 0 255 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0", 1},
                          Case{"DDDA 1 0 1 0 0 255 3 0 0 2 0 1 0 1 3 0 0 0 1 0 0 0 1 0", -1},
                          Case{"DDDA 1 0 1 0 0 255 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 2 0 0", 1}}) {
        SCOPED_TRACE(c.text);
        MeshObject mesh;
        ASSERT_TRUE(load(&mesh, c.text));
        const VertexList& s = mesh.frames[0].source;
        ASSERT_EQ(s.count, 4);
        EXPECT_EQ(positions(s)[1], (std::vector<float>{0, 0, 0}));
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(s[i].nx, 0.0f);
            EXPECT_EQ(s[i].nz, c.nz);
            EXPECT_EQ(s[i].u + s[i].v, 0.0f);  // no uv table
        }
    }
}

TEST_F(Ddda, UvsAreLookedUpAndVNegated) {
    MeshObject mesh;
    ASSERT_TRUE(load(&mesh, two_frame_ddda()));
    ASSERT_EQ(mesh.frames.count, 2);
    // The later frame is examined because uvs belong to face corners and not to frames, so they
    // must be filled in here as well as in frame 0.
    const VertexList& s = mesh.frames[1].source;
    EXPECT_EQ(s[2].u, 1.0f);
    EXPECT_EQ(s[3].v, -1.0f);
    EXPECT_EQ(s[3].z, 1.0f);
}

TEST_F(Ddda, WhatIsRefused) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Several cases sit just past a limit that the accepted cases below touch: a token of 1024
    // bytes fails where 1023 passes. Separators count towards the same limit, so 1000 spaces and
    // 30 digits, 1030 bytes, are refused although the token is short.
    const Case cases[] = {
        {"DDDAX", "DDDAX 1.1 0 0 0"},
        {"dddA", "dddA 1.1 0 0 0"},
        {"empty", ""},
        {"version 1.2", "DDDA 1.2 0 0 0"},
        {"vertex index past a frame", "DDDA 1.0 0 1 0 0 0 3 0 0 1 0 3 0 2 3 0 0 0 1 0 0 0 1 0 2 0 0 0 1 0 0 0 1 0"},
        {"negative vertex index", "DDDA 1.0 0 1 0 0 0 3 0 0 1 0 -1 0 1 3 0 0 0 1 0 0 0 1 0"},
        {"uv index past the table", "DDDA 1.0 1 0 0 1 0 0 0 3 0 0 1 1 2 0 1 3 0 0 0 1 0 0 0 1 0"},
        {"uv count beyond the data", "DDDA 1.1 1000000000 0 0 0"},
        {"huge face count", "DDDA 1.1 0 1e30 0"},
        {"data ending in the uv table", "DDDA 1.1 2 0 0"},
        {"data ending in a face", "DDDA 1.1 0 1 0 0 255 3 0 0 1 0"},
        {"data ending in a frame", "DDDA 1.1 0 0 1 2 0 0 0 0 0 1"},
        {"token of 1024 bytes", "DDDA 1.1 0 0 " + std::string(1023, '0') + "1"},
        {"separators and token past 1023 bytes", "DDDA 1.1 0 0" + std::string(1000, ' ') + std::string(30, '0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DddaModel model;
        EXPECT_FALSE(read(&model, c.text));
    }
}

TEST_F(Ddda, WhatIsAccepted) {
    struct Case {
        const char* name;
        std::string text;
        int frames, vertices;
    };
    // A vertex count of 4 is the fan marker plus three corners. It follows from the faces, not
    // from the frame: in "frames of unequal length" the second frame has a fourth vertex that no
    // face uses, and the count stays 4. A comment may exceed the token limit, since its text is
    // skipped. Missing counts read as 0, while a count whose data is missing is refused above.
    const Case cases[] = {
        {"comments and blank lines first", "# exported\n\n   # by hand\r\nDDDA 1.1 0 0 0", 0, 0},
        {"2000 comment lines first", [] {
             std::string t;
             for (int i = 0; i < 2000; ++i) t += "# line\n";
             return t + "DDDA 1.1 0 0 0";
         }(), 0, 0},
        {"a comment of 2000 bytes", "DDDA 1.1 0 #" + std::string(2000, '7') + "\n 1 0 0 255 3 0 0 1 0 2 0 1 "
                                    "3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1", 1, 4},
        {"a comment ending a token", std::string(BLUE_TRIANGLE) + "#end", 1, 4},
        {"token of 1023 bytes", "DDDA 1.1 0 0 " + std::string(1022, '0') + "1 0 0 0 0 0 0", 1, 0},
        {"frames of unequal length", "DDDA 1.0 0 1 0 0 0 3 0 0 1 0 2 0 2 3 0 0 0 1 0 0 0 1 0 4 0 0 0 1 0 0 0 1 0 5 5 5", 2, 4},
        {"uv indices ignored without a table", "DDDA 1.0 0 1 0 0 0 3 0 9 1 9 2 9 1 3 0 0 0 1 0 0 0 1 0", 1, 4},
        {"counts missing at the end read as 0", "DDDA 1.1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshObject mesh;
        ASSERT_TRUE(load(&mesh, c.text));
        ASSERT_EQ(mesh.frames.count, c.frames);
        for (const MeshFrame& f : mesh.frames) EXPECT_EQ(f.source.count, c.vertices);
    }
}

TEST_F(Ddda, ColourBytesAreMasked) {
    DddaModel model;
    ASSERT_TRUE(read(&model, "DDDA 1.1 0 1 300 0 -1 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1"));
    // The model keeps the number as written; masking happens during conversion. 300 & 255 is 44
    // for red, and -1 & 255 is 255 for blue.
    EXPECT_EQ(model.faces[0].r, 300);
    MeshObject mesh;
    ddda_convert_to_mesh(model, &mesh);
    EXPECT_EQ(mesh.frames[0].source[1].colour, 44u | 255u << 16);
}

TEST_F(Ddda, MemoryBlocksReadLikeFiles) {
    MemoryBlock* block = block_of(BLUE_TRIANGLE);
    DddaModel model;
    EXPECT_TRUE(ddda_read(&model, name_of(block).c_str()));
    // The block is released before the model is examined, so the model must own its data once
    // ddda_read has returned.
    memory_block_release(block);
    EXPECT_EQ(model.faces.size(), 1u);
    EXPECT_EQ(model.frames[0].size(), 3u);
}

// A model whose few bytes describe more mesh vertices than memory could hold
// is refused instead of expanded.
TEST_F(Ddda, ExpansionBeyondTheLimitIsRefused) {
    // 400 faces of 100 corners on vertex 0, then 300 one-vertex frames.
    std::string text = "DDDA 1.0 0 400";
    // Each face becomes 101 mesh vertices, its corners and a marker, so 400 faces make 40400 per
    // frame and 300 frames 12120000. At the 92 bytes per vertex implied by the next test that is
    // about 1.1 GB, from a text of some 165 KB.
    for (int f = 0; f < 400; ++f) {
        text += " 0 0 0 100";
        for (int k = 0; k < 100; ++k) text += " 0 0";
    }
    text += " 300";
    for (int f = 0; f < 300; ++f) text += " 1 0 0 0";
    DddaModel model;
    // The refusal has to come from ddda_read, before conversion starts to allocate anything.
    EXPECT_FALSE(read(&model, text));  // 300 x 40400 vertices
}

// A frame whose vertex list cannot be had is skipped with a line saying so.
// A child process caps its address space a little above what it uses, so the
// list of a frame of 8 million corners (736 MB) cannot be reserved.
TEST_F(Ddda, AFrameThatCannotBeReservedIsSkippedWithALogLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory leaves no room for a cap";
#endif
    PrivateTmpdir log{"tarmino_ddda_reserve_"};
    DddaModel model;
    model.version = DDDA_VERSION_MAX;  // normals from the file: no sum over the corners
    DddaFace face;
    // The model is built by hand, without ddda_read. All corners may name vertex 0, because
    // conversion writes one mesh vertex per corner, however few vertices the frame has.
    face.vertex_indices.assign(8'000'000, 0);
    model.faces.push_back(std::move(face));
    model.frames.assign(1, std::vector<DddaVertex>(1));
    long pages = 0;
    // The first number in statm is the total address space in pages. If the file cannot be read,
    // pages stays 0 and the check below stops the test.
    std::ifstream("/proc/self/statm") >> pages;  // this process's own address space
    ASSERT_GT(pages, 0);
    // The cap would hamper the rest of the test program, so it is set in a child and disappears
    // with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 256 MB above the present use leaves room for small allocations such as the log line, but
        // not for the 736 MB list.
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
        const rlimit limit{cap, cap};
        // Status 2 keeps a cap that could not be set apart from status 1, a frame that was added
        // after all.
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        MeshObject mesh;
        ddda_convert_to_mesh(model, &mesh);
        // _exit ends the child at once, without exit handlers or flushing inherited buffers, so
        // the child does not repeat the parent's test output.
        _exit(mesh.frames.count == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when a signal ended the child, for example after an uncaught allocation failure called
    // abort.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The count is one more than the 8000000 corners because it includes the fan marker.
    EXPECT_EQ(log.log(), "DDDA: frame 0 skipped: no memory for 8000001 vertices\n");
}

// Model reading, each beside the plain reader a user would write instead: a
// 10-frame, 20k-vertex .ddd against reading the whole file and decoding it
// into the same vertices, and a 1 MB DDDA text against a buffered strtod loop
// filling the same model (both converted to the mesh the same way). The
// results are compared once before timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "scene3d/ddd_file.h"
#include "scene3d/ddd_normals.h"
#include "scene3d/ddda_reader.h"
#include "scene3d/mesh_containers.h"

namespace {

// Times load_ddd on a generated binary model and a generated text model, each beside a plain
// reader that pulls the file into a string here and decodes it from memory. A shared fixture
// writes both files on first use and removes them at exit. The two load_ddd benchmarks first run
// the matching plain reader through check_same, so a mismatch stops them before timing. A file
// that cannot be opened comes back from this function as an empty string.
std::string read_whole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Fixture {
    std::filesystem::path dir;
    std::string ddd_path, ddda_path;

    Fixture() {
        // mkdtemp replaces the XXXXXX in place and creates the folder, so it needs a writable
        // string ending in those six letters.
        std::string templ = (std::filesystem::temp_directory_path() / "tarmino-bench-XXXXXX").string();
        dir = mkdtemp(templ.data());
        ddd_path = (dir / "big.ddd").string();
        ddda_path = (dir / "big.txt").string();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(-50, 50), unit(0, 1);

        // .ddd: strips of 20k vertices over 10 frames, 16 colours.
        MeshObject mesh;
        for (int f = 0; f < 10; ++f) {
            MeshFrame frame;
            for (int i = 0; i < 20000; ++i) {
                MeshVertex v{};
                v.x = coord(rng), v.y = coord(rng), v.z = coord(rng);
                const float* n = DDD_NORMALS[rng() % DDD_NORMAL_COUNT];
                v.nx = n[0], v.ny = n[1], v.nz = n[2];
                v.u = unit(rng), v.v = unit(rng);
                // Vertices 0, 500, 1000 and so on carry the strip command in the colour's place,
                // 40 per frame. The others take one of 16 greys, up to 15 * 0x0F = 225 per
                // channel, so the colour list stays short enough for the file's one-byte index.
                mesh_vertex_set_colour(&v, i % 500 == 0 ? MESH_COMMAND_STRIP : (rng() % 16) * 0x0F0F0Fu);
                vertex_list_append(&frame.source, v);
            }
            growlist_append(&mesh.frames, std::move(frame));
        }
        mesh_build_colour_list(&mesh);
        if (!mesh.save_ddd(ddd_path.c_str())) std::abort();

        // DDDA: 5000 uvs, 5000 triangles, 4 frames of 5000 vertices with normals.
        std::string t = "DDDA 1.1\n5000\n";
        char line[160];
        for (int i = 0; i < 5000; ++i) {
            std::snprintf(line, sizeof line, "%.5f %.5f\n", unit(rng), unit(rng));
            t += line;
        }
        t += "5000\n";
        for (int i = 0; i < 5000; ++i) {
            // Colour, corner count 3, then three pairs of vertex index and uv index, each below
            // 5000 to stay within the lists.
            std::snprintf(line, sizeof line, "%u %u %u 3 %u %u %u %u %u %u\n", unsigned(rng() % 256), unsigned(rng() % 256),
                          unsigned(rng() % 256), unsigned(rng() % 5000), unsigned(rng() % 5000), unsigned(rng() % 5000),
                          unsigned(rng() % 5000), unsigned(rng() % 5000), unsigned(rng() % 5000));
            t += line;
        }
        t += "4\n";
        for (int f = 0; f < 4; ++f) {
            t += "5000 # frame\n";
            for (int i = 0; i < 5000; ++i) {
                std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.5f %.5f %.5f\n", coord(rng), coord(rng), coord(rng),
                              unit(rng), unit(rng), unit(rng));
                t += line;
            }
        }
        std::ofstream(ddda_path, std::ios::binary) << t;
    }
    // The error_code form of remove_all reports a failure without throwing; an exception leaving a
    // destructor would end the program.
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Each benchmark calls this before its timed loop, so writing the files is not measured.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// ---- the plain readers -------------------------------------------------------

template <class T>
T take(const char*& p) {
    T v;
    // Copied with memcpy because fields that follow 14-byte vertex records need not be aligned;
    // the value is read in the machine's own byte order.
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

// Whole file in one read, then the version 2.0 layout decoded in place (no
// checks beyond the file's own size: the fixture is trusted).
bool plain_ddd(const std::string& path, MeshObject* mesh) {
    const std::string bytes = read_whole(path);
    if (bytes.size() < DDD_HEADER_BYTES) return false;
    const char* p = bytes.data() + 12;
    // The three counts are taken in file order, which holds because declarators are evaluated left
    // to right.
    const uint32_t frames = take<uint32_t>(p), colours = take<uint32_t>(p), uvs = take<uint32_t>(p);
    mesh->clear(true);
    growlist_reserve(&mesh->colours, static_cast<int32_t>(colours));
    for (uint32_t i = 0; i < colours; ++i) mesh->colours.data[mesh->colours.count++] = take<uint32_t>(p);
    // One uv list, 8 bytes an entry, serves all frames: vertex j of each frame takes entry j. This
    // pointer stays at its start while p moves on.
    const char* uv = p;
    p += 8 * size_t{uvs};
    growlist_reserve(&mesh->frames, static_cast<int32_t>(frames));
    mesh->frames.count = static_cast<int32_t>(frames);
    for (MeshFrame& f : mesh->frames) {
        const uint32_t n = take<uint32_t>(p);
        vertex_list_resize(&f.source, static_cast<int32_t>(n));
        for (uint32_t j = 0; j < n; ++j) {
            MeshVertex& v = f.source[static_cast<int32_t>(j)];
            // Clears the fields the file does not supply, since same_meshes compares raw bytes.
            std::memset(&v, 0, sizeof v);
            std::memcpy(&v.x, p, 12);
            // A record is 14 bytes: 12 of position, a normal index and a colour index. A frame of
            // 20,000 vertices thus takes 4 + 280,000 bytes.
            const uint8_t ni = static_cast<uint8_t>(p[12]), ci = static_cast<uint8_t>(p[13]);
            p += 14;
            v.nx = DDD_NORMALS[ni][0], v.ny = DDD_NORMALS[ni][1], v.nz = DDD_NORMALS[ni][2];
            v.colour_index = ci;
            mesh_vertex_set_colour(&v, mesh->colours[ci]);
            std::memcpy(&v.u, uv + 8 * size_t{j}, 8);
        }
    }
    mesh->normals_ready = 1;
    return true;
}

// Whole file read, then strtod over the tokens (comments skipped).
struct StrtodTokens {
    // Points into text owned by the caller, which must outlive this object and end in a zero byte,
    // since strtod does not look at end.
    const char* p;
    const char* end;
    // Given "5000 # frame" and 12.5 on the next line, the first call returns 5000 and stops at the
    // space; the second passes the space, the comment and the newline and returns 12.5. With no
    // tokens left, strtod converts nothing and the result is 0.
    double next() {
        for (;;) {
            while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
            if (p < end && *p == '#') {
                while (p < end && *p != '\n') ++p;
                continue;
            }
            break;
        }
        char* stop;
        const double v = std::strtod(p, &stop);
        p = stop;
        while (p < end && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') ++p;
        return v;
    }
};

bool plain_ddda(const std::string& path, MeshObject* mesh) {
    const std::string text = read_whole(path);
    // Starts after the four letters DDDA, so the first number read is the version, 1.1.
    StrtodTokens in{text.c_str() + 4, text.c_str() + text.size()};
    DddaModel m;
    m.version = static_cast<float>(in.next());
    m.uvs.resize(static_cast<size_t>(in.next()));
    for (DddaUv& uv : m.uvs) {
        uv.u = static_cast<float>(in.next());
        uv.v = static_cast<float>(in.next());
    }
    m.faces.resize(static_cast<size_t>(in.next()));
    for (DddaFace& f : m.faces) {
        f.r = static_cast<int32_t>(in.next());
        f.g = static_cast<int32_t>(in.next());
        f.b = static_cast<int32_t>(in.next());
        const auto n = static_cast<size_t>(in.next());
        f.vertex_indices.resize(n);
        f.uv_indices.resize(n);
        for (size_t k = 0; k < n; ++k) {
            f.vertex_indices[k] = static_cast<int32_t>(in.next());
            f.uv_indices[k] = static_cast<int32_t>(in.next());
        }
    }
    m.frames.resize(static_cast<size_t>(in.next()));
    for (auto& frame : m.frames) {
        frame.resize(static_cast<size_t>(in.next()));
        for (DddaVertex& v : frame) {
            v.x = static_cast<float>(in.next()), v.y = static_cast<float>(in.next()), v.z = static_cast<float>(in.next());
            v.nx = static_cast<float>(in.next()), v.ny = static_cast<float>(in.next()), v.nz = static_cast<float>(in.next());
        }
    }
    ddda_convert_to_mesh(m, mesh);
    return true;
}

// Vertices are compared byte for byte from their start through the first byte of colour_index,
// then by r. Floats must therefore match to the last bit, not within a tolerance.
bool same_meshes(const MeshObject& a, const MeshObject& b) {
    if (a.frames.count != b.frames.count || a.colours.count != b.colours.count) return false;
    for (int f = 0; f < a.frames.count; ++f) {
        const VertexList &x = a.frames[f].source, &y = b.frames[f].source;
        if (x.count != y.count) return false;
        for (int i = 0; i < x.count; ++i)
            if (std::memcmp(&x[i], &y[i], offsetof(MeshVertex, colour_index) + 1) != 0 || x[i].r != y[i].r)
                return false;
    }
    return true;
}

// Both formats go through load_ddd, whichever plain reader is passed. A failed load counts as a
// disagreement too, and after SkipWithError the caller's timed loop runs no iterations.
void check_same(bool (*plain)(const std::string&, MeshObject*), const std::string& path, benchmark::State& state) {
    MeshObject ours, theirs;
    if (!ours.load_ddd(path.c_str()) || !plain(path, &theirs) || !same_meshes(ours, theirs))
        state.SkipWithError("the readers disagree");
}

void BM_DddLoad(benchmark::State& state) {
    const std::string& path = fixture().ddd_path;
    check_same(plain_ddd, path, state);
    // The mesh is new in each iteration, so its construction and release are timed with the load,
    // just as in the plain reader's benchmark.
    for (auto _ : state) {
        MeshObject mesh;
        benchmark::DoNotOptimize(mesh.load_ddd(path.c_str()));
    }
}
BENCHMARK(BM_DddLoad)->Unit(benchmark::kMillisecond);

void BM_DddPlainWholeFile(benchmark::State& state) {
    const std::string& path = fixture().ddd_path;
    for (auto _ : state) {
        MeshObject mesh;
        benchmark::DoNotOptimize(plain_ddd(path, &mesh));
    }
}
BENCHMARK(BM_DddPlainWholeFile)->Unit(benchmark::kMillisecond);

void BM_DddaLoad(benchmark::State& state) {
    const std::string& path = fixture().ddda_path;
    check_same(plain_ddda, path, state);
    for (auto _ : state) {
        MeshObject mesh;
        benchmark::DoNotOptimize(mesh.load_ddd(path.c_str()));
    }
}
BENCHMARK(BM_DddaLoad)->Unit(benchmark::kMillisecond);

void BM_DddaPlainStrtod(benchmark::State& state) {
    const std::string& path = fixture().ddda_path;
    for (auto _ : state) {
        MeshObject mesh;
        benchmark::DoNotOptimize(plain_ddda(path, &mesh));
    }
}
BENCHMARK(BM_DddaPlainStrtod)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Mesh drawing against the loops a programmer would write instead, on a
// 128x128 llvmpipe target: 100 draws a frame of a 2k-triangle coloured model
// from its static buffer beside raw GL drawing the same 92-byte records from
// a static buffer with glMultMatrixf and glDrawArrays per draw; tweened
// draws beside a raw loop blending on the processor and streaming the result
// the same way; and the first shadowed draw's edge table (weld and
// adjacency) at 1k, 4k and 16k triangles beside the all-pairs search. Each
// pair's pictures are read back and compared before timing.
// Run under a display: xvfb-run -a -s "-screen 0 1024x768x24" ./bench_mesh_draw
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime_record.h"
#include "gfx2d/gl_context.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "platform/gl.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/shadow_adjacency.h"
#include "tests/support/model_test_support.h"

namespace {

constexpr int SIZE = 128, DRAWS = 100, OBJECT = 1;

OpenGLRainbows* graphics = nullptr;
Rainbows3D* scene = nullptr;

// A wavy sheet of n x n quads (2 n^2 triangles) in two frames, coloured per vertex.
void make_model(int slot_number, int n) {
    MeshObjectX& mesh = single_mesh_object(scene, slot_number);
    for (int f = 0; f < 2; ++f) {
        MeshFrame frame;
        auto add = [&](int i, int j) {
            MeshVertex v{};
            v.x = float(i) / n - 0.5f;
            v.y = float(j) / n - 0.5f;
            v.z = 0.1f * std::sin(float(i + 3 * f)) * std::cos(float(j));
            v.nz = 1;
            v.u = float(i) / n;
            v.v = float(j) / n;
            mesh_vertex_set_colour(&v, uint32_t((i * 40) & 255) | uint32_t((j * 40) & 255) << 8 | 0x800000u);
            vertex_list_append(&frame.source, v);
        };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                add(i, j), add(i, j + 1), add(i + 1, j + 1);
                add(i, j), add(i + 1, j + 1), add(i + 1, j);
            }
        growlist_append(&mesh.frames, std::move(frame));
    }
    mesh.normals_ready = mesh.tangents_ready = 1;
    finish_mesh(&mesh);
}

// Where draw k goes: a 10 x 10 grid over the view.
void placement(int k, float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 0.25f : 0.0f;
    m[15] = 1;
    m[12] = (float(k % 10) - 4.5f) * 0.3f;
    m[13] = (float(k / 10) - 4.5f) * 0.3f;
    m[14] = 0;
}

void begin_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->begin_3d(1.0f, 100.0f, 60.0f);
    scene->set_camera(0, 0, 3, 0, 0, 0);
    gl_cache_disable(GLC_BLEND);
}

std::vector<uint8_t> read_back() {
    glFinish();
    std::vector<uint8_t> p(size_t(SIZE) * SIZE * 4);
    glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

void draw_ours(float tween) {
    begin_frame();
    for (int k = 0; k < DRAWS; ++k) {
        float m[16];
        placement(k, m);
        scene->transforms.push();
        scene->transforms.push_user_matrix(m);
        scene->draw_object(OBJECT, 0, 1, tween, false);
        scene->transforms.pop();
    }
    glFinish();
}

// What a programmer would write: the records in a static buffer (or blended
// into a scratch copy and streamed), pointers set once, a matrix and a draw
// per placement.
struct Raw {
    GLuint static_buffer = 0, stream_buffer = 0;
    std::vector<MeshVertex> blended;
};
Raw raw;

void draw_raw(float tween) {
    begin_frame();
    const MeshObjectX& mesh = scene->object_slot(OBJECT)->meshes[0];
    const VertexList& a = mesh.frames[0].triangles;
    const VertexList& b = mesh.frames[1].triangles;
    const int n = a.count;
    if (tween == 0.0f) {
        gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, raw.static_buffer);
    } else {
        raw.blended.assign(a.data, a.data + n);
        for (int j = 0; j < n; ++j) {
            float* out = &raw.blended[size_t(j)].x;
            const float* pa = &a[j].x;
            const float* pb = &b[j].x;
            for (int c = 0; c < 6; ++c) out[c] = pa[c] + (pb[c] - pa[c]) * tween;
        }
        gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, raw.stream_buffer);
        gl_ext.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(n) * 92, raw.blended.data(), GL_STREAM_DRAW_ARB);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 92, nullptr);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 92, reinterpret_cast<const GLvoid*>(76));
    for (int k = 0; k < DRAWS; ++k) {
        float m[16];
        placement(k, m);
        glPushMatrix();
        glMultMatrixf(m);
        glDrawArrays(GL_TRIANGLES, 0, n);
        glPopMatrix();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glFinish();
}

bool setup() {
    graphics = new OpenGLRainbows();
    if (!graphics->create_window(SIZE, SIZE, 0, 0, 0) || !gl_ext.glBindBufferARB) return false;
    g_runtime.graphics = graphics;
    scene = new Rainbows3D(graphics);
    graphics->alpha = 1.0f;
    make_model(OBJECT, 32);  // 2048 triangles
    const VertexList& a = scene->object_slot(OBJECT)->meshes[0].frames[0].triangles;
    gl_ext.glGenBuffersARB(1, &raw.static_buffer);
    gl_ext.glGenBuffersARB(1, &raw.stream_buffer);
    gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, raw.static_buffer);
    gl_ext.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(a.count) * 92, a.data, GL_STATIC_DRAW_ARB);
    gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    for (float tween : {0.0f, 0.5f}) {
        draw_ours(tween);
        const auto ours = read_back();
        draw_raw(tween);
        const auto theirs = read_back();
        size_t differ = 0, lit = 0;
        for (size_t i = 0; i < ours.size(); i += 4) {
            differ += std::memcmp(&ours[i], &theirs[i], 3) != 0;
            lit += ours[i] + ours[i + 1] + ours[i + 2] != 0;
        }
        std::printf("tween %.1f: %zu of %d pixels differ, %zu drawn\n", tween, differ, SIZE * SIZE, lit);
    }
    return true;
}

void BM_Ours(benchmark::State& state) {
    const float tween = float(state.range(0)) / 2.0f;
    for (auto _ : state) draw_ours(tween);
    state.SetItemsProcessed(state.iterations() * DRAWS);
}

void BM_Raw(benchmark::State& state) {
    const float tween = float(state.range(0)) / 2.0f;
    for (auto _ : state) draw_raw(tween);
    state.SetItemsProcessed(state.iterations() * DRAWS);
}

// A closed-ish random mesh of t triangles over a grid of shared corners.
std::vector<MeshVertex> shadow_mesh(int triangles) {
    std::vector<MeshVertex> v;
    const int side = int(std::sqrt(triangles / 2.0)) + 1;
    for (int k = 0; v.size() < size_t(triangles) * 3; ++k) {
        const int i = k % side, j = (k / side) % side;
        auto corner = [&](int x, int y) {
            MeshVertex m{};
            m.x = float(x), m.y = float(y), m.z = float((x * 7 + y * 3) % 5) * 0.1f;
            v.push_back(m);
        };
        if (k % 2 == 0) corner(i, j), corner(i, j + 1), corner(i + 1, j + 1);
        else corner(i, j), corner(i + 1, j + 1), corner(i + 1, j);
    }
    return v;
}

void BM_EdgeTableHashed(benchmark::State& state) {
    const auto v = shadow_mesh(int(state.range(0)));
    std::vector<int32_t> weld(v.size());
    std::vector<MeshEdge> edges(v.size());
    for (auto _ : state) {
        weld_positions(v.data(), int32_t(v.size()), weld.data());
        build_edge_neighbours(weld.data(), int32_t(v.size() / 3), edges.data());
        benchmark::DoNotOptimize(edges.data());
    }
}

void BM_EdgeTableQuadratic(benchmark::State& state) {
    const auto v = shadow_mesh(int(state.range(0)));
    std::vector<int32_t> weld(v.size());
    std::vector<MeshEdge> edges(v.size()), check(v.size());
    for (auto _ : state) {
        weld_positions_quadratic(v.data(), int32_t(v.size()), weld.data());
        build_edge_neighbours_quadratic(weld.data(), int32_t(v.size() / 3), edges.data());
        benchmark::DoNotOptimize(edges.data());
    }
    std::vector<int32_t> w2(v.size());
    weld_positions(v.data(), int32_t(v.size()), w2.data());
    build_edge_neighbours(w2.data(), int32_t(v.size() / 3), check.data());
    int differ = 0;
    for (size_t k = 0; k < v.size(); ++k) differ += check[k].neighbour != edges[k].neighbour;
    state.counters["differing_edges"] = differ;
}

}  // namespace

int main(int argc, char** argv) {
    if (!setup()) {
        std::fprintf(stderr, "no GL context with buffer objects: run under xvfb-run\n");
        return 1;
    }
    for (int tween2 : {0, 1}) {
        const char* kind = tween2 ? "/tweened" : "/frame0";
        benchmark::RegisterBenchmark((std::string("ours") + kind).c_str(), BM_Ours)
            ->Arg(tween2)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2)->UseRealTime();
        benchmark::RegisterBenchmark((std::string(tween2 ? "raw_stream_gl" : "raw_static_gl") + kind).c_str(), BM_Raw)
            ->Arg(tween2)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2)->UseRealTime();
    }
    for (int t : {1024, 4096, 16384}) {
        benchmark::RegisterBenchmark("edge_table_hashed", BM_EdgeTableHashed)->Arg(t)->Unit(benchmark::kMillisecond);
        auto* q = benchmark::RegisterBenchmark("edge_table_all_pairs", BM_EdgeTableQuadratic)
                      ->Arg(t)->Unit(benchmark::kMillisecond);
        if (t == 16384) q->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

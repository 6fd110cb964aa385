// Checked array access beside std::vector ([] and .at()) and a raw pointer:
// a 1-D sum and update, and a sweep over a 21 x 15 x 3 tile grid with the
// first index fastest. Each workload is one template over an accessor, so
// every container runs the very same loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/rt_array.h"

namespace {

constexpr int kN = 1 << 16;
constexpr int kW = 21, kH = 15, kL = 3;

// ---- accessors: element i of kN, or element (i, j, l) of the grid ----------

struct RtArrayLine {
    RtArray<int32_t> a;
    RtArrayLine() { array_dim_int(&a, kN); }
    int32_t& operator()(int i) { return a[i]; }
};
struct VectorIndexLine {
    std::vector<int32_t> a = std::vector<int32_t>(kN);
    int32_t& operator()(int i) { return a[static_cast<size_t>(i)]; }
};
struct VectorAtLine {
    std::vector<int32_t> a = std::vector<int32_t>(kN);
    int32_t& operator()(int i) { return a.at(static_cast<size_t>(i)); }
};
struct RawPointerLine {
    std::vector<int32_t> v = std::vector<int32_t>(kN);
    int32_t* a = v.data();
    int32_t& operator()(int i) { return a[i]; }
};

struct RtArrayGrid {
    RtArray<int32_t> g;
    RtArrayGrid() { array_dim_int(&g, kW, kH, kL); }
    int32_t& operator()(int i, int j, int l) { return g.at(i, j, l); }
};
struct VectorIndexGrid {
    std::vector<int32_t> g = std::vector<int32_t>(kW * kH * kL);
    int32_t& operator()(int i, int j, int l) { return g[static_cast<size_t>(i + j * kW + l * kW * kH)]; }
};
struct VectorAtGrid {
    std::vector<int32_t> g = std::vector<int32_t>(kW * kH * kL);
    int32_t& operator()(int i, int j, int l) { return g.at(static_cast<size_t>(i + j * kW + l * kW * kH)); }
};

// ---- workloads ---------------------------------------------------------------

template <class Line>
void Sum1D(benchmark::State& state) {
    Line a;
    for (int i = 0; i < kN; ++i) a(i) = i;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kN; ++i) sum += a(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// A data-dependent walk: every index comes from the array, so no check can be
// hoisted out of the loop.
template <class Line>
void Chase1D(benchmark::State& state) {
    Line a;
    for (int i = 0; i < kN; ++i) a(i) = (i * 7919 + 13) & (kN - 1);
    for (auto _ : state) {
        int32_t p = 0;
        for (int i = 0; i < kN; ++i) {
            p = a(p) & (kN - 1);
            a(p) += 1;
            p = a(p) & (kN - 1);
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

template <class Grid>
void GridSweep(benchmark::State& state) {
    Grid g;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int l = 0; l < kL; ++l)
            for (int j = 0; j < kH; ++j)
                for (int i = 0; i < kW; ++i) {
                    g(i, j, l) += i ^ j;
                    sum += g(i, j, l);
                }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH * kL);
}

}  // namespace

BENCHMARK_TEMPLATE(Sum1D, RtArrayLine);
BENCHMARK_TEMPLATE(Sum1D, VectorIndexLine);
BENCHMARK_TEMPLATE(Sum1D, VectorAtLine);
BENCHMARK_TEMPLATE(Sum1D, RawPointerLine);
BENCHMARK_TEMPLATE(Chase1D, RtArrayLine);
BENCHMARK_TEMPLATE(Chase1D, VectorIndexLine);
BENCHMARK_TEMPLATE(Chase1D, VectorAtLine);
BENCHMARK_TEMPLATE(GridSweep, RtArrayGrid);
BENCHMARK_TEMPLATE(GridSweep, VectorIndexGrid);
BENCHMARK_TEMPLATE(GridSweep, VectorAtGrid);

BENCHMARK_MAIN();

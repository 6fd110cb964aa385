// Checked array access beside std::vector ([] and .at()) and a raw pointer:
// a 1-D sum and update, and a sweep over a 21 x 15 x 3 tile grid with the
// first index fastest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/rt_array.h"

namespace {

constexpr int kN = 1 << 16;
constexpr int kW = 21, kH = 15, kL = 3;

void Sum1D_RtArray(benchmark::State& state) {
    RtArray<int32_t> a;
    array_dim_int(&a, kN);
    for (int i = 0; i < kN; ++i) a[i] = i;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kN; ++i) sum += a[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}
void Sum1D_VectorIndex(benchmark::State& state) {
    std::vector<int32_t> a(kN);
    for (int i = 0; i < kN; ++i) a[i] = i;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kN; ++i) sum += a[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}
void Sum1D_VectorAt(benchmark::State& state) {
    std::vector<int32_t> a(kN);
    for (int i = 0; i < kN; ++i) a[i] = i;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kN; ++i) sum += a.at(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}
void Sum1D_RawPointer(benchmark::State& state) {
    std::vector<int32_t> v(kN);
    for (int i = 0; i < kN; ++i) v[i] = i;
    const int32_t* a = v.data();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kN; ++i) sum += a[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// A data-dependent walk: every index comes from the array, so no check can be
// hoisted out of the loop.
void Chase1D_RtArray(benchmark::State& state) {
    RtArray<int32_t> a;
    array_dim_int(&a, kN);
    for (int i = 0; i < kN; ++i) a[i] = (i * 7919 + 13) & (kN - 1);
    for (auto _ : state) {
        int32_t p = 0;
        for (int i = 0; i < kN; ++i) {
            p = a[p] & (kN - 1);
            a[p] += 1;
            p = a[p] & (kN - 1);
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}
void Chase1D_VectorAt(benchmark::State& state) {
    std::vector<int32_t> a(kN);
    for (int i = 0; i < kN; ++i) a[i] = (i * 7919 + 13) & (kN - 1);
    for (auto _ : state) {
        int32_t p = 0;
        for (int i = 0; i < kN; ++i) {
            p = a.at(p) & (kN - 1);
            a.at(p) += 1;
            p = a.at(p) & (kN - 1);
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}
void Chase1D_VectorIndex(benchmark::State& state) {
    std::vector<int32_t> a(kN);
    for (int i = 0; i < kN; ++i) a[i] = (i * 7919 + 13) & (kN - 1);
    for (auto _ : state) {
        int32_t p = 0;
        for (int i = 0; i < kN; ++i) {
            p = a[p] & (kN - 1);
            a[p] += 1;
            p = a[p] & (kN - 1);
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

void Grid_RtArray(benchmark::State& state) {
    RtArray<int32_t> g;
    array_dim_int(&g, kW, kH, kL);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int l = 0; l < kL; ++l)
            for (int j = 0; j < kH; ++j)
                for (int i = 0; i < kW; ++i) {
                    g.at(i, j, l) += i ^ j;
                    sum += g.at(i, j, l);
                }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH * kL);
}
void Grid_VectorAt(benchmark::State& state) {
    std::vector<int32_t> g(kW * kH * kL);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int l = 0; l < kL; ++l)
            for (int j = 0; j < kH; ++j)
                for (int i = 0; i < kW; ++i) {
                    g.at(i + j * kW + l * kW * kH) += i ^ j;
                    sum += g.at(i + j * kW + l * kW * kH);
                }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH * kL);
}
void Grid_VectorIndex(benchmark::State& state) {
    std::vector<int32_t> g(kW * kH * kL);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int l = 0; l < kL; ++l)
            for (int j = 0; j < kH; ++j)
                for (int i = 0; i < kW; ++i) {
                    g[i + j * kW + l * kW * kH] += i ^ j;
                    sum += g[i + j * kW + l * kW * kH];
                }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH * kL);
}

}  // namespace

BENCHMARK(Sum1D_RtArray);
BENCHMARK(Sum1D_VectorIndex);
BENCHMARK(Sum1D_VectorAt);
BENCHMARK(Sum1D_RawPointer);
BENCHMARK(Chase1D_RtArray);
BENCHMARK(Chase1D_VectorIndex);
BENCHMARK(Chase1D_VectorAt);
BENCHMARK(Grid_RtArray);
BENCHMARK(Grid_VectorIndex);
BENCHMARK(Grid_VectorAt);

BENCHMARK_MAIN();

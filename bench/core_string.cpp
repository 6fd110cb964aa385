// String growth beside std::string: appends of 1 and 16 bytes into short and
// long results, and message building with a number in it.
#include <benchmark/benchmark.h>

#include <string>

#include "core/rt_string.h"
#include "core/string_ops.h"

namespace {

const char kSixteen[] = "0123456789abcdef";

void RtString_Append1(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        RtString s;
        for (int64_t i = 0; i < n; ++i) string_append_char(&s, 'x');
        benchmark::DoNotOptimize(s.data);
    }
    state.SetBytesProcessed(state.iterations() * n);
}

void StdString_Append1(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::string s;
        for (int64_t i = 0; i < n; ++i) s.push_back('x');
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * n);
}

void RtString_Append16(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        RtString s;
        for (int64_t i = 0; i < n; i += 16) s += kSixteen;
        benchmark::DoNotOptimize(s.data);
    }
    state.SetBytesProcessed(state.iterations() * n);
}

void StdString_Append16(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::string s;
        for (int64_t i = 0; i < n; i += 16) s += kSixteen;
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * n);
}

void RtString_FrameMessage(benchmark::State& state) {
    int frame = 0;
    for (auto _ : state) {
        RtString s = RtString("Frame ") + ++frame + " has " + 42 + " nodes";
        benchmark::DoNotOptimize(s.data);
    }
}

void StdString_FrameMessage(benchmark::State& state) {
    int frame = 0;
    for (auto _ : state) {
        std::string s = std::string("Frame ") + std::to_string(++frame) + " has " + std::to_string(42) + " nodes";
        benchmark::DoNotOptimize(s.data());
    }
}

}  // namespace

// 15 bytes: inside std::string's own small buffer; then longer results.
BENCHMARK(RtString_Append1)->Arg(15)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(StdString_Append1)->Arg(15)->Arg(1000)->Arg(100000)->Arg(1000000);
// 16 and 64 MiB both outgrow the allocator's reuse of freed blocks (every
// run faults fresh pages in): equal time per byte there shows linear growth.
BENCHMARK(RtString_Append16)->Arg(16)->Arg(1024)->Arg(102400)->Arg(1048576)->Arg(4194304)->Arg(16777216)->Arg(67108864);
BENCHMARK(StdString_Append16)->Arg(16)->Arg(1024)->Arg(102400)->Arg(1048576)->Arg(4194304)->Arg(16777216)->Arg(67108864);
BENCHMARK(RtString_FrameMessage);
BENCHMARK(StdString_FrameMessage);

BENCHMARK_MAIN();

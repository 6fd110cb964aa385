// Starting a program and waiting for it: process_run (argument split, no
// shell, posix_spawn with descriptors closed) beside std::system, which a
// user would reach for and which starts a shell first, and beside the
// platform spawner alone.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/rt_string.h"
#include "frame/processes.h"
#include "platform/process.h"

namespace {

void BM_ProcessRun(benchmark::State& state) {
    for (auto _ : state) {
        RtString cmd("/bin/true --flag \"two words\"");
        double code = -1;
        benchmark::DoNotOptimize(process_run(cmd, 1.0, 1.0, code));
    }
}
BENCHMARK(BM_ProcessRun)->Unit(benchmark::kMicrosecond);

void BM_PlatformSpawnAndWait(benchmark::State& state) {
    ProcessRun run;
    run.args = {"/bin/true", "--flag", "two words"};
    for (auto _ : state) benchmark::DoNotOptimize(platform_process_run_and_wait(run));
}
BENCHMARK(BM_PlatformSpawnAndWait)->Unit(benchmark::kMicrosecond);

void BM_StdSystem(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::system("/bin/true --flag 'two words'"));
}
BENCHMARK(BM_StdSystem)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The input object's hot paths beside what a programmer would write instead:
// the counted key query (read many times per frame) against a bare table
// read, and the typed-character ring against a std::deque.
#include <benchmark/benchmark.h>

#include <deque>

#include "core/runtime_record.h"
#include "input/input_devices.h"

static void BM_KeyDownCmd(benchmark::State& state) {
    InputDevices input;
    input_init(&input, 0, false);
    g_runtime.input = &input;
    for (auto _ : state) benchmark::DoNotOptimize(key_down_cmd(KEY_SPACE));
    g_runtime.input = nullptr;
    input_release(&input);
}
BENCHMARK(BM_KeyDownCmd);

// Once per frame: pump the platform's events and copy the key table.
static void BM_PollKeyboard(benchmark::State& state) {
    InputDevices input;
    input_init(&input, 0, false);
    for (auto _ : state) input_poll_keyboard(&input);
    input_release(&input);
}
BENCHMARK(BM_PollKeyboard);

static void BM_BareKeyTableRead(benchmark::State& state) {
    InputDevices input;
    for (auto _ : state) {
        benchmark::DoNotOptimize(input.key_state);
        benchmark::DoNotOptimize((input.key_state[KEY_SPACE] & 0x80) != 0);
    }
}
BENCHMARK(BM_BareKeyTableRead);

static void BM_TypedCharRing(benchmark::State& state) {
    TypedCharQueue q;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) input_push_typed_char(q, 'a' + i);
        for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(input_pop_typed_char(q));
    }
}
BENCHMARK(BM_TypedCharRing);

static void BM_TypedCharDeque(benchmark::State& state) {
    std::deque<unsigned char> q;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i)
            if (q.size() < 16) q.push_back(static_cast<unsigned char>('a' + i));
        for (int i = 0; i < 16; ++i) {
            benchmark::DoNotOptimize(q.front());
            q.pop_front();
        }
    }
}
BENCHMARK(BM_TypedCharDeque);

BENCHMARK_MAIN();

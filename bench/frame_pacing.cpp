// Frame pacing on a real window: 600 frames at 60 fps with 0, 10 and 20 ms
// of work per frame, through the runtime's present (sleep, then spin to the
// last millisecond) and through a plain sleep-until-due pacer, in one run.
// Reported: mean frame interval, start time against the due time (p50, p99,
// max of |t - due|, the mean offset, and p99 of lateness past the due time;
// the runtime's pacer leaves up to 1 ms early by design), interval jitter,
// and process CPU per frame (the software renderer's threads included).
// Run under a display (xvfb-run -a bench_frame_pacing).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/timers.h"
#include "gfx2d/frame_pacing.h"
#include "gfx2d/graphics.h"
#include "platform/gl.h"

namespace {
constexpr int FRAMES = 600;
constexpr int FPS = 60;

OpenGLRainbows* graphics() {
    static OpenGLRainbows* g = [] {
        auto dir = std::filesystem::temp_directory_path() / "tarmino-bench-pacing";
        std::filesystem::create_directories(dir);
        setenv("TMPDIR", (dir.string() + "/").c_str(), 1);
        setenv("TARMINO_NO_DIALOGS", "1", 1);
        timer_init();  // the fine clock, as start-up selects it
        auto* gr = new OpenGLRainbows();
        if (!gr->create_window(640, 480, 0, FPS, 0)) return static_cast<OpenGLRainbows*>(nullptr);
        gr->enter_windowed_mode();
        return gr;
    }();
    return g;
}

// Game work: the processor busy for `ms`.
void work_for(double ms) {
    const double end = pace_clock_ms() + ms;
    while (pace_clock_ms() < end) {}
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

struct Samples {
    std::vector<double> starts, dues;
};

void report(benchmark::State& state, const Samples& s, double cpu_s) {
    const double f = 1000.0 / FPS;
    std::vector<double> dev, late, jitter;
    double offset = 0;
    for (size_t i = 0; i < s.starts.size(); ++i) {
        dev.push_back(std::fabs(s.starts[i] - s.dues[i]));
        late.push_back(std::max(0.0, s.starts[i] - s.dues[i]));
        offset += s.starts[i] - s.dues[i];
        if (i) jitter.push_back(std::fabs(s.starts[i] - s.starts[i - 1] - f));
    }
    const double n = double(s.starts.size());
    state.counters["interval_ms"] = (s.starts.back() - s.starts.front()) / (n - 1);
    state.counters["due_dev_p50_ms"] = percentile(dev, 0.50);
    state.counters["due_dev_p99_ms"] = percentile(dev, 0.99);
    state.counters["due_dev_max_ms"] = percentile(dev, 1.0);
    state.counters["due_offset_ms"] = offset / n;
    state.counters["late_p99_ms"] = percentile(late, 0.99);
    state.counters["jitter_p99_ms"] = percentile(jitter, 0.99);
    state.counters["cpu_ms_per_frame"] = cpu_s * 1000.0 / n;
}

// The runtime's way: present_frame swaps, clears, sleeps while more than
// 7 ms remain and spins through the rest.
void BM_PresentFrame(benchmark::State& state) {
    OpenGLRainbows* g = graphics();
    if (!g) {
        state.SkipWithError("no window");
        return;
    }
    const double work = double(state.range(0));
    for (auto _ : state) {
        Samples s;
        g->set_frame_rate(FPS, false);
        g->next_due_ms = pace_clock_ms() + 20.0;
        const std::clock_t c0 = std::clock();
        for (int i = 0; i < FRAMES; ++i) {
            work_for(work);
            glClear(GL_COLOR_BUFFER_BIT);
            const double due = g->next_due_ms;
            g->present_frame(nullptr);
            s.starts.push_back(pace_clock_ms());
            s.dues.push_back(due);
        }
        report(state, s, double(std::clock() - c0) / CLOCKS_PER_SEC);
    }
}

// What one would write first: swap, clear, then sleep until the due time.
void BM_SleepOnlyPacer(benchmark::State& state) {
    OpenGLRainbows* g = graphics();
    if (!g) {
        state.SkipWithError("no window");
        return;
    }
    const double work = double(state.range(0));
    const double f = 1000.0 / FPS;
    for (auto _ : state) {
        Samples s;
        double due = pace_clock_ms() + 20.0;
        const std::clock_t c0 = std::clock();
        for (int i = 0; i < FRAMES; ++i) {
            work_for(work);
            glClear(GL_COLOR_BUFFER_BIT);
            platform_gl_swap(g->window);
            g->pump_messages(nullptr);
            const double remaining = due - pace_clock_ms();
            if (remaining > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(remaining));
            const double t = pace_clock_ms();
            s.starts.push_back(t);
            s.dues.push_back(due);
            due = pace_next_due(due, f, t);
        }
        report(state, s, double(std::clock() - c0) / CLOCKS_PER_SEC);
    }
}
}  // namespace

BENCHMARK(BM_PresentFrame)->Arg(0)->Arg(10)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SleepOnlyPacer)->Arg(0)->Arg(10)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

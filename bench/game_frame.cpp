// Cost of a playing frame of Dunewalker: the world update alone, update plus the
// frame's draw calls against a renderer that does nothing, and update plus real
// drawing and presenting under the X server (unpaced); and the map's load time
// beside a plain strtol reader of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/random.h"
#include "frame/program_hooks.h"
#include "frame/runtime_startup.h"
#include "game/game_entry.h"
#include "game/game_media.h"
#include "game/game_services.h"
#include "game/game_session.h"
#include "game/game_state.h"
#include "game/player.h"
#include "game/playing_frame.h"
#include "game/tiled_map.h"
#include "gfx2d/gfx_commands.h"

namespace {

bool g_have_graphics = false;
std::string g_map_path;

// Keeps the session in play: a life that ends (or a stage) starts again at once.
void keep_playing(GameSession& s) {
    if (s.state == GAME_STATE_PLAYING) return;
    game_lives = 3;
    if (s.state == GAME_STATE_STAGE_END) s.scroll_x = 0, game_stage = 0;
    game_player.checkpoint_stage = -1;
    game_set_state(&s, GAME_STATE_GET_READY);
    game_set_state(&s, GAME_STATE_PLAYING);
}

GameSession fresh_session() {
    GameSession s{};
    random_seed(7);
    game_set_state(&s, GAME_STATE_TITLE);
    keep_playing(s);
    return s;
}

void use_null_renderer() {
    game_io = game_services_null();
    if (game_map.width == 0 && !tiled_map_load(g_map_path.c_str())) std::abort();
}

void BM_PlayingFrame_UpdateOnly(benchmark::State& state) {
    use_null_renderer();
    GameSession s = fresh_session();
    for (auto _ : state) {
        game_world_update(&s);
        if (game_player.state == PLAYER_RESPAWN) player_set_state(game_player, PLAYER_DRIVE);
        keep_playing(s);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayingFrame_UpdateOnly);

void BM_PlayingFrame_UpdateAndDraw_NullRenderer(benchmark::State& state) {
    use_null_renderer();
    GameSession s = fresh_session();
    for (auto _ : state) {
        game_playing_step(&s);
        keep_playing(s);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayingFrame_UpdateAndDraw_NullRenderer);

void BM_PlayingFrame_UpdateAndDraw_OpenGL(benchmark::State& state) {
    if (!g_have_graphics) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    game_io = game_services_runtime();
    GameSession s = fresh_session();
    gfx_limit_fps(100000, 0);  // unpaced: only the work of a frame is timed
    for (auto _ : state) {
        game_playing_step(&s);
        keep_playing(s);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayingFrame_UpdateAndDraw_OpenGL)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_MapLoad_Game(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tiled_map_load(g_map_path.c_str()));
}
BENCHMARK(BM_MapLoad_Game)->Unit(benchmark::kMillisecond);

// What one might write instead: read the file, strtol every number in order.
void BM_MapLoad_StrtolBaseline(benchmark::State& state) {
    for (auto _ : state) {
        FILE* f = std::fopen(g_map_path.c_str(), "rb");
        std::string text;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
        std::vector<int> cells;
        cells.reserve(3 * 600 * 30);
        for (size_t p = text.find("data="); p != std::string::npos; p = text.find("data=", p)) {
            const char* c = text.c_str() + p + 5;
            char* end = nullptr;
            for (;;) {
                while (*c && (*c < '0' || *c > '9') && *c != '[') ++c;
                if (!*c || *c == '[') break;
                cells.push_back(int(std::strtol(c, &end, 10)));
                c = end;
            }
            p = size_t(c - text.c_str());
        }
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(BM_MapLoad_StrtolBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string exe_dir = std::filesystem::absolute(argv[0]).parent_path().string();
    g_map_path = exe_dir + "/Media/data/Tallowfield3Layers.txt";
    game_globals_init();
    if (std::getenv("DISPLAY")) {
        project_settings();
        if (runtime_init("Dunewalker frame bench", 1)) {
            game_io = game_services_runtime();
            GameSession s{};
            g_have_graphics = game_loop_start(&s);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

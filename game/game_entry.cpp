// Game entry: settings before start-up, then the main loop on a zeroed session.
// Headless runs may fix the random seed (DUNEWALKER_SEED), log every state change
// (DUNEWALKER_TRACE, one "pass state lives stage score scroll" line each) and let
// the autopilot play (DUNEWALKER_DEMO=1; the keyboard still works beside it).
#include "game/game_entry.h"

#include <cstdio>
#include <cstdlib>

#include "core/random.h"
#include "game/autopilot.h"
#include "game/game_services.h"
#include "game/game_session.h"
#include "game/game_state.h"

int32_t game_lives = 0;
int32_t game_score = 0;
int32_t game_stage = 0;
int32_t game_running = 0;
double game_media_loaded = 0.0;

namespace {

const NamedSub kNoSubs[] = {{nullptr, ""}};

FILE* g_trace = nullptr;
long g_trace_pass = 0;

Autopilot g_pilot;
bool (*g_keyboard)(int) = nullptr;

bool pilot_or_keyboard(int scan_code) {
    return (scan_code >= 0 && scan_code < 256 && g_pilot.keys[size_t(scan_code)]) || g_keyboard(scan_code);
}

void before_pass(GameSession& s) {
    ++g_trace_pass;
    if (g_keyboard) autopilot_think(g_pilot, s);
}

void trace_state(const GameSession& s) {
    if (!g_trace) return;
    std::fprintf(g_trace, "%ld %d %d %d %d %d\n", g_trace_pass, s.state, game_lives, game_stage, game_score, s.scroll_x);
    std::fflush(g_trace);
}

}  // namespace

void project_settings() {
    g_project_settings.screen_width = 640;
    g_project_settings.screen_height = 480;
    g_project_settings.fullscreen = 0;
    g_project_settings.mouse_mode = 0;
    g_project_settings.frame_rate = 60;
    g_project_settings.debug_mode = 0;
    g_project_settings.multisample_samples = 0;
    string_assign_cstr(&title_string_get(), "Dunewalker");
}

void game_globals_init() {
    game_running = 1;
    game_media_loaded = 0.0;
}

int game_main() {
    game_globals_init();
    game_io = game_services_runtime();
    if (const char* seed = std::getenv("DUNEWALKER_SEED")) random_seed(uint32_t(std::strtoul(seed, nullptr, 10)));
    if (const char* trace = std::getenv("DUNEWALKER_TRACE")) {
        g_trace = std::fopen(trace, "w");
        game_state_observer_set(trace_state);
    }
    if (std::getenv("DUNEWALKER_DEMO")) {
        g_keyboard = game_io.key_down;
        game_io.key_down = pilot_or_keyboard;
    }
    game_pass_hook_set(before_pass);
    GameSession session{};
    game_state_loop(&session);
    return 0;
}

const NamedSub* program_named_subs() { return kNoSubs; }

void game_exit_hook() {}

RtString build_info_compiled() { return RtString(__DATE__ "-" __TIME__); }

RtString build_info_host_id() { return RtString("20260815"); }

RtString build_info_version() { return RtString("000.001"); }

// The game's main loop and its six states: title, get ready, playing, stage end,
// lost and won. Each pass of the loop is one frame and ends in the runtime's frame end.
#pragma once

#include <cstdint>

#include "game/game_session.h"

void game_state_loop(GameSession* s);
// The loop's start: media, the offscreen play screen, the frame rate, the title.
// False when the map could not be loaded (the game cannot run).
bool game_loop_start(GameSession* s);
// Ends the program with a failure status: the map is missing or unusable.
[[noreturn]] void game_end_without_map();
// One pass of the loop: the current state's frame.
void game_frame(GameSession* s);
void game_set_state(GameSession* s, int32_t state);
void title_screen(GameSession* s);
void get_ready_screen(GameSession* s);
void game_playing_step(GameSession* s);
void session_pause_toggle(GameSession* s);
void stage_end_screen(GameSession* s);
void lost_screen_update(GameSession* s);
void won_screen_update(GameSession* s);
// Empties every pool and dimensions it for a new life.
void game_pools_reset();

// Runs before every pass of `game_state_loop` (the demo's autopilot, a trace's
// pass count); null for none.
using GamePassHook = void (*)(GameSession& s);
void game_pass_hook_set(GamePassHook hook);

// Watches every stored state change (tests, the trace of a headless run).
using GameStateObserver = void (*)(const GameSession& s);
void game_state_observer_set(GameStateObserver observer);

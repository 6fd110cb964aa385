// The main loop's record, the game states and the process-wide numbers every part
// of the game reads: lives, score, stage, the running flag and the media flag.
#pragma once

#include <cstdint>

enum GameState : int32_t {
    GAME_STATE_TITLE = 0,
    GAME_STATE_GET_READY = 1,
    GAME_STATE_PLAYING = 2,
    GAME_STATE_STAGE_END = 3,
    GAME_STATE_LOST = 4,
    GAME_STATE_WON = 5,
};

struct GameSession {
    int32_t alien_chance = 0;    // percent chance that the next alien is of type 0
    int32_t paused = 0;
    int32_t pause_timer = 0;     // frames before the pause key is read again
    int32_t scroll_x = 0;        // world scroll, 0..STAGE_SCROLL_LIMIT
    double scroll_speed = 0.0;   // added to the scroll next playing frame
    int32_t spawn_interval = 0;  // scroll pixels between alien spawns
    int32_t screen_timer = 0;    // frames of the current state (up or down)
    int32_t blink = 0;           // frame of the blinking prompts
    int32_t state = GAME_STATE_TITLE;
};

constexpr int32_t STAGE_SCROLL_LIMIT = 18559;
constexpr int32_t STAGE_COUNT = 2;
constexpr int32_t START_LIVES = 3;

extern int32_t game_lives;
extern int32_t game_score;
extern int32_t game_stage;
extern int32_t game_running;
extern double game_media_loaded;

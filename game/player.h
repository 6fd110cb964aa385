// The rover: driving, jumping, falling, landing, crashing, dying, coming back, and
// driving off at a stage's end; its wheels follow the ground under each of them.
#pragma once

#include <cstdint>

enum PlayerState : int32_t {
    PLAYER_DRIVE = 0,
    PLAYER_JUMP = 1,
    PLAYER_FALL = 2,
    PLAYER_LAND = 3,
    PLAYER_CRASH = 4,  // a request; stored as PLAYER_DYING
    PLAYER_DYING = 5,
    PLAYER_RESPAWN = 6,
    PLAYER_EXIT = 7,
    PLAYER_STAGE_DONE = 8,
};

// The wheels and the body resting on them.
struct WheelGroup {
    int32_t wheel_heights[3];
    double wheel_angle;
    int32_t body_y;
    int32_t crashed;
    int32_t wheel_spin;
    double wheel_angles[3];
};

struct Player : WheelGroup {
    double x, y;
    double vy;
    int32_t state;
    double start_x, start_y;
    double fire_cooldown;
    double wheel_droop;
    double dying_timer;
    int32_t jump_held;
    int32_t alive;
    double checkpoint_stage;
    double checkpoint_x;
    int32_t auto_exit;
    int32_t game_state;
};

constexpr double PLAYER_START_X = 100.0;
constexpr double PLAYER_START_Y = 367.0;
constexpr double PLAYER_LAND_Y = 363.0;
constexpr double PLAYER_MAX_X = 300.0;
constexpr double PLAYER_DYING_FRAMES = 150.0;

extern Player game_player;

void player_update(Player& p, double speed, int32_t game_state);
void player_set_state(Player& p, int32_t state);
void player_drive_step(Player& p);
void player_rise_step(Player& p, double speed);
void player_fall_step(Player& p, double speed);
void player_land_step(Player& p);
void player_dying_step(Player& p);
void player_exit_step(Player& p);
// The rover at its start, wheels on the ground, as a new life shows it (state kept).
void player_put_at_start(Player& p);
void player_wheels_follow(Player& p);
void player_wheels_set(WheelGroup& w, int32_t droop, int32_t y);
void player_body_y_update(WheelGroup& w, int32_t y);
void player_wheels_reset(WheelGroup& w, int32_t y);
void player_wheels_spin(WheelGroup& w);
bool player_on_hazard(const Player& p);
bool player_over_ground(const Player& p);
void player_checkpoint_check(Player& p);
void player_draw(const Player& p);
void player_draw_at(const Player& p, double x, double y);
int32_t player_state_get(const Player& p);
int32_t player_body_y_get(const Player& p);
void player_checkpoint_clear(Player& p);
int32_t player_checkpoint_x_for_stage(const Player& p, int32_t stage);
void player_auto_exit_set(Player& p);

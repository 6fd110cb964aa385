// Aliens: they drop in from above, brake, then patrol their own stretch of sky while
// bobbing, and fire down at the rover whenever they are high enough.
#pragma once

#include <cstdint>

#include "game/object_pool.h"

enum AlienState : int32_t { ALIEN_DESCEND = 0, ALIEN_PATROL = 1, ALIEN_DESTROYED = 2 };

struct Alien {
    int32_t active;
    int32_t sprite;
    int32_t frame;
    double x, y;
    double vx, vy;
    double ax, ay;
    int32_t state;
    int32_t type;
    double anim_speed;
    int32_t frame_base;
    double anim_counter;
    int32_t min_x, max_x;
    int32_t patrol_timer;
    int32_t fire_timer;
};

struct AlienPool {
    RtArray<Alien> aliens;
};

constexpr int32_t ALIEN_SLOTS = 3;
constexpr int32_t ALIEN_KILL_SCORE = 500;

extern AlienPool game_aliens;
extern RtArray<int32_t> game_alien_frames;

void aliens_dim(AlienPool& pool);
int32_t alien_free_slot(AlienPool& pool);
void alien_init(Alien& a, int32_t type, Vec2 position, double anim_speed);
void alien_spawn(AlienPool& pool, int32_t type, Vec2 position, double anim_speed);
void alien_descend(Alien& a);
void alien_patrol_move(Alien& a);
void alien_fire(Alien& a);
void alien_animate(Alien& a);
void alien_update(Alien& a);
void alien_explode(Alien& a);
// ALIEN_DESTROYED is the one kill road: it explodes the alien and scores once.
void alien_set_state(Alien& a, int32_t state);
void aliens_update_all(AlienPool& pool);
void alien_anim_draw_at(const Alien& a, int32_t x, int32_t y);
void alien_draw(const Alien& a);
void aliens_draw_all(AlienPool& pool);

// Four-frame explosions that drift with the landscape, and the invisible emitters
// that lay a short chain of them (an alien's end, the rover's crash).
#pragma once

#include <cstdint>

#include "game/object_pool.h"

// Holds the state of explosions and of the emitters that lay them, both in fixed pools where
// active marks a slot in use. The frame is fractional, so anim_speed can hold one picture over
// several updates; drawing cuts it to a whole number.
struct Explosion {
    int32_t active;
    int32_t sprite;
    double frame;
    double x, y;
    double vx, vy;
    double anim_speed;
};

// emitter_spawn fills this struct by position, so a new field order must be matched there.
struct ExplosionEmitter {
    int32_t active;
    // Updates left to wait; below 1 the next explosion is laid and interval is copied in again.
    int32_t delay;
    double x, y;
    double step_x, step_y;
    double vx, vy;
    double anim_speed;
    int32_t count;
    int32_t interval;
};

struct ExplosionPool {
    RtArray<Explosion> explosions;
    RtArray<ExplosionEmitter> emitters;
};

constexpr int32_t EXPLOSION_SLOTS = 16;
// An alien's end and a rover crash each take two emitters, so four slots hold two such events at
// once.
constexpr int32_t EMITTER_SLOTS = 4;

extern ExplosionPool game_explosions;

// Declared only, which is enough for a reference and spares this header the player's.
struct Player;

void explosions_dim(ExplosionPool& pool);
int32_t explosion_free_slot(ExplosionPool& pool);
int32_t emitter_free_slot(ExplosionPool& pool);
void explosion_init(Explosion& e, Vec2 position, Vec2 velocity, int32_t sprite, double anim_speed);
void explosion_spawn(ExplosionPool& pool, Vec2 position, Vec2 velocity, double anim_speed);
void emitter_spawn(ExplosionPool& pool, Vec2 position, Vec2 step, Vec2 velocity, double anim_speed, int32_t count,
                   int32_t interval);
void emitters_update(ExplosionPool& pool);
void explosion_move(Explosion& e, double scroll_speed);
void explosion_animate(Explosion& e);
bool explosion_finished(const Explosion& e);
void explosion_update(Explosion& e, double scroll_speed);
void explosions_update_all(ExplosionPool& pool, double scroll_speed);
void explosions_update(ExplosionPool& pool, double scroll_speed);
void explosion_anim_draw_at(const Explosion& e, int32_t x, int32_t y);
void explosion_draw(const Explosion& e);
void explosions_draw_all(ExplosionPool& pool);
void player_crash_effects(const Player& p);

// The shots of both sides in one pool of 16: the rover's forward and up pair and the
// aliens' falling shots. Three frames of launch on the spot, then straight flight.
#pragma once

#include <cstdint>

#include "game/object_pool.h"

enum MissileKind : int32_t { MISSILE_UP = 0, MISSILE_FORWARD = 1, MISSILE_ALIEN = 2 };

struct Missile {
    int32_t active;
    int32_t sprite;
    int32_t frame;
    double x, y;
    double vx, vy;
    int32_t kind;
    double launch;
    double base_frame;
    int32_t hits_player;
    int32_t hits_aliens;
};

struct MissilePool {
    RtArray<Missile> missiles;
};

constexpr int32_t MISSILE_SLOTS = 16;
constexpr double FIRE_COOLDOWN_FRAMES = 25.0;

extern MissilePool game_missiles;

struct Player;

void missiles_dim(MissilePool& pool);
int32_t missile_free_slot(MissilePool& pool);
void missile_init(Missile& m, int32_t kind, Vec2 position, Vec2 velocity, int32_t sprite, double base_frame);
void missile_spawn(MissilePool& pool, int32_t kind, Vec2 from);
void missile_move(Missile& m);
void missile_animate(Missile& m);
void missile_update(Missile& m);
bool missile_is_offscreen(const Missile& m);
void missiles_update_all(MissilePool& pool);
void missile_anim_draw_at(const Missile& m, int32_t x, int32_t y);
void missile_draw(const Missile& m);
void missiles_draw_all(MissilePool& pool);
void player_fire(Player& p);

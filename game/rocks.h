// Rocks placed by the map: a marker in the play layer spawns its rock at the right
// screen edge, resting on that column's ground, and the rock scrolls with the land.
#pragma once

#include <cstdint>

#include "game/object_pool.h"

struct Rock {
    int32_t active;
    int32_t sprite;
    double frame;  // the rock type
    double x, y;
    int32_t hit_x, hit_y;
    int32_t hit_w, hit_h;
};

struct RockPool {
    RtArray<Rock> rocks;
};

constexpr int32_t ROCK_SLOTS = 6;
constexpr int32_t ROCK_KILL_SCORE = 75;

extern RockPool game_rocks;

struct Terrain;

void rocks_dim(RockPool& pool);
int32_t rock_free_slot(RockPool& pool);
void rock_init(Rock& r, int32_t type, Vec2 position);
void rock_spawn(RockPool& pool, int32_t type, Vec2 position);
void rock_spawner(Terrain& t);
bool rock_is_offscreen(const Rock& r);
void rock_scroll(Rock& r, double s);
void rocks_scroll_all(RockPool& pool, double s);
void rock_destroy(Rock& r);
void rock_hit(Rock& r, int32_t flag);
void rock_anim_draw_at(const Rock& r, int32_t x, int32_t y);
void rock_draw(const Rock& r);
void rocks_draw_all(RockPool& pool);

// Rocks: spawning from markers (each fires once per game), scrolling, destruction.
#include "game/rocks.h"

#include "core/saturating_cast.h"
#include "game/explosions.h"
#include "game/game_services.h"
#include "game/status_bar.h"
#include "game/terrain.h"

// Turns rock markers in the play layer into moving rocks kept in a fixed number of slots. The
// spawner watches the map column at screen x 640, and a marker there fills a free slot. Scrolling
// then carries the rock left until it passes the edge or is destroyed, and either way clearing
// active gives the slot back.
RockPool game_rocks;

void rocks_dim(RockPool& pool) { pool_dim(pool.rocks, ROCK_SLOTS); }

int32_t rock_free_slot(RockPool& pool) { return pool_free_slot(pool.rocks, ROCK_SLOTS); }

void rock_init(Rock& r, int32_t type, Vec2 position) {
    static const int32_t kBoxes[3][4] = {{2, 2, 28, 30}, {8, 8, 16, 26}, {8, 16, 16, 16}};
    // A type outside 0 to 2 borrows the first hit box, while frame still keeps the type as given.
    const int32_t* box = kBoxes[type >= 0 && type < 3 ? type : 0];
    r = Rock{1, 8, double(type), position.x, position.y, box[0], box[1], box[2], box[3]};
}

void rock_spawn(RockPool& pool, int32_t type, Vec2 position) {
    int32_t slot = rock_free_slot(pool);
    // With all slots taken the rock is dropped, and as its marker is already used it does not come
    // later.
    if (slot >= 0) rock_init(pool.rocks.at(slot), type, position);
}

void rock_spawner(Terrain& t) {
    int32_t e = trunc_to_i32(t.scroll_x + 640);
    // At scroll 100, e is 740, so column is 23 and sub is 740 - 736 = 4.
    int32_t column = e / TILE_SIZE, sub = e - TILE_SIZE * column;
    int32_t h = 0;
    if (column < game_map.width) h = terrain_tile_depth(t, map_cell(PLAY_LAYER, column, t.stage_row + ROW_GROUND), sub);
    int32_t& marker = map_cell(PLAY_LAYER, column, t.stage_row + ROW_ROCK_MARKERS);
    if (marker >= TILE_ROCK_FIRST && marker <= TILE_ROCK_LAST) {
        int32_t type = marker - TILE_ROCK_FIRST;
        // A column stays at the edge for several frames. Negating the marker, say 23 to -23, takes
        // it out of the tested range, so it spawns once until map_rock_markers_restore flips it
        // back.
        marker = -marker;
        rock_spawn(game_rocks, type, {640, 384.0 + h});
    }
}

bool rock_is_offscreen(const Rock& r) { return r.x < -16; }

void rock_scroll(Rock& r, double s) {
    r.x -= s;
    if (rock_is_offscreen(r)) r.active = 0;
}

void rocks_scroll_all(RockPool& pool, double s) {
    pool_each_active(pool.rocks, ROCK_SLOTS, [&](Rock& r) { rock_scroll(r, s); });
}

void rock_destroy(Rock& r) {
    explosion_spawn(game_explosions, {r.x + r.hit_w / 2, r.y}, {0, 0}, 0.1);
    game_io.sound_play(6, 0.0, 0.25);
    r.active = 0;
}

void rock_hit(Rock& r, int32_t flag) {
    if (flag != 1) return;
    rock_destroy(r);
    score_add(ROCK_KILL_SCORE);
}

void rock_anim_draw_at(const Rock& r, int32_t x, int32_t y) { game_io.draw_anim(r.sprite, trunc_to_i32(r.frame), x, y); }

void rock_draw(const Rock& r) { rock_anim_draw_at(r, trunc_to_i32(r.x), trunc_to_i32(r.y)); }

void rocks_draw_all(RockPool& pool) { pool_each_active(pool.rocks, ROCK_SLOTS, rock_draw); }

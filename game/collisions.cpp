// Collision passes over fixed hit boxes (pixel rectangles, edges inclusive).
#include "game/collisions.h"

#include "core/rt_math.h"
#include "core/saturating_cast.h"
#include "game/aliens.h"
#include "game/missiles.h"
#include "game/player.h"
#include "game/rocks.h"

// Tests the hit boxes of active shots, rocks, aliens and the rover, and passes each hit on as a
// state change or a rock hit. A shot that hits is made inactive before its target reacts. Here the
// return after a hit lets one shot destroy a single alien, while missiles_vs_rocks keeps looping
// over the rocks.
void missiles_vs_aliens() {
    pool_each_active(game_missiles.missiles, MISSILE_SLOTS, [](Missile& m) {
        if (m.hits_aliens != 1) return;
        for (int32_t i = 0; i < ALIEN_SLOTS; ++i) {
            Alien& a = game_aliens.aliens.at(i);
            if (a.active != 1) continue;
            // The shot's 6 by 8 box sits centred in its 12 by 12 frame; the alien's 60 by 60 box
            // leaves 2 pixels free on each side of its 64.
            if (rects_overlap(trunc_to_i32(m.x + 3), trunc_to_i32(m.y + 2), 6, 8, trunc_to_i32(a.x + 2), trunc_to_i32(a.y + 2), 60, 60)) {
                m.active = 0;
                alien_set_state(a, ALIEN_DESTROYED);
                return;
            }
        }
    });
}

void alien_missiles_vs_player() {
    Player& p = game_player;
    pool_each_active(game_missiles.missiles, MISSILE_SLOTS, [&](Missile& m) {
        // alive is read again for each shot, so a change made by an earlier hit counts for the
        // later ones.
        if (m.hits_player != 1 || p.alive != 1) return;
        if (rects_overlap(trunc_to_i32(m.x + 2), trunc_to_i32(m.y), 8, 10, trunc_to_i32(p.x), p.body_y + 6, 60, 22)) {
            m.active = 0;
            player_set_state(p, PLAYER_DYING);
        }
    });
}

void rocks_vs_player() {
    Player& p = game_player;
    pool_each_active(game_rocks.rocks, ROCK_SLOTS, [&](Rock& r) {
        if (p.alive != 1) return;
        // Each rock brings its own box as an offset and size, so rocks of different sizes share
        // this test.
        if (rects_overlap(trunc_to_i32(r.x + r.hit_x), trunc_to_i32(r.y + r.hit_y), r.hit_w, r.hit_h, trunc_to_i32(p.x), p.body_y, 64,
                          32))
            player_set_state(p, PLAYER_CRASH);
    });
}

void missiles_vs_rocks() {
    pool_each_active(game_missiles.missiles, MISSILE_SLOTS, [](Missile& m) {
        if (m.hits_aliens != 1) return;
        // One shot goes on through the pass and may break several rocks.
        for (int32_t i = 0; i < ROCK_SLOTS; ++i) {
            Rock& r = game_rocks.rocks.at(i);
            if (r.active != 1) continue;
            if (rects_overlap(trunc_to_i32(m.x + 3), trunc_to_i32(m.y + 2), 6, 8, trunc_to_i32(r.x + r.hit_x), trunc_to_i32(r.y + r.hit_y),
                              r.hit_w, r.hit_h)) {
                m.active = 0;
                rock_hit(r, 1);
            }
        }
    });
}

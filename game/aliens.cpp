// Aliens. A spawn sets the first frame of its type, so a new alien never shows the
// frame its slot held before (possibly the other type's).
#include "game/aliens.h"

#include "core/random.h"
#include "core/saturating_cast.h"
#include "game/explosions.h"
#include "game/game_services.h"
#include "game/missiles.h"
#include "game/particles.h"
#include "game/status_bar.h"

// Moves, animates, arms and draws the aliens held in a small fixed pool. aliens_dim must run
// first, since it sizes the pool and fills the frame list that alien_animate reads. On each update
// an alien either brakes in its descent or patrols and fires, then picks its frame. Kills come
// from outside through alien_set_state, which lays the explosions, adds the score and frees the
// slot by clearing active.
AlienPool game_aliens;
RtArray<int32_t> game_alien_frames;

void aliens_dim(AlienPool& pool) {
    pool_dim(pool.aliens, ALIEN_SLOTS);
    static const int32_t kFrames[4] = {0, 1, 0, 2};
    array_set_list_int(&game_alien_frames, 4, kFrames);
}

int32_t alien_free_slot(AlienPool& pool) { return pool_free_slot(pool.aliens, ALIEN_SLOTS); }

void alien_init(Alien& a, int32_t type, Vec2 position, double anim_speed) {
    a.active = 1;
    a.sprite = 5;
    a.type = type;
    a.anim_speed = anim_speed;
    a.state = ALIEN_DESCEND;
    a.x = position.x, a.y = position.y;
    // Speed 6 less 0.1875 per update reaches 0 on the 32nd update, after a fall of 99 pixels.
    a.vx = 0, a.vy = 6, a.ax = 0, a.ay = -0.1875;
    a.anim_counter = 0;
    a.min_x = random_int(64);
    a.max_x = a.min_x + random_int(256) + 192;
    a.patrol_timer = 0;
    a.fire_timer = 0;
    a.frame_base = type != 0 ? 4 : 0;
    a.frame = a.frame_base;
}

// When no slot is free the spawn is dropped without notice.
void alien_spawn(AlienPool& pool, int32_t type, Vec2 position, double anim_speed) {
    int32_t slot = alien_free_slot(pool);
    if (slot >= 0) alien_init(pool.aliens.at(slot), type, position, anim_speed);
}

namespace {

// An alien outside its stretch is pushed back towards it; one inside starts either way at random.
void alien_patrol_enter(Alien& a) {
    if (a.x < a.min_x) a.ax = 1;
    else if (a.x > a.max_x) a.ax = -1;
    else a.ax = random_int(99) < 50 ? 1 : -1;
    a.vx = a.vy = 0;
    a.ay = 0;
    a.state = ALIEN_PATROL;
}

}  // namespace

void alien_descend(Alien& a) {
    a.x += a.vx;
    a.y += a.vy;
    double vy = a.vy + a.ay, vx = a.vx + a.ax;
    // Switching to patrol just before the speed reaches zero keeps the descent from turning into a
    // climb.
    if (vy >= 0.1) {
        a.vx = vx;
        a.vy = vy;
    } else {
        alien_patrol_enter(a);
    }
}

void alien_patrol_move(Alien& a) {
    a.x += a.vx;
    a.y += a.vy;
    a.vy += a.ay;
    double vx = a.vx + a.ax;
    if (vx < -3) a.vx = -3, a.ax = 0;
    else if (vx > 3) a.vx = 3, a.ax = 0;
    else a.vx = vx;
    if (a.vy < -0.5) a.vy = -0.5;
    if (a.vy > 0.5) a.vy = 0.5;
    // Set after the speed limit, so it replaces the zero that the limit left in ax. From -3, a
    // push of 0.1 needs 30 updates and about 46 pixels to stop, hence the margin of 48.
    if (a.x < a.min_x + 48) a.ax = 0.1;
    else if (a.x > a.max_x - 48) a.ax = -0.1;
    if (a.y < 8) {
        a.ay = 0.2;
        a.patrol_timer = 15;
    } else if (a.y > 224) {
        a.ay = -0.2;
        a.patrol_timer = 15;
    } else if (--a.patrol_timer < 0) {
        a.patrol_timer = 15;
        a.ay = random_int(2) - 1;
    }
}

void alien_fire(Alien& a) {
    if (a.fire_timer > 0) {
        a.fire_timer -= 1;
        return;
    }
    // The timer stays at 0 while the alien is too low, so it fires as soon as it is back at 150 or
    // higher.
    if (a.y > 150) return;
    a.fire_timer = random_int(100) + 100;
    missile_spawn(game_missiles, MISSILE_ALIEN, {a.x, a.y + 32});
    game_io.sound_play(4, 0.0, 0.25);
}

void alien_animate(Alien& a) {
    a.anim_counter += 0.1;
    if (a.anim_counter >= 4.0) a.anim_counter = 0;
    // Counter 1.5 picks entry 1 of 0, 1, 0, 2; with frame_base 4 that draws frame 5.
    a.frame = game_alien_frames.at(trunc_to_i32(a.anim_counter)) + a.frame_base;
}

void alien_update(Alien& a) {
    if (a.state == ALIEN_DESCEND) {
        alien_descend(a);
    } else if (a.state == ALIEN_PATROL) {
        alien_patrol_move(a);
        alien_fire(a);
    }
    alien_animate(a);
}

void alien_explode(Alien& a) {
    emitter_spawn(game_explosions, {a.x, a.y + 32}, {0, -11}, {0, 0}, 0.2, 3, 8);
    emitter_spawn(game_explosions, {a.x + 32, a.y + 32}, {0, -11}, {0, 0}, 0.2, 3, 8);
    for (int i = 0; i < 16; ++i) particle_spawn_debris({a.x + random_int(64) - 4, a.y + 64});
    game_io.sound_play(5, 0.0, 0.25);
    a.active = 0;
}

// ALIEN_DESTROYED does not test active here, so callers must do it first or the score is added
// again.
void alien_set_state(Alien& a, int32_t state) {
    switch (state) {
    case ALIEN_DESCEND: a.vx = 0, a.vy = 6, a.ax = 0, a.ay = -0.1875; break;
    case ALIEN_PATROL: alien_patrol_enter(a); break;
    case ALIEN_DESTROYED:
        alien_explode(a);
        score_add(ALIEN_KILL_SCORE);
        break;
    default: break;
    }
    a.state = state;
}

void aliens_update_all(AlienPool& pool) { pool_each_active(pool.aliens, ALIEN_SLOTS, alien_update); }

void alien_anim_draw_at(const Alien& a, int32_t x, int32_t y) { game_io.draw_anim(a.sprite, a.frame, x, y); }

void alien_draw(const Alien& a) { alien_anim_draw_at(a, trunc_to_i32(a.x), trunc_to_i32(a.y)); }

void aliens_draw_all(AlienPool& pool) { pool_each_active(pool.aliens, ALIEN_SLOTS, alien_draw); }

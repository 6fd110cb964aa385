// Explosions and emitters. An emitter counts an explosion as laid even when the
// explosion pool was full, so its chain always ends on time.
#include "game/explosions.h"

#include "core/saturating_cast.h"
#include "game/game_services.h"
#include "game/player.h"

// Keeps two pools: emitters that lay explosions over time, and the explosions themselves, which
// move, animate and free their slots. Other code starts a chain with emitter_spawn;
// explosions_update then advances both pools once per pass. explosions_dim must size the pools
// before either is used.
ExplosionPool game_explosions;

void explosions_dim(ExplosionPool& pool) {
    pool_dim(pool.explosions, EXPLOSION_SLOTS);
    pool_dim(pool.emitters, EMITTER_SLOTS);
}

int32_t explosion_free_slot(ExplosionPool& pool) { return pool_free_slot(pool.explosions, EXPLOSION_SLOTS); }

int32_t emitter_free_slot(ExplosionPool& pool) { return pool_free_slot(pool.emitters, EMITTER_SLOTS); }

void explosion_init(Explosion& e, Vec2 position, Vec2 velocity, int32_t sprite, double anim_speed) {
    e.sprite = sprite;
    e.x = position.x, e.y = position.y;
    e.vx = velocity.x, e.vy = velocity.y;
    e.anim_speed = anim_speed;
    e.frame = 0.0;
    e.active = 1;
}

// With no free slot nothing is laid, and the caller is not told.
void explosion_spawn(ExplosionPool& pool, Vec2 position, Vec2 velocity, double anim_speed) {
    int32_t slot = explosion_free_slot(pool);
    if (slot >= 0) explosion_init(pool.explosions.at(slot), position, velocity, 7, anim_speed);
}

void emitter_spawn(ExplosionPool& pool, Vec2 position, Vec2 step, Vec2 velocity, double anim_speed, int32_t count,
                   int32_t interval) {
    int32_t slot = emitter_free_slot(pool);
    if (slot < 0) return;
    ExplosionEmitter& m = pool.emitters.at(slot);
    // Delay starts at 0, so the first explosion comes on the next emitter update.
    m = ExplosionEmitter{1,          0,          position.x, position.y, step.x, step.y,
                         velocity.x, velocity.y, anim_speed, count,      interval};
}

void emitters_update(ExplosionPool& pool) {
    pool_each_active(pool.emitters, EMITTER_SLOTS, [&](ExplosionEmitter& m) {
        // With count 3 and interval 8, explosions are laid on updates 1, 10 and 19, because the 8
        // waiting updates fall between two layings.
        if (m.delay < 1) {
            explosion_spawn(pool, {m.x, m.y}, {m.vx, m.vy}, m.anim_speed);
            m.count -= 1;
            // The count is tested after laying, so even a count of 0 lays one explosion.
            if (m.count > 0) {
                m.x += m.step_x;
                m.y += m.step_y;
                m.delay = m.interval;
            } else {
                m.active = 0;
            }
        } else {
            m.delay -= 1;
        }
    });
}

void explosion_move(Explosion& e, double s) {
    e.y += e.vy;
    // Subtracting the scroll speed keeps a still explosion fixed to the ground as the view moves
    // on.
    e.x += e.vx - s;
}

void explosion_animate(Explosion& e) { e.frame += e.anim_speed; }

// At 0.2 per update the frame reaches about 4 on the 20th update; 3.99 allows for rounding in the
// sum. Ending there keeps the drawn frame within 0 to 3.
bool explosion_finished(const Explosion& e) { return e.frame > 3.99; }

void explosion_update(Explosion& e, double s) {
    explosion_move(e, s);
    explosion_animate(e);
    if (explosion_finished(e)) e.active = 0;
}

void explosions_update_all(ExplosionPool& pool, double s) {
    pool_each_active(pool.explosions, EXPLOSION_SLOTS, [&](Explosion& e) { explosion_update(e, s); });
}

void explosions_update(ExplosionPool& pool, double s) {
    // Emitters go first, so an explosion laid in this pass is also moved and animated in it.
    emitters_update(pool);
    explosions_update_all(pool, s);
}

void explosion_anim_draw_at(const Explosion& e, int32_t x, int32_t y) {
    game_io.draw_anim(e.sprite, trunc_to_i32(e.frame), x, y);
}

void explosion_draw(const Explosion& e) { explosion_anim_draw_at(e, trunc_to_i32(e.x), trunc_to_i32(e.y)); }

void explosions_draw_all(ExplosionPool& pool) { pool_each_active(pool.explosions, EXPLOSION_SLOTS, explosion_draw); }

// The two chains cross: one lays at x, x + 15 and x + 30, the other at x + 32, x + 17 and x + 2.
void player_crash_effects(const Player& p) {
    double by = p.body_y + 36.0;
    emitter_spawn(game_explosions, {p.x, by}, {15, 0}, {0, -3}, 0.2, 3, 8);
    emitter_spawn(game_explosions, {p.x + 32, by}, {-15, 0}, {0, -3}, 0.2, 3, 8);
}

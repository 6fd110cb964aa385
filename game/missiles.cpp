// Missiles. Every spawn sets frame 0, so a shot spawned after this frame's missile
// update (an alien's) is never drawn with the frame its slot held before.
#include "game/missiles.h"

#include "core/saturating_cast.h"
#include "game/game_services.h"
#include "game/game_session.h"
#include "game/player.h"

// Spawns, flies and draws the shots of one shared pool. A spawn fills the lowest free slot; each
// update then moves a shot before it animates it, and the launch counter advanced by the animation
// decides whether the next move happens. A shot that leaves the screen clears active, which frees
// its slot.
MissilePool game_missiles;

void missiles_dim(MissilePool& pool) { pool_dim(pool.missiles, MISSILE_SLOTS); }

int32_t missile_free_slot(MissilePool& pool) { return pool_free_slot(pool.missiles, MISSILE_SLOTS); }

void missile_init(Missile& m, int32_t kind, Vec2 position, Vec2 velocity, int32_t sprite, double base_frame) {
    m.kind = kind;
    m.sprite = sprite;
    m.x = position.x, m.y = position.y;
    m.vx = velocity.x, m.vy = velocity.y;
    m.base_frame = base_frame;
    if (kind == MISSILE_UP || kind == MISSILE_FORWARD) m.hits_player = 0, m.hits_aliens = 1;
    if (kind == MISSILE_ALIEN) m.hits_player = 1, m.hits_aliens = 0;
    m.launch = 0.0;
    m.frame = 0;
    m.active = 1;
}

void missile_spawn(MissilePool& pool, int32_t kind, Vec2 from) {
    int32_t slot = missile_free_slot(pool);
    if (slot < 0) return;
    Missile& m = pool.missiles.at(slot);
    switch (kind) {
    case MISSILE_UP: missile_init(m, kind, {from.x + 7, from.y - 4}, {0, -8}, 3, 2); break;
    case MISSILE_FORWARD: missile_init(m, kind, {from.x + 60, from.y + 26}, {6, 0}, 3, 1); break;
    case MISSILE_ALIEN: missile_init(m, kind, {from.x + 30, from.y + 32}, {0, 4}, 6, 1); break;
    default: break;
    }
}

// Each kind is tested only against the edge it flies towards.
bool missile_is_offscreen(const Missile& m) {
    switch (m.kind) {
    case MISSILE_UP: return m.y < 0;
    case MISSILE_FORWARD: return m.x > 640;
    case MISSILE_ALIEN: return m.y > 416;
    default: return false;
    }
}

void missile_move(Missile& m) {
    if (m.launch < 1) return;
    m.x += m.vx;
    m.y += m.vy;
    if (missile_is_offscreen(m)) m.active = 0;
}

// launch goes 0.34, 0.68, 1.02, showing frames 0, 0 and 1; the next update finds it past 1, moves
// the shot and settles on base_frame. That value must be at least 1, or launch would fall below 1
// again and the shot would stop.
void missile_animate(Missile& m) {
    if (m.launch < 1) {
        m.launch += 0.34;
        m.frame = trunc_to_i32(m.launch);
    } else {
        m.launch = m.base_frame;
        m.frame = trunc_to_i32(m.base_frame);
    }
}

void missile_update(Missile& m) {
    missile_move(m);
    missile_animate(m);
}

void missiles_update_all(MissilePool& pool) { pool_each_active(pool.missiles, MISSILE_SLOTS, missile_update); }

void missile_anim_draw_at(const Missile& m, int32_t x, int32_t y) { game_io.draw_anim(m.sprite, m.frame, x, y); }

void missile_draw(const Missile& m) { missile_anim_draw_at(m, trunc_to_i32(m.x), trunc_to_i32(m.y)); }

void missiles_draw_all(MissilePool& pool) { pool_each_active(pool.missiles, MISSILE_SLOTS, missile_draw); }

void player_fire(Player& p) {
    if (p.game_state != GAME_STATE_PLAYING || !game_continue_key() || p.fire_cooldown > 0) return;
    p.fire_cooldown = FIRE_COOLDOWN_FRAMES;
    Vec2 from{p.x, double(p.body_y)};
    // Each shot looks for its own slot, so with one slot left only the forward one appears; the
    // cooldown and the sound happen all the same.
    missile_spawn(game_missiles, MISSILE_FORWARD, from);
    missile_spawn(game_missiles, MISSILE_UP, from);
    game_io.sound_play(0, 0.0, 0.25);
}

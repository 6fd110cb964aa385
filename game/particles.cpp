// Particles. Every random draw of a spawn happens before the slot search, so a full
// pool leaves the random sequence as it would be otherwise.
#include "game/particles.h"

#include "core/random.h"
#include "core/saturating_cast.h"
#include "game/game_services.h"

// Throws short-lived bits out of a point and carries them until their life runs out. The debris
// and spark functions choose random speeds and derive drag and gravity from them; a spawn function
// then claims a slot, or drops the particle if none is free. An update lowers the life first, then
// moves, then animates, and it is the move that frees the slot. Drawing goes over the pool twice,
// sprites before rectangles.
ParticlePool game_particles;

void particles_dim(ParticlePool& pool) { pool_dim(pool.particles, PARTICLE_SLOTS); }

int32_t particle_free_slot(ParticlePool& pool) { return pool_free_slot(pool.particles, PARTICLE_SLOTS); }

void particle_init_rect(Particle& p, Vec2 position, Vec2 velocity, Vec2 dg, int32_t w, int32_t h, int32_t colour,
                        double life) {
    p.kind = PARTICLE_RECT;
    p.x = position.x, p.y = position.y;
    p.vx = velocity.x, p.vy = velocity.y;
    p.drag = dg.x, p.gravity = dg.y;
    p.width = w, p.height = h;
    p.colour = colour;
    p.life = life;
    p.frame_counter = 0;
    p.active = 1;
}

void particle_spawn_rect(ParticlePool& pool, Vec2 position, Vec2 velocity, Vec2 dg, int32_t w, int32_t h,
                         int32_t colour, double life) {
    int32_t slot = particle_free_slot(pool);
    if (slot >= 0) particle_init_rect(pool.particles.at(slot), position, velocity, dg, w, h, colour, life);
}

void particle_init_sprite(Particle& p, Vec2 position, Vec2 velocity, Vec2 dg, double life, double start_frame,
                          double anim_speed) {
    p.kind = PARTICLE_SPRITE;
    p.sprite = 4;
    p.x = position.x, p.y = position.y;
    p.vx = velocity.x, p.vy = velocity.y;
    p.drag = dg.x, p.gravity = dg.y;
    p.life = life;
    p.frame_counter = start_frame;
    p.anim_speed = anim_speed;
    p.active = 1;
}

void particle_spawn_sprite(ParticlePool& pool, Vec2 position, Vec2 velocity, Vec2 dg, double life, double start_frame,
                           double anim_speed) {
    int32_t slot = particle_free_slot(pool);
    if (slot >= 0) particle_init_sprite(pool.particles.at(slot), position, velocity, dg, life, start_frame, anim_speed);
}

void particle_spawn_debris(Vec2 position) {
    int32_t colour = 0;
    // Each test takes its own draw, so the number of draws varies and the colours are not equally
    // likely; 0 stays if no test matches. Keeping one draw in a variable would change the random
    // sequence.
    if (random_int(3) == 0) colour = 0xBE;
    else if (random_int(3) == 1) colour = 0x42D1;
    else if (random_int(3) == 2) colour = 0xAEF2;
    else if (random_int(3) == 3) colour = 0xFFFFFF;
    int32_t w = 0, h = 0;
    if (random_int(4) == 0) w = 2, h = 2;
    else if (random_int(4) == 1) w = 4, h = 2;
    else if (random_int(4) == 2) w = 2, h = 4;
    else if (random_int(4) == 3) w = 4, h = 4;
    else if (random_int(4) == 4) w = 8, h = 8;
    double vx = (random_int(2) - 1) * 3.0;
    double vy = -(random_int(3) + 4.0);
    // Both factors oppose the first motion. A vx of 3 gives drag -0.046875, which leaves about
    // 0.66 after 50 updates, so the piece slows without turning round. A vy of -6 gives gravity
    // 0.2; whatever the start speed, the climb is used up after 30 updates.
    particle_spawn_rect(game_particles, position, {vx, vy}, {vx * -0.015625, vy / -30.0}, w, h, colour, 50);
}

void particle_spawn_spark(Vec2 position) {
    double vx = (random_int(2) - 1) * 0.5;
    double vy = -(random_int(3) + 4.0) * 0.5;
    double start = random_int(3);
    // anim_speed is 0, so the spark keeps the random frame it starts with for its 20 updates.
    particle_spawn_sprite(game_particles, position, {vx, vy}, {vx / -30.0, vy * -0.03125}, 20, start, 0);
}

bool particle_is_dead(const Particle& p) { return p.life < 0.1; }

void particle_move(Particle& p, double s) {
    p.x += p.vx - s;
    p.y += p.vy;
    // Drag applies only while it opposes the speed, so it stops once vx reaches or crosses zero
    // and does not go on pushing the other way.
    if ((p.vx < 0 && p.drag > 0) || (p.vx > 0 && p.drag < 0)) p.vx += p.drag;
    p.vy += p.gravity;
    if (particle_is_dead(p)) p.active = 0;
}

void particle_animate(Particle& p) {
    if (p.kind != PARTICLE_SPRITE) return;
    if (p.frame_counter < 3.8) p.frame_counter += p.anim_speed;
    p.frame = trunc_to_i32(p.frame_counter);
}

void particle_update(Particle& p, double s) {
    p.life -= 1;
    particle_move(p, s);
    particle_animate(p);
}

void particles_update_all(ParticlePool& pool, double s) {
    pool_each_active(pool.particles, PARTICLE_SLOTS, [&](Particle& p) { particle_update(p, s); });
}

void particle_anim_draw_at(const Particle& p, int32_t x, int32_t y) { game_io.draw_anim(p.sprite, p.frame, x, y); }

void particle_rect_draw_at(const Particle& p, int32_t x, int32_t y) {
    game_io.draw_rect(x, y, p.width, p.height, uint32_t(p.colour));
}

void particle_draw(const Particle& p) {
    if (p.kind == PARTICLE_SPRITE) particle_anim_draw_at(p, trunc_to_i32(p.x), trunc_to_i32(p.y));
    else particle_rect_draw_at(p, trunc_to_i32(p.x), trunc_to_i32(p.y));
}

void particles_draw_all(ParticlePool& pool) {
    // Drawn on every call, even with an empty pool, so it uses up a random number each time.
    game_io.set_alpha_mode(random_int(1) == 0 ? 0.3 : -0.6);
    pool_each_active(pool.particles, PARTICLE_SLOTS, [](const Particle& p) {
        if (p.kind == PARTICLE_SPRITE) particle_draw(p);
    });
    // Without this the rectangles, and whatever is drawn next, would keep the mode of the sprites.
    game_io.set_alpha_mode(0);
    pool_each_active(pool.particles, PARTICLE_SLOTS, [](const Particle& p) {
        if (p.kind == PARTICLE_RECT) particle_draw(p);
    });
}

// Short-lived debris rectangles (and sprite sparks) with sideways drag against their
// motion, their own gravity, and half the landscape's scroll.
#pragma once

#include <cstdint>

#include "game/object_pool.h"

// Describes one particle and the pool that holds them. One record serves both kinds, so some
// fields matter only to sprites and others only to rectangles; kind decides which drawing and
// animation apply. Spawn functions take drag and gravity packed in one Vec2, x for drag and y for
// gravity.
struct Particle {
    int32_t active;
    int32_t sprite;
    int32_t frame;
    int32_t colour;
    int32_t width, height;
    double x, y;
    double vx, vy;
    double drag;
    double gravity;
    // Updates left. The update that brings it below 0.1 frees the particle, so a life of 50 lasts
    // 50 updates.
    double life;
    // Fractional frame number, cut to a whole one for frame.
    double frame_counter;
    double anim_speed;
    int32_t kind;  // 0 sprite, 1 rectangle
};

struct ParticlePool {
    RtArray<Particle> particles;
};

constexpr int32_t PARTICLE_SLOTS = 64;
constexpr int32_t PARTICLE_SPRITE = 0, PARTICLE_RECT = 1;

extern ParticlePool game_particles;

void particles_dim(ParticlePool& pool);
int32_t particle_free_slot(ParticlePool& pool);
void particle_init_rect(Particle& p, Vec2 position, Vec2 velocity, Vec2 drag_gravity, int32_t w, int32_t h,
                        int32_t colour, double life);
void particle_spawn_rect(ParticlePool& pool, Vec2 position, Vec2 velocity, Vec2 drag_gravity, int32_t w, int32_t h,
                         int32_t colour, double life);
void particle_init_sprite(Particle& p, Vec2 position, Vec2 velocity, Vec2 drag_gravity, double life, double start_frame,
                          double anim_speed);
void particle_spawn_sprite(ParticlePool& pool, Vec2 position, Vec2 velocity, Vec2 drag_gravity, double life,
                           double start_frame, double anim_speed);
void particle_spawn_debris(Vec2 position);
void particle_spawn_spark(Vec2 position);
bool particle_is_dead(const Particle& p);
// s is subtracted from x on each move, so a positive s carries the particle left.
void particle_move(Particle& p, double s);
void particle_animate(Particle& p);
void particle_update(Particle& p, double s);
void particles_update_all(ParticlePool& pool, double s);
void particle_anim_draw_at(const Particle& p, int32_t x, int32_t y);
void particle_rect_draw_at(const Particle& p, int32_t x, int32_t y);
void particle_draw(const Particle& p);
void particles_draw_all(ParticlePool& pool);

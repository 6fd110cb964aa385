// Particles: debris life, drag against the motion only, drift with half the scroll,
// and the random draws made even when the pool is full.
#include "game_harness.h"

namespace {

using namespace harness;

class ParticlesTest : public GameLogicTest {};

TEST_F(ParticlesTest, DebrisLivesFiftyUpdates) {
    particle_spawn_debris({100, 100});
    Particle& p = game_particles.particles.at(0);
    int updates = 0;
    while (p.active) particle_update(p, 0), ++updates;
    EXPECT_EQ(updates, 50);
}

TEST_F(ParticlesTest, DragActsOnlyAgainstTheMotionAndScrollDriftsHalf) {
    particle_spawn_rect(game_particles, {100, 100}, {-3, -5}, {0.046875, 0.1}, 2, 2, 0xBE, 50);
    Particle& p = game_particles.particles.at(0);
    particle_update(p, 1.0);
    EXPECT_EQ(p.x, 100 - 3 - 1);
    EXPECT_EQ(p.vx, -3 + 0.046875);
    particle_spawn_rect(game_particles, {0, 0}, {0.01, 0}, {-0.05, 0}, 2, 2, 0, 50);
    Particle& q = game_particles.particles.at(1);
    particle_update(q, 0);
    EXPECT_NEAR(q.vx, -0.04, 1e-12);  // the crossing step is taken in full
    particle_update(q, 0);
    EXPECT_NEAR(q.vx, -0.04, 1e-12);  // then the drag no longer opposes it
}

TEST_F(ParticlesTest, AFullPoolStillDrawsTheSameRandomNumbers) {
    for (int i = 0; i < PARTICLE_SLOTS; ++i) particle_spawn_rect(game_particles, {0, 0}, {0, 0}, {0, 0}, 1, 1, 0, 50);
    random_seed(99);
    particle_spawn_debris({0, 0});
    int32_t after_full = random_int(1000000);
    particles_dim(game_particles);
    random_seed(99);
    particle_spawn_debris({0, 0});
    EXPECT_EQ(random_int(1000000), after_full);
    EXPECT_EQ(game_particles.particles.at(0).active, 1);
}

}  // namespace

// Explosions and emitters: the chain's timing, the lives of the two speeds, the
// full pool that still counts, and the drift with the scroll.
#include "game_harness.h"

namespace {

using namespace harness;

class ExplosionsTest : public GameLogicTest {};

int active_explosions() {
    int n = 0;
    // Summing works as a count because active is 0 or 1.
    for (int i = 0; i < EXPLOSION_SLOTS; ++i) n += game_explosions.explosions.at(i).active;
    return n;
}

TEST_F(ExplosionsTest, EmitterLaysThreeExplosionsNineFramesApart) {
    emitter_spawn(game_explosions, {10, 10}, {15, 0}, {0, 0}, 0.2, 3, 8);
    std::vector<int> laid_on;
    int before = 0;
    for (int update = 1; update <= 30; ++update) {
        // Only the emitters advance here, so no laid explosion ages out and each change in the
        // count marks a new one.
        emitters_update(game_explosions);
        if (active_explosions() != before) laid_on.push_back(update), before = active_explosions();
    }
    // The final argument, 8, gives a gap of nine updates: 1, 10, 19.
    EXPECT_EQ(laid_on, (std::vector<int>{1, 10, 19}));
    EXPECT_EQ(game_explosions.emitters.at(0).active, 0);
    // Third explosion: 10 + 2 * 15 = 40.
    EXPECT_EQ(game_explosions.explosions.at(2).x, 40);
}

TEST_F(ExplosionsTest, LifeBySpeedAndDriftWithTheScroll) {
    for (auto [speed, life] : {std::pair{0.2, 20}, std::pair{0.1, 40}}) {
        explosions_dim(game_explosions);
        explosion_spawn(game_explosions, {100, 50}, {0, 0}, speed);
        Explosion& e = game_explosions.explosions.at(0);
        int updates = 0;
        while (e.active) explosion_update(e, 2.0), ++updates;
        EXPECT_EQ(updates, life);
        // The scroll also moves it on the update that ends it: 20 updates give 60, 40 give 20.
        EXPECT_EQ(e.x, 100 - 2.0 * life);
    }
}

TEST_F(ExplosionsTest, AFullPoolStillCountsTheExplosionAsLaid) {
    // Nothing updates these explosions, so every slot is still taken when the emitter fires.
    for (int i = 0; i < EXPLOSION_SLOTS; ++i) explosion_spawn(game_explosions, {0, 0}, {0, 0}, 0.01);
    emitter_spawn(game_explosions, {0, 0}, {0, 0}, {0, 0}, 0.2, 1, 8);
    emitters_update(game_explosions);
    // The emitter finishes instead of waiting for a free slot.
    EXPECT_EQ(game_explosions.emitters.at(0).active, 0);
    EXPECT_EQ(game_explosions.emitters.at(0).count, 0);
}

}  // namespace

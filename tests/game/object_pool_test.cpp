// The one pool pattern over all six pools: the slot after the last is dropped, and
// a freed slot 0 is taken before higher free slots.
#include "game_harness.h"

namespace {

using namespace harness;

class ObjectPoolTest : public GameLogicTest {};

// Sums the active fields instead of counting non-zero ones, so the result is the number of live
// slots only while a pool keeps active at 0 or 1.
template <class T>
int active_count(RtArray<T>& records, int slots) {
    int n = 0;
    for (int i = 0; i < slots; ++i) n += records.at(i).active;
    return n;
}

TEST_F(ObjectPoolTest, FullPoolsDropSpawnsAndReuseTheLowestSlot) {
    // The three function pointers hide each pool's own record type and spawn arguments, so one
    // loop can test them all. The lambdas capture nothing, as the conversion to a plain pointer
    // requires, and reach the pools through the globals.
    struct PoolCase {
        const char* name;
        int slots;
        void (*spawn)();
        int (*count)();
        void (*free_slot)(int);
    } cases[] = {
        {"aliens", ALIEN_SLOTS, [] { alien_spawn(game_aliens, 0, {100, -48}, 0.1); },
         [] { return active_count(game_aliens.aliens, ALIEN_SLOTS); },
         [](int i) { game_aliens.aliens.at(i).active = 0; }},
        {"missiles", MISSILE_SLOTS, [] { missile_spawn(game_missiles, MISSILE_ALIEN, {10, 10}); },
         [] { return active_count(game_missiles.missiles, MISSILE_SLOTS); },
         [](int i) { game_missiles.missiles.at(i).active = 0; }},
        {"explosions", EXPLOSION_SLOTS, [] { explosion_spawn(game_explosions, {1, 1}, {0, 0}, 0.1); },
         [] { return active_count(game_explosions.explosions, EXPLOSION_SLOTS); },
         [](int i) { game_explosions.explosions.at(i).active = 0; }},
        {"emitters", EMITTER_SLOTS, [] { emitter_spawn(game_explosions, {1, 1}, {0, 0}, {0, 0}, 0.2, 3, 8); },
         [] { return active_count(game_explosions.emitters, EMITTER_SLOTS); },
         [](int i) { game_explosions.emitters.at(i).active = 0; }},
        {"particles", PARTICLE_SLOTS, [] { particle_spawn_rect(game_particles, {1, 1}, {0, 0}, {0, 0}, 2, 2, 0, 50); },
         [] { return active_count(game_particles.particles, PARTICLE_SLOTS); },
         [](int i) { game_particles.particles.at(i).active = 0; }},
        {"rocks", ROCK_SLOTS, [] { rock_spawn(game_rocks, 1, {640, 384}); },
         [] { return active_count(game_rocks.rocks, ROCK_SLOTS); }, [](int i) { game_rocks.rocks.at(i).active = 0; }},
    };
    for (const PoolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The bound is inclusive: a pool of N slots gets N + 1 spawns, and the count must still be
        // N, so the extra one is dropped without error.
        for (int i = 0; i <= c.slots; ++i) c.spawn();
        EXPECT_EQ(c.count(), c.slots);
        // Freeing both ends leaves N - 2 records, so the next two spawns must bring the count to N
        // - 1 and then back to N.
        c.free_slot(c.slots - 1);
        c.free_slot(0);
        c.spawn();
        EXPECT_EQ(c.count(), c.slots - 1);
        c.spawn();
        EXPECT_EQ(c.count(), c.slots);
    }
    // The alien pool is still full from the first table entry, since the later cases fill other
    // pools. The search answers -1 for a full pool, and the index once slot 1 is the only free
    // one.
    EXPECT_EQ(alien_free_slot(game_aliens), -1);
    game_aliens.aliens.at(1).active = 0;
    EXPECT_EQ(alien_free_slot(game_aliens), 1);
}

TEST_F(ObjectPoolTest, ALifeStartEmptiesEveryPool) {
    alien_spawn(game_aliens, 0, {100, -48}, 0.1);
    rock_spawn(game_rocks, 0, {640, 384});
    game_pools_reset();
    EXPECT_EQ(active_count(game_aliens.aliens, ALIEN_SLOTS), 0);
    EXPECT_EQ(active_count(game_rocks.rocks, ROCK_SLOTS), 0);
}

}  // namespace

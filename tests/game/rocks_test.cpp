// Rocks: a marker fires once when the right screen edge reaches its column, the rock
// rests on that column's ground, scrolls off, and breaks with its explosion.
#include "game_harness.h"

namespace {

using namespace harness;

class RocksTest : public GameLogicTest {
protected:
    int saved_marker = 0, saved_ground = 0, saved_left = 0;
    void SetUp() override {
        GameLogicTest::SetUp();
        saved_left = map_cell(PLAY_LAYER, 39, ROW_ROCK_MARKERS);
        map_cell(PLAY_LAYER, 39, ROW_ROCK_MARKERS) = 0;
        saved_marker = map_cell(PLAY_LAYER, 40, ROW_ROCK_MARKERS);
        saved_ground = map_cell(PLAY_LAYER, 40, ROW_GROUND);
        map_cell(PLAY_LAYER, 40, ROW_ROCK_MARKERS) = 23;
        map_cell(PLAY_LAYER, 40, ROW_GROUND) = 15;  // depth 4
    }
    void TearDown() override {
        map_cell(PLAY_LAYER, 40, ROW_ROCK_MARKERS) = saved_marker;
        map_cell(PLAY_LAYER, 39, ROW_ROCK_MARKERS) = saved_left;
        map_cell(PLAY_LAYER, 40, ROW_GROUND) = saved_ground;
        GameLogicTest::TearDown();
    }
};

TEST_F(RocksTest, MarkerSpawnsOneRockOnItsGroundWhenTheEdgeArrives) {
    game_terrain.scroll_x = 1280 - 640 - 1;
    rock_spawner(game_terrain);
    EXPECT_EQ(game_rocks.rocks.at(0).active, 0);
    game_terrain.scroll_x = 1280 - 640;
    rock_spawner(game_terrain);
    const Rock& r = game_rocks.rocks.at(0);
    ASSERT_EQ(r.active, 1);
    EXPECT_EQ(r.frame, 1);
    EXPECT_EQ(r.x, 640);
    EXPECT_EQ(r.y, 384 + 4);
    EXPECT_EQ(map_cell(PLAY_LAYER, 40, ROW_ROCK_MARKERS), -23);
    rock_spawner(game_terrain);
    EXPECT_EQ(game_rocks.rocks.at(1).active, 0);  // never again
}

TEST_F(RocksTest, WithSixAliveTheMarkerIsStillUsedUp) {
    for (int i = 0; i < ROCK_SLOTS; ++i) rock_spawn(game_rocks, 0, {300, 384});
    game_terrain.scroll_x = 1280 - 640;
    rock_spawner(game_terrain);
    EXPECT_EQ(map_cell(PLAY_LAYER, 40, ROW_ROCK_MARKERS), -23);
}

TEST_F(RocksTest, ScrollsOffPastMinusSixteenAndBreaksWithAnExplosion) {
    rock_spawn(game_rocks, 0, {-14, 384});
    Rock& r = game_rocks.rocks.at(0);
    rock_scroll(r, 2);
    EXPECT_EQ(r.active, 1);  // at -16 it stays
    rock_scroll(r, 0.5);
    EXPECT_EQ(r.active, 0);
    rock_spawn(game_rocks, 0, {100, 380});
    rock_hit(game_rocks.rocks.at(0), 1);
    EXPECT_EQ(game_score, 75);
    EXPECT_EQ(game_explosions.explosions.at(0).x, 114);
    EXPECT_EQ(game_explosions.explosions.at(0).y, 380);
    EXPECT_EQ(rec().sounds[6], 1);
}

}  // namespace

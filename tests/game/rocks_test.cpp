// Rocks: a marker fires once when the right screen edge reaches its column, the rock
// rests on that column's ground, scrolls off, breaks with its explosion, and can be jumped.
#include "game/collisions.h"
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

// Frames in which one jump tap carries the rover, driving at x 100, over a rock of
// the type coming at it with the scroll from the right edge, on ground of depth 0.
int rock_jump_window(int type) {
    int window = 0;
    for (int tap = 0; tap < 300; ++tap) {
        Player& p = game_player;
        p = Player{};
        player_set_state(p, PLAYER_RESPAWN);
        player_set_state(p, PLAYER_DRIVE);
        rocks_dim(game_rocks);
        rock_spawn(game_rocks, type, {640, 384});
        Rock& r = game_rocks.rocks.at(0);
        bool passed = false;
        for (int f = 0; f < 500 && p.alive && !passed; ++f) {
            rec().keys[KEY_X] = f == tap;
            player_update(p, 2.0, GAME_STATE_PLAYING);
            rocks_scroll_all(game_rocks, 2.0);
            rocks_vs_player();
            passed = p.state == PLAYER_DRIVE && r.x + r.hit_x + r.hit_w < p.x;
        }
        window += passed && p.alive;
    }
    rec().keys[KEY_X] = false;
    return window;
}

// The rover flies over a rock's box only near its apex: the boulder leaves a window
// of 25 frames, the narrow tall rock 35. (A small rock's hit depends on the depth of
// the ground under the rover, so it has no fixed window.)
TEST_F(RocksTest, JumpWindowsOverTheBoulderAndTheTallRock) {
    EXPECT_EQ(rock_jump_window(0), 25);
    EXPECT_EQ(rock_jump_window(1), 35);
}

}  // namespace

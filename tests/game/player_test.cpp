// The rover's rules on the generated map's ground: the jump's timeline, the keys,
// the dying time, checkpoints, and the two roads that must not trap the game.
#include <vector>

#include "game_harness.h"

namespace {

using namespace harness;

// Each test starts with a driving rover, because SetUp passes through the respawn state, which
// places it at x 100, y 367, before the drive state. Tests that need other ground change cells
// through set_cell, which lets TearDown put the shared map back.
class PlayerTest : public GameLogicTest {
protected:
    Player& p = game_player;
    std::vector<std::pair<int, int>> edits;  // (column, row) cells to restore
    // Runs parallel to edits: saved[i] is the old tile of edits[i]. Its 64 entries limit how many
    // cells one test may set.
    int saved[64] = {};
    void SetUp() override {
        GameLogicTest::SetUp();
        player_set_state(p, PLAYER_RESPAWN);
        player_set_state(p, PLAYER_DRIVE);
    }
    void TearDown() override {
        // Undone newest first, so a cell set twice ends with the tile it had before the first
        // edit. The test before the decrement lets the unsigned index stop at 0 and skips an empty
        // list.
        for (size_t i = edits.size(); i-- > 0;) map_cell(PLAY_LAYER, edits[i].first, edits[i].second) = saved[i];
        GameLogicTest::TearDown();
    }
    void set_cell(int column, int row, int tile) {
        // The old tile must be stored before the push, while edits.size() is still the index of
        // the entry about to be added.
        saved[edits.size()] = map_cell(PLAY_LAYER, column, row);
        edits.push_back({column, row});
        map_cell(PLAY_LAYER, column, row) = tile;
    }
    void step(std::initializer_list<int> keys = {}, double speed = 0.0) {
        // Clearing the keys first makes each step state its full input: a key missing from the
        // list counts as released, which the held-key test depends on.
        rec().keys.fill(false);
        for (int k : keys) rec().keys[size_t(k)] = true;
        player_update(p, speed, GAME_STATE_PLAYING);
    }
};

TEST_F(PlayerTest, JumpTimelineFromTheGround) {
    step({KEY_X});
    ASSERT_EQ(p.state, PLAYER_JUMP);
    int rising = 0, falling = 0;
    double apex = p.y;
    while (p.state == PLAYER_JUMP) step(), ++rising, apex = std::min(apex, p.y);
    EXPECT_EQ(rising, 34);
    EXPECT_NEAR(apex, 281.15, 1e-9);
    while (p.state == PLAYER_FALL) step(), ++falling;
    EXPECT_EQ(falling, 31);
    ASSERT_EQ(p.state, PLAYER_LAND);
    EXPECT_EQ(p.y, 363.0);
    EXPECT_NEAR(p.vy, 4.75, 1e-9);
    // The 34 rising and 31 falling frames each drift 0.35, so 65 frames give 22.75 and the rover
    // lands at x 122.75.
    EXPECT_NEAR(p.x, 100 + 65 * 0.35, 1e-9);
    step();
    EXPECT_EQ(p.state, PLAYER_DRIVE);
    // The fall speed of 4.75 survives the landing and is added once more: 363 + 4.75 = 367.75.
    EXPECT_NEAR(p.y, 367.75, 1e-9);
    EXPECT_EQ(p.x, 122.0);  // the drift's fraction dropped on landing
}

TEST_F(PlayerTest, AHeldJumpKeyJumpsOnce) {
    step({KEY_UP});
    while (p.state != PLAYER_DRIVE) step({KEY_UP});
    // The key has been down since before take-off, so ten more frames with it must not start a
    // second jump. One empty step then releases it, and another jump key works at once.
    for (int i = 0; i < 10; ++i) step({KEY_UP});
    EXPECT_EQ(p.state, PLAYER_DRIVE);
    step();
    step({KEY_RIGHT_SHIFT});
    EXPECT_EQ(p.state, PLAYER_JUMP);
    p.jump_held = 100000;  // the counter wraps and allows the next jump
    // The previous step left the rover in the air, so it is put back on the ground by hand to let
    // the counter's wrap be seen on its own.
    p.state = PLAYER_DRIVE;
    step({KEY_X});
    EXPECT_EQ(p.jump_held, 0);
    step({KEY_X});
    EXPECT_EQ(p.state, PLAYER_JUMP);
}

TEST_F(PlayerTest, SteeringKeysClampsAndWheelSpin) {
    struct Case {
        double x;
        std::initializer_list<int> keys;
        double new_x;
        int spin;
    } cases[] = {
        {100, {KEY_LEFT}, 98.5, 8},     {100, {KEY_D}, 101.5, 36},   {100, {KEY_LEFT, KEY_RIGHT}, 98.5, 8},
        {1, {KEY_A}, 0, 24},            {299, {KEY_RIGHT}, 300, 24}, {100, {}, 100, 24},
    };
    // A steering key moves the rover 1.5 pixels per frame, and left wins when both are down. At
    // the edges 1 - 1.5 is held at 0 and 299 + 1.5 at 300, and there the wheels spin at the 24 of
    // a rover without steering, not at 8 or 36.
    for (const Case& c : cases) {
        p.x = c.x;
        p.wheel_angle = 100;
        step(c.keys);
        EXPECT_EQ(p.x, c.new_x);
        EXPECT_EQ(p.wheel_spin, c.spin);
        EXPECT_EQ(p.wheel_angle, 100 - c.spin);
    }
}

TEST_F(PlayerTest, DyingLastsOneHundredFiftyFramesWithTenBursts) {
    int bursts = 0;
    // Clears the emitters after adding them up, so that one which lives for several frames is
    // counted once.
    auto count_burst = [&] {
        for (int i = 0; i < EMITTER_SLOTS; ++i) bursts += game_explosions.emitters.at(i).active;
        explosions_dim(game_explosions);
    };
    player_set_state(p, PLAYER_CRASH);
    EXPECT_EQ(p.state, PLAYER_DYING);
    EXPECT_EQ(rec().sounds[2], 1);
    // The crash itself sets off the first burst, which has to be counted before the loop begins
    // stepping.
    count_burst();
    int frames = 0;
    while (p.state == PLAYER_DYING) step(), ++frames, count_burst();
    EXPECT_EQ(frames, 150);
    // Each burst is a pair of emitters, so ten bursts make 20.
    EXPECT_EQ(bursts, 2 * 10);
    EXPECT_EQ(p.state, PLAYER_RESPAWN);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 367);
}

TEST_F(PlayerTest, HazardUnderTheProbesCrashesButNotDuringTheStageEnd) {
    set_cell(4, ROW_GROUND, 18);  // probe x + 27 = 127 is in column 3; +32, +37 in column 4
    step();
    EXPECT_EQ(p.state, PLAYER_DYING);
    EXPECT_EQ(p.alive, 0);
    player_set_state(p, PLAYER_RESPAWN);
    player_set_state(p, PLAYER_DRIVE);
    // The hazard tile is still in place, so only the automatic exit can explain why the rover now
    // drives over it to the end of the stage.
    player_auto_exit_set(p);
    for (int i = 0; i < 200 && p.state != PLAYER_STAGE_DONE; ++i) step();
    EXPECT_EQ(p.state, PLAYER_STAGE_DONE);
}

TEST_F(PlayerTest, AFallOverCellsThatCannotBeLandedOnEndsAsACrash) {
    // Columns 3 to 10 cover x 96 to 351. Even 400 frames of 0.35 drift would bring the front probe
    // only from 137 to 277, so the rover cannot reach ground it could land on.
    for (int c = 3; c <= 10; ++c) set_cell(c, ROW_GROUND, 17);  // drivable, no landing
    step({KEY_X});
    int frames = 0;
    while (p.state != PLAYER_DYING && frames < 400) step(), ++frames;
    EXPECT_EQ(p.state, PLAYER_DYING);
    EXPECT_LT(p.y + 64, (STAGE_ROWS + 1) * 32) << "the probes never left the stage's rows";
}

TEST_F(PlayerTest, CheckpointStoresTheRestartScrollOfItsStage) {
    set_cell(3, ROW_CHECKPOINTS, TILE_CHECKPOINT);
    game_stage = 0;
    step();
    EXPECT_EQ(map_cell(PLAY_LAYER, 3, ROW_CHECKPOINTS), TILE_CHECKPOINT_TAKEN);
    EXPECT_EQ(p.checkpoint_x, 3 * 32 - 96);
    EXPECT_EQ(p.checkpoint_stage, 0);
    EXPECT_EQ(player_checkpoint_x_for_stage(p, 0), 0);
    EXPECT_EQ(player_checkpoint_x_for_stage(p, 1), -1);
}

TEST_F(PlayerTest, FiresOnlyInPlayEveryTwentyFiveFrames) {
    int spawned = 0;
    for (int f = 0; f < 60; ++f) {
        step({KEY_C});
        spawned = 0;
        for (int i = 0; i < MISSILE_SLOTS; ++i) spawned += game_missiles.missiles.at(i).active;
    }
    // Each shot launches two missiles, and the total is what is alive after the last frame, since
    // spawned restarts at 0 on each one.
    EXPECT_EQ(spawned, 2 * 3);  // frames 1, 26 and 51
    missiles_dim(game_missiles);
    // With the cooldown cleared and the key down, the stage-end state is the only thing left to
    // hold the shot back.
    p.fire_cooldown = 0;
    rec().keys[KEY_C] = true;
    player_update(p, 0, GAME_STATE_STAGE_END);
    EXPECT_EQ(game_missiles.missiles.at(0).active, 0);
}


// Frames in which one tap of the jump key carries the rover over a run of k hazard
// tiles on flat ground.
int hazard_run_window(int run_length, double x) {
    const int first = 100;  // the run's first column
    std::vector<int> row(600);
    for (int c = 0; c < 600; ++c) row[size_t(c)] = map_cell(PLAY_LAYER, c, ROW_GROUND);
    // Columns 80 to 119 become flat ground around the run, so the generated map's own hazards and
    // slopes near it cannot change the window.
    for (int c = first - 20; c < first + 20; ++c)
        map_cell(PLAY_LAYER, c, ROW_GROUND) = c >= first && c < first + run_length ? 18 : 13;
    const int window = takeoff_window(0, first, first + run_length, x);
    for (int c = 0; c < 600; ++c) map_cell(PLAY_LAYER, c, ROW_GROUND) = row[size_t(c)];
    return window;
}

// The jump spans 130 world pixels plus its drift (22.75 at x 100, none at the
// x limit 300), so each further hazard tile narrows the window by 16 frames.
TEST_F(PlayerTest, TakeoffWindowsOverHazardRuns) {
    // At 2 pixels of scroll per frame a 32-pixel tile costs 16 frames: 55, 39, 23, 7, and the
    // fifth would be -9, which reads as 0. At x 300 the fourth is already 12 - 16 = -4.
    struct Case {
        int run_length;
        double x;
        int frames;
    } cases[] = {
        {1, 100, 55}, {2, 100, 39}, {3, 100, 23}, {4, 100, 7}, {5, 100, 0},
        {1, 300, 44}, {2, 300, 28}, {3, 300, 12}, {4, 300, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hazard_run_window(c.run_length, c.x), c.frames) << c.run_length << " tiles from x " << c.x;
}

}  // namespace

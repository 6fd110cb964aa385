// Aliens: the descent, the patrol's limits, firing, the animation cycle, and the
// kill that explodes and scores once.
#include "game_harness.h"

namespace {

using namespace harness;

class AliensTest : public GameLogicTest {
protected:
    Alien& spawn(int type, double x, double y) {
        alien_spawn(game_aliens, type, {x, y}, 0.1);
        return game_aliens.aliens.at(0);
    }
};

TEST_F(AliensTest, DescentLastsThirtyTwoFramesAndNinetyNinePixels) {
    for (double y0 : {-48.0, -32.0}) {
        aliens_dim(game_aliens);
        Alien& a = spawn(0, 200, y0);
        int frames = 0;
        while (a.state == ALIEN_DESCEND) alien_update(a), ++frames;
        EXPECT_EQ(frames, 32);
        EXPECT_NEAR(a.y, y0 + 99, 1e-9);
        EXPECT_EQ(a.vy, 0);
    }
}

TEST_F(AliensTest, PatrolKeepsSpeedAndHeightInBounds) {
    Alien& a = spawn(1, 200, -32);
    double max_speed = 0, min_y = 1e9, max_y = -1e9;
    for (int f = 0; f < 4000; ++f) {
        alien_update(a);
        if (a.state != ALIEN_PATROL) continue;
        max_speed = std::max(max_speed, std::abs(a.vx));
        min_y = std::min(min_y, a.y), max_y = std::max(max_y, a.y);
        ASSERT_LE(std::abs(a.vy), 0.5);
    }
    EXPECT_LE(max_speed, 3.0);
    // The push back acts on the speed, so the turn overshoots by a pixel or two.
    EXPECT_GE(min_y, 8 - 2.0);
    EXPECT_LE(max_y, 224 + 2.0);
}

TEST_F(AliensTest, PatrolTurnsBackNearTheEndsOfItsRange) {
    Alien& a = spawn(0, 0, -48);
    a.min_x = 100, a.max_x = 400;
    while (a.state == ALIEN_DESCEND) alien_update(a);
    EXPECT_EQ(a.ax, 1);  // left of its range: it starts to the right
    a.x = 360, a.vx = 3, a.ax = 0;
    alien_patrol_move(a);
    EXPECT_EQ(a.ax, -0.1);  // within 48 pixels of max_x
    a.x = 140, a.vx = -3, a.ax = 0;
    alien_patrol_move(a);
    EXPECT_EQ(a.ax, 0.1);
    a.x = 250, a.vx = 0, a.ax = -0.1;
    alien_patrol_move(a);
    EXPECT_EQ(a.ax, -0.1);  // in the middle it keeps its course
}

TEST_F(AliensTest, ShotsAreAtLeastOneHundredAndOneFramesApart) {
    Alien& a = spawn(0, 200, -48);
    std::vector<int> shots;
    for (int f = 0; f < 3000; ++f) {
        int before = rec().sounds[4];
        alien_update(a);
        a.y = 100;  // always high enough to fire
        if (rec().sounds[4] != before) shots.push_back(f);
        missiles_dim(game_missiles);
    }
    ASSERT_GT(shots.size(), 5u);
    for (size_t i = 1; i < shots.size(); ++i) {
        EXPECT_GE(shots[i] - shots[i - 1], 101);
        EXPECT_LE(shots[i] - shots[i - 1], 201);
    }
}

TEST_F(AliensTest, SpawnShowsTheTypesFirstFrameAndTheCycleRunsTenNineTenTen) {
    Alien& a = spawn(1, 200, -32);
    EXPECT_EQ(a.frame, 4);
    std::vector<std::pair<int, int>> runs;  // (frame, frames shown)
    for (int f = 0; f < 80; ++f) {
        alien_update(a);
        if (runs.empty() || runs.back().first != a.frame) runs.push_back({a.frame, 0});
        ++runs.back().second;
    }
    using Runs = std::vector<std::pair<int, int>>;
    // 10, 9, 10, 10 frames in the first cycle, 11, 9, 10, 10 after it.
    Runs expected{{4, 10}, {5, 9}, {4, 10}, {6, 10}, {4, 11}, {5, 9}, {4, 10}, {6, 10}};
    Runs first(runs.begin(), runs.begin() + 8);
    EXPECT_EQ(first, expected);
}

TEST_F(AliensTest, AKillExplodesAndScoresFiveHundredOnce) {
    Alien& a = spawn(0, 200, 100);
    alien_set_state(a, ALIEN_DESTROYED);
    EXPECT_EQ(a.active, 0);
    EXPECT_EQ(game_score, 500);
    EXPECT_EQ(rec().sounds[5], 1);
    int emitters = 0, debris = 0;
    for (int i = 0; i < EMITTER_SLOTS; ++i) emitters += game_explosions.emitters.at(i).active;
    for (int i = 0; i < PARTICLE_SLOTS; ++i) debris += game_particles.particles.at(i).active;
    EXPECT_EQ(emitters, 2);
    EXPECT_EQ(debris, 16);
}

}  // namespace

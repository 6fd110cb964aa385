// The four hit tests: which object wins when several touch, scores, and nothing
// tested against a rover that is already dying.
#include "game/collisions.h"
#include "game_harness.h"

namespace {

using namespace harness;

class CollisionsTest : public GameLogicTest {
protected:
    Player& p = game_player;
    void SetUp() override {
        GameLogicTest::SetUp();
        player_set_state(p, PLAYER_RESPAWN);
        player_set_state(p, PLAYER_DRIVE);
    }
    Missile& shot(double x, double y) {  // a player shot whose box is (x + 3, y + 2, 6, 8)
        int slot = missile_free_slot(game_missiles);
        missile_spawn(game_missiles, MISSILE_FORWARD, {x - 60, y - 26});
        return game_missiles.missiles.at(slot);
    }
};

TEST_F(CollisionsTest, AShotTouchingTwoAliensDestroysTheLowerSlotOnly) {
    alien_spawn(game_aliens, 0, {100, 100}, 0.1);
    alien_spawn(game_aliens, 1, {100, 100}, 0.1);
    shot(120, 120);
    missiles_vs_aliens();
    EXPECT_EQ(game_aliens.aliens.at(0).active, 0);
    EXPECT_EQ(game_aliens.aliens.at(1).active, 1);
    EXPECT_EQ(game_score, 500);
}

TEST_F(CollisionsTest, OneShotBreaksEveryRockItTouches) {
    rock_spawn(game_rocks, 0, {200, 384});
    rock_spawn(game_rocks, 0, {204, 384});
    shot(205, 390);
    missiles_vs_rocks();
    EXPECT_EQ(game_score, 150);
}

TEST_F(CollisionsTest, BoxesTouchingAtOneColumnHitAndOnePixelApartMiss) {
    // Alien box starts at x + 2 = 102; a shot box ends at x + 8.
    for (auto [shot_x, hit] : {std::pair{93.0, false}, std::pair{94.0, true}}) {
        game_pools_reset();
        game_score = 0;
        alien_spawn(game_aliens, 0, {100, 100}, 0.1);
        shot(shot_x, 120);
        missiles_vs_aliens();
        EXPECT_EQ(game_score, hit ? 500 : 0) << shot_x;
    }
}

TEST_F(CollisionsTest, TheFirstAlienShotKillsAndLaterOnesFlyOn) {
    missile_spawn(game_missiles, MISSILE_ALIEN, {p.x - 30 + 10, p.body_y - 32 + 10.0});
    missile_spawn(game_missiles, MISSILE_ALIEN, {p.x - 30 + 20, p.body_y - 32 + 10.0});
    alien_missiles_vs_player();
    EXPECT_EQ(p.state, PLAYER_DYING);
    EXPECT_EQ(rec().sounds[3], 1);
    EXPECT_EQ(game_missiles.missiles.at(0).active, 0);
    EXPECT_EQ(game_missiles.missiles.at(1).active, 1);
    rock_spawn(game_rocks, 0, {p.x, 384});
    rocks_vs_player();  // a dying rover is not tested
    EXPECT_EQ(rec().sounds[2], 0);
}

TEST_F(CollisionsTest, ARockOnTheRoverCrashesIt) {
    rock_spawn(game_rocks, 1, {p.x + 40, 384});
    rocks_vs_player();
    EXPECT_EQ(p.state, PLAYER_DYING);
    EXPECT_EQ(rec().sounds[2], 1);
    EXPECT_EQ(game_rocks.rocks.at(0).active, 1);
}

}  // namespace

// Missiles: the launch frames, flight until each kind's edge, and the pool limit
// meeting the rover's pair.
#include "game_harness.h"

namespace {

using namespace harness;

class MissilesTest : public GameLogicTest {
protected:
    Missile& spawn(int kind, Vec2 from) {
        int slot = missile_free_slot(game_missiles);
        missile_spawn(game_missiles, kind, from);
        return game_missiles.missiles.at(slot);
    }
};

TEST_F(MissilesTest, LaunchShowsFramesZeroZeroOneThenFlies) {
    Missile& m = spawn(MISSILE_FORWARD, {100, 367});
    EXPECT_EQ(m.frame, 0);
    std::vector<int> frames;
    std::vector<double> xs;
    for (int i = 0; i < 5; ++i) missile_update(m), frames.push_back(m.frame), xs.push_back(m.x);
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 1}));
    EXPECT_EQ(xs, (std::vector<double>{160, 160, 160, 166, 172}));
}

TEST_F(MissilesTest, EachKindLeavesAtItsOwnEdge) {
    struct Case {
        int kind;
        Vec2 from;
        int moves;  // moves until removed
    } cases[] = {
        {MISSILE_FORWARD, {100, 367}, 81},  // from x 160 past 640
        {MISSILE_UP, {100, 367}, 46},       // from y 363 below 0
    };
    for (const Case& c : cases) {
        missiles_dim(game_missiles);
        Missile& m = spawn(c.kind, c.from);
        for (int i = 0; i < 3; ++i) missile_update(m);
        int moves = 0;
        while (m.active && moves < 1000) missile_update(m), ++moves;
        EXPECT_EQ(moves, c.moves) << c.kind;
    }
    missiles_dim(game_missiles);
    Missile& up = spawn(MISSILE_UP, {0, 4});
    up.launch = 1, up.y = 8;
    missile_update(up);
    EXPECT_EQ(up.y, 0);
    EXPECT_EQ(up.active, 1);  // exactly 0 stays
    up.active = 0;  // a freed slot keeps the up shot's flight frame 2, past the alien shot sheet
    ASSERT_EQ(up.frame, 2);
    Missile& shot = spawn(MISSILE_ALIEN, {0, 0});
    ASSERT_EQ(&shot, &up);
    EXPECT_EQ(shot.frame, 0);  // an alien shot shows its launch frame from the start
    shot.launch = 1, shot.y = 412;
    missile_update(shot);
    EXPECT_EQ(shot.active, 1);  // at 416 it stays
    missile_update(shot);
    EXPECT_EQ(shot.active, 0);
}

TEST_F(MissilesTest, WithFifteenAliveOnlyTheForwardShotLeavesAndTheSoundStillPlays) {
    for (int i = 0; i < 15; ++i) spawn(MISSILE_ALIEN, {0, 0});
    Player& p = game_player;
    player_set_state(p, PLAYER_RESPAWN);
    p.game_state = GAME_STATE_PLAYING;
    rec().keys[KEY_SPACE] = true;
    player_fire(p);
    EXPECT_EQ(game_missiles.missiles.at(15).kind, MISSILE_FORWARD);
    EXPECT_EQ(rec().sounds[0], 1);
    EXPECT_EQ(p.fire_cooldown, 25);
    player_fire(p);  // cooling down: nothing
    EXPECT_EQ(rec().sounds[0], 1);
}

}  // namespace

// The playing frame: where aliens are spawned along a stage, the speed used on the
// frame of a death and on the first frame of a life, and the stage limit.
#include "game/playing_frame.h"
#include "game_harness.h"

namespace {

using namespace harness;

// The session is taken through title, get ready and playing in the game's order, so each test
// begins with the values those transitions set. The session belongs to the fixture, while the
// rover and the pools it drives are the globals.
class PlayingFrameTest : public GameLogicTest {
protected:
    GameSession s{};
    void SetUp() override {
        GameLogicTest::SetUp();
        game_set_state(&s, GAME_STATE_TITLE);
        game_set_state(&s, GAME_STATE_GET_READY);
        game_set_state(&s, GAME_STATE_PLAYING);
    }
};

// The interval starts at 750 and loses 5 with each spawn. The scroll moves in twos, so odd
// multiples are passed over: 750 x 1, 745 x 2, 740 x 3, 735 x 4, 730 x 5, and so on to 605 x 30 =
// 18150.
TEST_F(PlayingFrameTest, AliensSpawnAtTheFirstEvenMultipleOfEachInterval) {
    std::vector<int> spawns;
    for (int scroll = 2; scroll <= STAGE_SCROLL_LIMIT; scroll += 2) {  // tested after each advance
        s.scroll_x = scroll;
        int interval = s.spawn_interval;
        game_alien_spawn_check(&s);
        // A changed interval is the sign of a spawn. The aliens are cleared afterwards so that the
        // pool does not fill up along the stage.
        if (s.spawn_interval != interval) spawns.push_back(scroll);
        aliens_dim(game_aliens);
    }
    ASSERT_EQ(spawns.size(), 30u);
    EXPECT_EQ(std::vector<int>(spawns.begin(), spawns.begin() + 5), (std::vector<int>{750, 1490, 2220, 2940, 3650}));
    EXPECT_EQ(spawns.back(), 18150);
}

TEST_F(PlayingFrameTest, DeathFrameMovesObjectsButNotTheScrollAndTheNextLifeStartsStill) {
    s.scroll_speed = 2.0;
    s.scroll_x = 100;
    rock_spawn(game_rocks, 0, {400, 384});
    player_set_state(game_player, PLAYER_CRASH);
    game_world_update(&s);
    EXPECT_EQ(game_rocks.rocks.at(0).x, 398);  // the previous frame's speed
    EXPECT_EQ(s.scroll_x, 100);
    EXPECT_EQ(s.scroll_speed, 0.0);
    game_set_state(&s, GAME_STATE_GET_READY);
    game_set_state(&s, GAME_STATE_PLAYING);
    rock_spawn(game_rocks, 0, {400, 384});
    game_world_update(&s);
    // Rocks move by the speed left from before the update, which is 0 in a new life, and the
    // scroll then advances by 2 in that same update.
    EXPECT_EQ(game_rocks.rocks.at(0).x, 400);
    EXPECT_EQ(s.scroll_x, 2);
}

TEST_F(PlayingFrameTest, TheScrollLimitEndsTheStage) {
    // One pixel short with a step of 2 would overshoot by one, so this also shows that the scroll
    // is held at the limit.
    s.scroll_x = STAGE_SCROLL_LIMIT - 1;
    s.scroll_speed = 2.0;
    game_world_update(&s);
    EXPECT_EQ(s.scroll_x, STAGE_SCROLL_LIMIT);
    EXPECT_EQ(s.state, GAME_STATE_STAGE_END);
    EXPECT_EQ(game_player.auto_exit, 1);
}

TEST_F(PlayingFrameTest, PausedFramesStillDrawAndDrawTheParticleRandomNumber) {
    rec().record_draws = true;
    s.paused = 1;
    s.pause_timer = 5;
    random_seed(5);
    rec().frames = 0;
    game_playing_step(&s);
    int32_t next = random_int(1000000);
    // Replays the seed with a single draw thrown away. The next numbers agree only if the paused
    // frame took as many draws from the sequence.
    random_seed(5);
    random_int(1);
    EXPECT_EQ(random_int(1000000), next) << "one draw for the particles' blending";
    EXPECT_GT(rec().draws.size(), 300u);
    EXPECT_EQ(rec().frames, 1);
}

TEST_F(PlayingFrameTest, AHeldScrollSpawnsOnceUnlessTheNewIntervalAlsoDividesIt) {
    struct Case {
        int scroll, interval, spawns;
    } cases[] = {{750, 750, 1}, {1490, 745, 1}, {3700, 740, 1}, {0, 750, 3}};  // 0: a multiple of every interval
    for (const Case& c : cases) {
        s.scroll_x = c.scroll;
        s.spawn_interval = c.interval;
        s.scroll_speed = 0.0;  // the rover is dying: the scroll stands
        player_set_state(game_player, PLAYER_CRASH);
        // Three frames at one scroll value: 750 spawns once because the new interval, 745, does
        // not divide it, while 0 is divided by 750, 745 and 740 in turn and ends at 735.
        for (int f = 0; f < 3; ++f) game_world_update(&s);
        EXPECT_EQ(c.interval - s.spawn_interval, 5 * c.spawns) << "scroll " << c.scroll;
        EXPECT_EQ(s.scroll_x, c.scroll);
        aliens_dim(game_aliens);
    }
}

}  // namespace

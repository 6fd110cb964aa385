// The state machine's edges, one pass at a time: keys ignored on the first 49
// passes, automatic returns, the life count at each start, the pause key's lock-out,
// checkpoint restarts and the stage end that always finishes.
#include "game/game_entry.h"
#include "game_harness.h"

namespace {

using namespace harness;

// Puts a session into a chosen state with game_set_state and then counts frames until it leaves.
// Entering a state has effects of its own, such as taking a life or placing the scroll, so tests
// of play enter get ready before playing. The session holds only part of what is checked: lives,
// stage and the player are globals that carry over from one step of a test to the next. The final
// test stands apart and checks settings and build texts without a session.
class GameStateTest : public GameLogicTest {
protected:
    GameSession s{};
    int transitions = 0;
    void SetUp() override {
        GameLogicTest::SetUp();
        game_set_state(&s, GAME_STATE_TITLE);
    }
    // Passes until the state changes (at most `limit`); the pass count.
    int passes_until_change(int limit, std::initializer_list<int> keys = {}) {
        // Keys of an earlier call are released first; the given ones then stay down for all passes
        // and after the return.
        rec().keys.fill(false);
        for (int k : keys) rec().keys[size_t(k)] = true;
        int start = s.state;
        for (int n = 1; n <= limit; ++n) {
            game_frame(&s);
            if (s.state != start) return n;
        }
        // No change within the limit gives -1, which matches none of the expected counts.
        return -1;
    }
};

TEST_F(GameStateTest, PictureScreensTakeTheKeyOnPassFiftyOrLeaveOnPass301) {
    EXPECT_EQ(passes_until_change(100, {KEY_C}), 50);
    EXPECT_EQ(s.state, GAME_STATE_GET_READY);
    for (int state : {GAME_STATE_LOST, GAME_STATE_WON}) {
        game_set_state(&s, state);
        EXPECT_EQ(passes_until_change(400, {KEY_RETURN}), 50);
        // Entered again because the key has just ended it; with no key held, only the timeout can
        // end this run.
        game_set_state(&s, state);
        EXPECT_EQ(passes_until_change(400), 301);
        EXPECT_EQ(s.state, GAME_STATE_TITLE);
    }
}

TEST_F(GameStateTest, GetReadyShowsOneHundredTwentyPassesAndTheFourthLifeIsLost) {
    // Each report overwrites the last. The added 100 tells a report of state 0 from a plain zero.
    game_state_observer_set([](const GameSession& gs) { rec().sounds[7] = gs.state + 100; });
    game_set_state(&s, GAME_STATE_GET_READY);
    EXPECT_EQ(game_lives, 2);
    EXPECT_EQ(passes_until_change(200), 120);
    EXPECT_EQ(s.state, GAME_STATE_PLAYING);
    // Entry takes a life before anything is shown: 0 becomes -1, and the lost state follows
    // without a single frame.
    game_lives = 0;
    game_set_state(&s, GAME_STATE_GET_READY);
    EXPECT_EQ(s.state, GAME_STATE_LOST);
    EXPECT_EQ(game_lives, -1);
    EXPECT_EQ(rec().sounds[7], GAME_STATE_LOST + 100) << "the get-ready state is never stored";
}

TEST_F(GameStateTest, PauseKeyTogglesEveryTwentyOnePassesWhileHeld) {
    game_set_state(&s, GAME_STATE_GET_READY);
    game_set_state(&s, GAME_STATE_PLAYING);
    rec().keys[KEY_P] = true;
    std::vector<int> toggles;
    int was = s.paused;
    for (int pass = 1; pass <= 50; ++pass) {
        int scroll = s.scroll_x;
        // Steps play directly rather than through game_frame, with the key held throughout.
        game_playing_step(&s);
        if (s.paused != was) toggles.push_back(pass), was = s.paused;
        if (s.paused) {
            EXPECT_EQ(s.scroll_x, scroll) << "paused play stands still";
        }
    }
    // The first pass toggles at once, then 1 + 21 = 22 and 22 + 21 = 43; the next, 64, lies past
    // the 50 passes.
    EXPECT_EQ(toggles, (std::vector<int>{1, 22, 43}));
}

TEST_F(GameStateTest, ALifeRestartsAtTheCheckpointOfItsStage) {
    // Column 150 gives 4800 - 96 = 4704. Column 2 gives -32, which must be held at 0, and a
    // checkpoint of another stage must be ignored.
    struct Case {
        int checkpoint_column, stage, scroll;
    } cases[] = {{150, 0, 150 * 32 - 96}, {2, 0, 0}, {150, 1, 0}};
    for (const Case& c : cases) {
        game_player.checkpoint_stage = c.stage;
        game_player.checkpoint_x = c.checkpoint_column * 32 - 96;
        // Each entry below takes a life, so the count is restored for every case.
        game_lives = 3;
        game_stage = 0;
        game_set_state(&s, GAME_STATE_GET_READY);
        EXPECT_EQ(s.scroll_x, c.scroll) << c.checkpoint_column << " in stage " << c.stage;
    }
}

TEST_F(GameStateTest, StageEndGivesTheLifeBackAndFinishesEvenAfterACrash) {
    game_set_state(&s, GAME_STATE_GET_READY);
    game_set_state(&s, GAME_STATE_PLAYING);
    s.scroll_x = STAGE_SCROLL_LIMIT;
    game_set_state(&s, GAME_STATE_STAGE_END);
    // Set after the stage end is entered, so the rover can no longer drive off and the state has
    // to finish another way.
    player_set_state(game_player, PLAYER_CRASH);  // a crash while driving off
    EXPECT_EQ(passes_until_change(400), 150);    // the dying time, then on
    EXPECT_EQ(s.state, GAME_STATE_GET_READY);
    EXPECT_EQ(game_stage, 1);
    // 3 at the title, 2 after the first start, 3 again at the stage end, 2 after the next start.
    EXPECT_EQ(game_lives, 2) << "the same count as in stage 0";
    game_set_state(&s, GAME_STATE_PLAYING);
    s.scroll_x = STAGE_SCROLL_LIMIT;
    game_set_state(&s, GAME_STATE_STAGE_END);
    // (640 - 100) / 4 = 135 passes, plus 2 because the drive-off begins on the second pass.
    EXPECT_EQ(passes_until_change(400), 137);  // from x 100 at 4 pixels a pass
    EXPECT_EQ(s.state, GAME_STATE_WON);
    EXPECT_EQ(game_stage, 2);
}

TEST(GameEntryTest, SettingsAndBuildInformation) {
    project_settings();
    EXPECT_EQ(g_project_settings.screen_width, 640);
    EXPECT_EQ(g_project_settings.screen_height, 480);
    EXPECT_EQ(g_project_settings.fullscreen, 0);
    EXPECT_EQ(g_project_settings.frame_rate, 60);
    EXPECT_EQ(g_project_settings.mouse_mode, 0);
    EXPECT_EQ(g_project_settings.multisample_samples, 0);
    EXPECT_STREQ(title_string_get().c_str(), "Dunewalker");
    EXPECT_STREQ(build_info_version().c_str(), "000.001");
    EXPECT_TRUE(testing::internal::RE::FullMatch(build_info_host_id().c_str(), "[0-9]{8}") ||
                std::string(build_info_host_id().c_str()).size() == 8);
    std::string compiled = build_info_compiled().c_str();
    // 11 characters of date, the dash and 8 of time make 20; the check also guards the indexing
    // below.
    ASSERT_EQ(compiled.size(), 20u);  // "Mmm dd yyyy-hh:mm:ss"
    EXPECT_EQ(compiled[11], '-');
    EXPECT_EQ(compiled[14], ':');
    // A null function in the first entry means the list is empty.
    EXPECT_EQ(program_named_subs()[0].function, nullptr);
}

}  // namespace

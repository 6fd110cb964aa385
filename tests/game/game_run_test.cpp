// The real game loop driven from the title to the won screen and down the lost
// road: fixed seed, fake keys from a small bot that plays by the rover's rules,
// frames unpaced, every draw routine run against a renderer that records nothing.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "game/autopilot.h"
#include "game/game_entry.h"
#include "game/game_media.h"
#include "game_harness.h"
#include "tests/support/in_folder.h"

namespace {

using namespace harness;

struct Transition {
    long pass;
    int state, lives, stage, score, scroll;
    double rover_x;
    int rover_state;
};

std::vector<Transition> g_log;
long g_pass = 0;

void record_transition(const GameSession& s) {
    g_log.push_back({g_pass, s.state, game_lives, game_stage, game_score, s.scroll_x, game_player.x, game_player.state});
}

enum class Bot { winner, dodger, idle, tires };  // tires: plays well until past the first checkpoint

Autopilot g_pilot;

// Keys for the coming pass: the game's autopilot (without dodging: these runs take
// the alien shots out), or only the title key for the idle rover.
void bot_keys(const GameSession& s, Bot bot) {
    g_pilot.dodge = bot == Bot::dodger;
    autopilot_think(g_pilot, s);
    rec().keys = g_pilot.keys;
    if (bot == Bot::idle && s.state == GAME_STATE_PLAYING) rec().keys.fill(false);
    if (bot == Bot::tires && s.state == GAME_STATE_PLAYING && s.scroll_x > 160 * TILE_SIZE) rec().keys.fill(false);
}

// Runs the loop until it has made `max_passes` passes or reached `until` state
// after `after` transitions; alien shots are taken out each pass when asked.
struct GameDriver {
    GameSession s{};
    void start() {
        g_log.clear();
        g_pass = 0;
        game_state_observer_set(record_transition);
        game_globals_init();
        ASSERT_TRUE(game_loop_start(&s));
    }
    void pass(Bot bot, bool no_alien_shots) {
        bot_keys(s, bot);
        ++g_pass;
        game_frame(&s);
        if (no_alien_shots && game_missiles.missiles.d0 == MISSILE_SLOTS)
            for (int i = 0; i < MISSILE_SLOTS; ++i) {
                Missile& m = game_missiles.missiles.at(i);
                if (m.kind == MISSILE_ALIEN) m.active = 0;
            }
    }
};

class GameRunTest : public ::testing::Test {
protected:
    InFolder in_media{media_dir()};
    void SetUp() override { reset_game_globals(); }
    void TearDown() override { game_io = game_services_null(); }
};

// Passes of the stage end for a rover that starts it driving at x: the drive-off
// starts on the second pass at 4 pixels per pass; the state needs 50 passes.
long stage_end_passes(double x) {
    long j = long((640 - x) / 4) + 2;
    return j > 50 ? j : 50;
}

TEST_F(GameRunTest, WinnerCrossesBothStagesToTheWonScreenAndBackToTheTitle) {
    GameDriver run;
    run.start();
    while (g_pass < 30000 && !(g_log.size() >= 9)) run.pass(Bot::winner, true);

    std::vector<int> states;
    for (const Transition& t : g_log) states.push_back(t.state);
    ASSERT_EQ(states, (std::vector<int>{0, 1, 2, 3, 1, 2, 3, 5, 0})) << "a death or a stuck state on the way";

    EXPECT_EQ(g_log[1].pass, 50);                   // the key is read from the 50th title pass
    EXPECT_EQ(g_log[2].pass - g_log[1].pass, 120);  // get ready
    EXPECT_EQ(g_log[3].pass - g_log[2].pass, 9280); // a stage from scroll 0 at 2 pixels a pass
    EXPECT_EQ(g_log[3].scroll, STAGE_SCROLL_LIMIT);
    for (int end : {3, 6}) {
        const Transition& t = g_log[size_t(end)];
        EXPECT_EQ(t.rover_state, PLAYER_DRIVE) << "the stage's last columns are plain ground";
        EXPECT_EQ(g_log[size_t(end) + 1].pass - t.pass, stage_end_passes(t.rover_x)) << "stage end " << end;
    }
    EXPECT_EQ(g_log[5].pass - g_log[4].pass, 120);
    EXPECT_EQ(g_log[6].pass - g_log[5].pass, 9280);
    EXPECT_EQ(g_log[8].pass - g_log[7].pass, 301);  // won screen without a key

    // Lives: 3 at the title, one taken per life start, one given per stage.
    EXPECT_EQ(g_log[1].lives, 2);
    EXPECT_EQ(g_log[4].lives, 2);
    EXPECT_EQ(g_log[4].stage, 1);
    EXPECT_EQ(g_log[7].lives, 3);
    EXPECT_EQ(g_log[7].stage, 2);
    // Score: 500 per alien and 75 per rock, each counted by its sound.
    const auto& snd = rec().sounds;
    EXPECT_GT(snd[6], 0);
    EXPECT_EQ(g_log[7].score, 500 * snd[5] + 75 * snd[6]);
    EXPECT_LE(game_status_bar.displayed_score, g_log[7].score);  // it rolls only in play and get ready
    EXPECT_GT(snd[5], 0);
    EXPECT_EQ(snd[2] + snd[3], 0);  // no crash, no hit
    EXPECT_EQ(g_log[8].score, 0);   // the title resets the score
}

TEST_F(GameRunTest, WithAlienShotsTheAutopilotStillWinsAndEveryDeathRestartsTheStage) {
    GameDriver run;
    run.start();
    while (g_pass < 40000 && !(g_log.size() >= 2 && (g_log.back().state == GAME_STATE_WON ||
                                                      g_log.back().state == GAME_STATE_LOST)))
        run.pass(Bot::dodger, false);
    ASSERT_FALSE(g_log.empty());
    int deaths = 0;
    for (size_t i = 1; i < g_log.size(); ++i)
        if (g_log[i].state == GAME_STATE_GET_READY && g_log[i - 1].state == GAME_STATE_PLAYING) {
            ++deaths;
            // A life after a death starts at the stage's last checkpoint, or at 0.
            EXPECT_TRUE(g_log[i].scroll == 0 || (g_log[i].scroll + 96) % 32 == 0) << g_log[i].scroll;
        }
    std::printf("autopilot with alien shots: %d deaths, final state %d, score %d\n", deaths, g_log.back().state,
                g_log.back().score);
    EXPECT_EQ(g_log.back().state, GAME_STATE_WON);
    EXPECT_EQ(g_log.back().lives, 3 - deaths);
    EXPECT_EQ(g_log.back().score, 500 * rec().sounds[5] + 75 * rec().sounds[6]);
}

TEST_F(GameRunTest, IdleRoverLosesThreeLivesAndTheLostScreenReturnsToTheTitle) {
    GameDriver run;
    run.start();
    while (g_pass < 6000 && !(g_log.size() >= 9)) run.pass(Bot::idle, false);

    std::vector<int> states;
    for (const Transition& t : g_log) states.push_back(t.state);
    ASSERT_EQ(states, (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 4, 0}));
    for (int life : {1, 3, 5}) EXPECT_EQ(g_log[size_t(life) + 1].pass - g_log[size_t(life)].pass, 120);
    EXPECT_EQ(g_log[1].lives, 2);
    EXPECT_EQ(g_log[3].lives, 1);
    EXPECT_EQ(g_log[5].lives, 0);
    EXPECT_EQ(g_log[7].lives, -1);                  // the fourth life start finds none
    EXPECT_EQ(g_log[8].pass - g_log[7].pass, 301);  // lost screen without a key
    for (int life : {3, 5}) EXPECT_EQ(g_log[size_t(life)].scroll, 0);  // no checkpoint reached
    EXPECT_EQ(rec().sounds[2] + rec().sounds[3], 3);  // three crashes or hits
}

TEST_F(GameRunTest, ALifeLostPastACheckpointStartsAgainThere) {
    GameDriver run;
    run.start();
    while (g_pass < 30000 && !(g_log.size() >= 6)) run.pass(Bot::tires, true);
    std::vector<int> states;
    for (const Transition& t : g_log) states.push_back(t.state);
    ASSERT_EQ(states, (std::vector<int>{0, 1, 2, 1, 2, 1}));
    int column = -1;  // the stage's first checkpoint
    for (int c = 0; c < game_map.width && column < 0; ++c)
        if (map_cell(PLAY_LAYER, c, ROW_CHECKPOINTS) == TILE_CHECKPOINT_TAKEN) column = c;
    ASSERT_GT(column, 2);
    for (int life : {3, 5}) {
        EXPECT_EQ(g_log[size_t(life)].scroll, column * TILE_SIZE - 96) << "life " << life;
        EXPECT_EQ(g_log[size_t(life)].lives, 3 - (life + 1) / 2);
    }
}

}  // namespace

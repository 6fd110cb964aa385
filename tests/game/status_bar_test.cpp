// Status bar: the digits drawn for a score, the roll towards the score, the icons.
#include "game_harness.h"

namespace {

using namespace harness;

class StatusBarTest : public GameLogicTest {};

TEST_F(StatusBarTest, ScoreDigitsAndPlaces) {
    struct Case {
        int score;
        // Six places are always drawn: short scores get leading zeros, and a seven-digit score
        // keeps its first six digits and loses the last.
        std::vector<int> digits;
    } cases[] = {{1234, {0, 0, 1, 2, 3, 4}}, {0, {0, 0, 0, 0, 0, 0}}, {1234567, {1, 2, 3, 4, 5, 6}}};
    rec().record_draws = true;
    for (const Case& c : cases) {
        rec().draws.clear();
        statusbar_draw_score(game_status_bar, c.score);
        ASSERT_EQ(rec().draws.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(rec().draws[i].sprite, 11);
            EXPECT_EQ(rec().draws[i].frame, c.digits[i]);
            EXPECT_EQ(rec().draws[i].x, 256 + 20 * int(i));
            EXPECT_EQ(rec().draws[i].y, 2);
        }
    }
}

TEST_F(StatusBarTest, DisplayedScoreRollsTenPerFrame) {
    // 500 takes 50 steps of ten. For 75, seven steps reach 70 and the eighth adds only the
    // remaining 5, so the display does not run past the score.
    for (auto [points, frames] : {std::pair{500, 50}, std::pair{75, 8}}) {
        // The score carries over from the previous pair, so the display must catch up first or the
        // old points would be counted as frames too.
        statusbar_sync_score(game_status_bar);
        score_add(points);
        int n = 0;
        while (game_status_bar.displayed_score < game_score) statusbar_roll_score(game_status_bar), ++n;
        EXPECT_EQ(n, frames);
        EXPECT_EQ(game_status_bar.displayed_score, game_score);
    }
}

TEST_F(StatusBarTest, LifeIconsAtMostFive) {
    rec().record_draws = true;
    // Covers the cap, a plain count, and zero and negative lives, both of which draw nothing.
    // Icons stand 35 pixels apart from x 4, so the fifth is at 144.
    for (auto [lives, icons] : {std::pair{7, 5}, std::pair{2, 2}, std::pair{0, 0}, std::pair{-1, 0}}) {
        rec().draws.clear();
        game_lives = lives;
        statusbar_draw_lives();
        ASSERT_EQ(int(rec().draws.size()), icons);
        for (int i = 0; i < icons; ++i) EXPECT_EQ(rec().draws[size_t(i)].x, 4 + 35 * i);
    }
}

}  // namespace

// The shipped map proven playable: its shape, the meaning of every play-layer cell,
// the spacing of hazards, rocks and checkpoints, and a takeoff window of at least
// 12 frames over every hazard run, found by driving the real rover.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "game_harness.h"
#include "gfx2d/image_read.h"
#include "gfx2d/sprite_table.h"

namespace {

using namespace harness;

// Reads the loaded map cell by cell and checks it against the rules that play depends on. The two
// stages lie one above the other in the same map, so a row within a stage becomes a map row by
// adding stage * STAGE_ROWS. Hazards are found as runs of columns without ground, and those runs
// feed both the spacing checks and the takeoff measurement. The last test moves the real player
// over the real terrain, using the shared globals game_player and game_terrain, and so has to put
// the map's checkpoints back.
class MapCheckTest : public GameLogicTest {
protected:
    static int play(int column, int row) { return map_cell(PLAY_LAYER, column, row); }
    static bool ground_col(int stage, int c) { return tile_is_ground(play(c, stage * STAGE_ROWS + ROW_GROUND)); }
    // First column and number of columns, so first + length is the first ground column after the
    // run.
    struct Run {
        int first, length;
    };
    // With columns 40 to 42 lacking ground, e stops at 43 and the run is {40, 3}. A run that
    // reaches the map's edge ends at its width.
    static std::vector<Run> hazard_runs(int stage) {
        std::vector<Run> runs;
        for (int c = 0; c < game_map.width; ++c) {
            if (ground_col(stage, c)) continue;
            int e = c;
            while (e < game_map.width && !ground_col(stage, e)) ++e;
            runs.push_back({c, e - c});
            // The loop's own step then skips column e, which is already known to be ground or the
            // end of the map.
            c = e;
        }
        return runs;
    }
};

TEST_F(MapCheckTest, ShapeAndLayerMeanings) {
    // The loops below use these numbers as fixed bounds, so a different shape must stop the test
    // first.
    ASSERT_EQ(game_map.width, 600);
    ASSERT_EQ(game_map.height, 30);
    ASSERT_EQ(game_map.layer_count, 3);
    // Every drawn cell names a picture of the tile sheet (frames are not checked when drawn).
    ImageBuffer sheet;
    ASSERT_TRUE(image_read_png(sheet, (media_dir() + "/tiles/TileImages32x32.png").c_str(), NO_COLOUR_KEY));
    // Tile numbers start at 1, with 0 for an empty cell, so a sheet of 8 by 5 pictures allows
    // values up to and including 40.
    const int tiles = (sheet.width / TILE_SIZE) * (sheet.height / TILE_SIZE);
    for (int layer = 0; layer < 3; ++layer)
        for (int x = 0; x < 600; ++x)
            for (int y = 0; y < 30; ++y) {
                int t = map_cell(layer, x, y);
                ASSERT_TRUE(t >= 0 && t <= tiles) << "layer " << layer << " at " << x << "," << y << ": " << t;
            }
    for (int x = 0; x < 600; ++x)
        for (int y = 0; y < 30; ++y) {
            int far = map_cell(0, x, y);
            ASSERT_TRUE(far >= 1 && far <= 8) << "far layer must be opaque sky at " << x << "," << y;
            int band_row = y % STAGE_ROWS, t = play(x, y);
            if (band_row == ROW_GROUND) {
                ASSERT_TRUE(tile_is_ground(t) || tile_is_hazard(t)) << "ground row " << x << "," << y << ": " << t;
                // Ground and hazard tiles are valid here but would fail the rules for the other
                // rows below.
                continue;
            }
            ASSERT_FALSE(t >= 13 && t <= 20) << "no landing or hazard off the ground row at " << x << "," << y;
            if (t >= TILE_ROCK_FIRST && t <= TILE_ROCK_LAST) {
                ASSERT_EQ(band_row, ROW_ROCK_MARKERS);
            }
            if (t == TILE_CHECKPOINT || t == TILE_CHECKPOINT_TAKEN) {
                ASSERT_EQ(band_row, ROW_CHECKPOINTS);
            }
            ASSERT_GE(t, 0) << "no used markers in the file";
        }
}

TEST_F(MapCheckTest, HazardsRocksAndCheckpointsAreSpacedForPlay) {
    for (int stage = 0; stage < 2; ++stage) {
        SCOPED_TRACE(stage);
        const int r0 = stage * STAGE_ROWS;
        std::vector<Run> runs = hazard_runs(stage);
        // Guards the loop below against passing merely because few or no runs were found.
        ASSERT_GT(runs.size(), 10u);
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_LE(runs[i].length, 3) << "run at " << runs[i].first;
            EXPECT_GE(runs[i].first, 16) << "the start must be ground";
            // The end column may be at most 570: a run at 568 may be 2 long, not 3.
            EXPECT_LT(runs[i].first + runs[i].length, 570 + 1) << "the stage end must be ground";
            if (i) {
                // Counts the ground columns between two runs: after a run at 40 of length 3, the
                // next may start at 49 or later.
                EXPECT_GE(runs[i].first - (runs[i - 1].first + runs[i - 1].length), 6) << "gap before " << runs[i].first;
            }
        }
        std::vector<int> checkpoints;
        // Far enough left that the first marker passes the spacing check.
        int last_marker = -100;
        for (int c = 0; c < 600; ++c) {
            if (play(c, r0 + ROW_CHECKPOINTS) == TILE_CHECKPOINT) checkpoints.push_back(c);
            int m = play(c, r0 + ROW_ROCK_MARKERS);
            // Skips only the marker rules; the checkpoint of this column has already been
            // collected above.
            if (m < TILE_ROCK_FIRST || m > TILE_ROCK_LAST) continue;
            EXPECT_GE(c, 21) << "a marker at the start never fires";
            EXPECT_GE(c - last_marker, 8);
            last_marker = c;
            for (int d = -6; d <= 6; ++d)
                if (c + d >= 0 && c + d < 600) {
                    EXPECT_TRUE(ground_col(stage, c + d)) << "marker " << c << " near a hazard";
                }
        }
        ASSERT_GE(checkpoints.size(), 2u);
        ASSERT_LE(checkpoints.size(), 3u);
        for (int c : checkpoints) {
            // Starts 3 columns before the checkpoint, the 96 pixels by which a restart sets the
            // scroll back.
            for (int x = c - 3; x <= c + 8; ++x) EXPECT_TRUE(ground_col(stage, x)) << "checkpoint " << c;
            // After a restart the 640-pixel screen shows columns c - 3 to c + 16, so this covers
            // its right-hand part.
            for (int x = c + 11; x <= c + 16; ++x) EXPECT_EQ(play(x, r0 + ROW_ROCK_MARKERS), 0) << "checkpoint " << c;
        }
    }
}

TEST_F(MapCheckTest, EveryHazardRunHasAWideTakeoffWindow) {
    for (int stage = 0; stage < 2; ++stage)
        for (const Run& run : hazard_runs(stage))
            for (double x : {100.0, 300.0}) {
                // Runs are at most 3 columns long, so first + 4 lies beyond the end of any of
                // them.
                int w = takeoff_window(stage, run.first, run.first + 4, x);
                if (std::getenv("MAP_CHECK_VERBOSE")) std::printf("run %d len %d x %.0f window %d\n", run.first, run.length, x, w);
                // Only the longest runs met from x 300 may have the narrower window of 12; all
                // others need 20.
                EXPECT_GE(w, run.length == 3 && x == 300.0 ? 12 : 20)
                    << "stage " << stage << " run at " << run.first << " length " << run.length << " x " << x;
            }
}

TEST_F(MapCheckTest, CheckpointRestartsDriveSafelyBeforeTheNextHazard) {
    for (int stage = 0; stage < 2; ++stage)
        for (int c = 0; c < 600; ++c) {
            if (play(c, stage * STAGE_ROWS + ROW_CHECKPOINTS) != TILE_CHECKPOINT) continue;
            // The scroll a restart uses: the checkpoint column's left edge less 96 pixels.
            const int scroll0 = c * TILE_SIZE - 96;
            terrain_init(game_terrain, scroll0, stage * STAGE_ROWS);
            Player& p = game_player;
            // A fresh player for each checkpoint, so a death or speed from the previous drive does
            // not carry over.
            p = Player{};
            player_set_state(p, PLAYER_RESPAWN);
            player_set_state(p, PLAYER_DRIVE);
            int scroll = scroll0;
            for (int f = 0; f < 90; ++f) {  // 1.5 s with no key pressed
                player_update(p, 2.0, GAME_STATE_PLAYING);
                // The rover is updated against the old scroll and the ground moves afterwards. In
                // 90 frames it covers 180 pixels, between five and six columns.
                scroll += 2;
                game_terrain.scroll_x = scroll;
            }
            EXPECT_EQ(p.alive, 1) << "restart at checkpoint " << c << " of stage " << stage;
        }
    // Driving can mark checkpoints as taken in the shared map, and other tests look for the
    // untaken tile.
    map_checkpoints_reset(game_terrain);
}

}  // namespace

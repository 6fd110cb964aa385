// Terrain lookups and the parallax drawing, on a small hand-made play layer over the
// generated map (restored after each test).
#include <vector>

#include "game_harness.h"

namespace {

using namespace harness;

// Saves all 600 x 30 cells of the play layer instead of tracking edits, so a test may write to any
// of them freely, including through the game's own reset functions.
class TerrainTest : public GameLogicTest {
protected:
    std::vector<int> saved;
    void SetUp() override {
        GameLogicTest::SetUp();
        for (int x = 0; x < 600; ++x)
            for (int y = 0; y < 30; ++y) saved.push_back(map_cell(PLAY_LAYER, x, y));
    }
    void TearDown() override {
        size_t i = 0;
        // Must walk columns outside and rows inside, just as SetUp did, because saved holds bare
        // tiles without their positions.
        for (int x = 0; x < 600; ++x)
            for (int y = 0; y < 30; ++y) map_cell(PLAY_LAYER, x, y) = saved[i++];
        GameLogicTest::TearDown();
    }
};

TEST_F(TerrainTest, GroundDepthByTileAndPixel) {
    struct Case {
        // The rest is the pixel within the 32-pixel column. Tile 13 steps from depth 0 to 2 at
        // pixel 8 and tile 14 does the reverse, 15 and 16 are level at 4 and 6, and the other
        // tiles listed, a used marker among them, give 0.
        int tile, rest, depth;
    } cases[] = {
        {13, 0, 0}, {13, 7, 0}, {13, 8, 2}, {13, 31, 2}, {14, 7, 2}, {14, 8, 0}, {15, 0, 4}, {15, 31, 4},
        {16, 3, 6}, {16, 30, 6}, {17, 5, 0}, {20, 5, 0}, {5, 5, 0},  {0, 5, 0},   {-22, 5, 0}, {11, 9, 0},
    };
    for (const Case& c : cases) {
        map_cell(PLAY_LAYER, 10, ROW_GROUND) = c.tile;
        EXPECT_EQ(terrain_ground_height(game_terrain, 10 * 32 + c.rest), c.depth) << c.tile << " at " << c.rest;
    }
    // 18559 + 700 = 19259 falls in column 601, while the map's last is 599.
    game_terrain.scroll_x = 18559;  // a column past the map reads as flat
    EXPECT_EQ(terrain_ground_height(game_terrain, 700), 0);
}

TEST_F(TerrainTest, ProbesReadTheStageBandAndNothingPastTheWidth) {
    map_cell(PLAY_LAYER, 40, STAGE_ROWS + ROW_GROUND) = 19;
    // The last argument shifts the rows that are read: screen row 13 now means row STAGE_ROWS +
    // 13, where the hazard was placed, and screen x 5 at this scroll is column 40.
    terrain_init(game_terrain, 40 * 32, STAGE_ROWS);
    EXPECT_TRUE(terrain_is_hazard_at(game_terrain, 5, 13 * 32 + 3));
    EXPECT_FALSE(terrain_is_ground_at(game_terrain, 5, 13 * 32 + 3));
    terrain_init(game_terrain, 18559, 0);
    EXPECT_EQ(terrain_tile_at(game_terrain, 700, 13 * 32), 0);
}

TEST_F(TerrainTest, TitleResetsTouchOnlyMarkerAndCheckpointRows) {
    // Rows 12 and 27 are the marker row of the two stages, and 14 and 29 their checkpoint row,
    // each pair 15 rows apart. A used marker regains its positive sign and a taken checkpoint goes
    // from 26 back to 25.
    map_cell(PLAY_LAYER, 30, 12) = -23;
    map_cell(PLAY_LAYER, 31, 27) = -24;
    map_cell(PLAY_LAYER, 32, 11) = -23;  // not a marker row: stays
    map_cell(PLAY_LAYER, 33, 14) = 26;
    map_cell(PLAY_LAYER, 34, 29) = 26;
    map_cell(PLAY_LAYER, 35, 13) = 26;  // not a checkpoint row: stays
    map_rock_markers_restore(game_terrain);
    map_checkpoints_reset(game_terrain);
    EXPECT_EQ(map_cell(PLAY_LAYER, 30, 12), 23);
    EXPECT_EQ(map_cell(PLAY_LAYER, 31, 27), 24);
    EXPECT_EQ(map_cell(PLAY_LAYER, 32, 11), -23);
    EXPECT_EQ(map_cell(PLAY_LAYER, 33, 14), 25);
    EXPECT_EQ(map_cell(PLAY_LAYER, 34, 29), 25);
    EXPECT_EQ(map_cell(PLAY_LAYER, 35, 13), 26);
}

TEST_F(TerrainTest, CheckpointIsTakenOnce) {
    map_cell(PLAY_LAYER, 20, ROW_CHECKPOINTS) = TILE_CHECKPOINT;
    // Any pixel of the column will do: 645 lies in column 20, and the answer is that column's left
    // edge, 640. Once taken, the same place gives -1.
    EXPECT_EQ(terrain_checkpoint_take(game_terrain, 20 * 32 + 5), 640);
    EXPECT_EQ(map_cell(PLAY_LAYER, 20, ROW_CHECKPOINTS), TILE_CHECKPOINT_TAKEN);
    EXPECT_EQ(terrain_checkpoint_take(game_terrain, 20 * 32 + 5), -1);
}

TEST_F(TerrainTest, ParallaxDrawingShiftsEachLayerByItsFactor) {
    for (int y = 0; y < 30; ++y) map_cell(PLAY_LAYER, 1, y) = -5;  // used markers are not drawn
    rec().record_draws = true;
    terrain_draw_parallax(game_terrain, 37);
    EXPECT_EQ(game_terrain.scroll_x, 37);
    std::vector<DrawCall> layer2;
    int far_first_x = 1000, mid_first_x = 1000;
    size_t index = 0;
    for (const DrawCall& d : rec().draws) {
        ASSERT_EQ(d.sprite, 0);
        // The far layer is opaque: its 21 x 15 cells come first.
        if (index < 21 * 15) far_first_x = std::min(far_first_x, d.x);
        ++index;
    }
    EXPECT_EQ(far_first_x, -(37 / 4));  // camera INT(37 * 0.25) = 9
    rec().draws.clear();
    // A camera at 37 is one whole column plus 5 pixels, so drawing starts with column 1 at x -5.
    // The 21 columns are one more than the 640-pixel width needs, which covers the cut-off edge.
    tiled_map_draw(game_map, PLAY_LAYER, 37, 0, 0, 0, 21, 15);
    for (const DrawCall& d : rec().draws) {
        EXPECT_EQ((d.x + 5) % 32, 0) << "column offset of 37 is 5";
        EXPECT_NE(d.x, -5) << "column 1 holds only negative tiles";
        // Turns the screen position back into a map cell: x 27 gives (27 + 5) / 32 + 1 = column 2.
        // Frames count from 0 and tiles from 1, hence the - 1.
        EXPECT_EQ(d.frame, map_cell(PLAY_LAYER, (d.x + 5) / 32 + 1, d.y / 32) - 1);
    }
    rec().draws.clear();
    tiled_map_draw(game_map, 1, 18, 0, 0, 0, 21, 15);  // mid layer at INT(37 * 0.5)
    for (const DrawCall& d : rec().draws) mid_first_x = std::min(mid_first_x, d.x);
    EXPECT_EQ(mid_first_x, -18);
    rec().draws.clear();
    terrain_init(game_terrain, 0, STAGE_ROWS);
    terrain_draw_parallax(game_terrain, 0);
    EXPECT_EQ(rec().draws.front().frame, map_cell(0, 0, 15) - 1) << "stage 1 shows rows 15 to 29";
}

}  // namespace

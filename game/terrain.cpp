// Terrain lookups and map drawing. Ground-row tiles outside the depth table read
// as depth 0 (the table has four entries; any other tile would index past it).
#include "game/terrain.h"

#include "core/saturating_cast.h"
#include "game/game_services.h"
#include "game/object_pool.h"

// Answers questions about the play layer from screen positions and draws the map. Lookups add
// scroll_x to a screen x, divide by the tile size to get a column, and offset the row by stage_row
// to reach the current stage's band. scroll_x comes from terrain_init and then from each parallax
// draw, so lookups match the last drawn scroll. Used rock and checkpoint markers are changed in
// the map itself and stay so until the two reset functions run.
Terrain game_terrain;

void terrain_init(Terrain& t, int32_t scroll, int32_t stage_row) {
    static const HeightPair kDepths[4] = {{0, 2}, {2, 0}, {4, 4}, {6, 6}};
    array_dim_records(&t.heights, 4);
    for (int i = 0; i < 4; ++i) t.heights.at(i) = kDepths[i];
    t.stage_row = stage_row;
    t.camera_y = stage_row * TILE_SIZE;
    t.scroll_x = scroll;
}

void map_rock_markers_restore(Terrain&) {
    // Covers map rows 12 and 27, one for each band; the loader's minimum height of 30 keeps both
    // in range.
    for (int32_t x = 0; x < game_map.width; ++x)
        for (int32_t row : {ROW_ROCK_MARKERS, STAGE_ROWS + ROW_ROCK_MARKERS}) {
            int32_t& cell = map_cell(PLAY_LAYER, x, row);
            if (-cell >= TILE_ROCK_FIRST && -cell <= TILE_ROCK_LAST) cell = -cell;
        }
}

void map_checkpoints_reset(Terrain&) {
    for (int32_t x = 0; x < game_map.width; ++x)
        for (int32_t row : {ROW_CHECKPOINTS, STAGE_ROWS + ROW_CHECKPOINTS}) {
            int32_t& cell = map_cell(PLAY_LAYER, x, row);
            if (cell == TILE_CHECKPOINT_TAKEN) cell = TILE_CHECKPOINT;
        }
}

int32_t terrain_tile_depth(const Terrain& t, int32_t tile, int32_t rest) {
    if (!tile_is_ground(tile)) return 0;
    const HeightPair& h = t.heights.at(tile - TILE_GROUND_FIRST);
    // For tile 13 the depth is 0 at pixels 0 to 7 and 2 from pixel 8 on; tile 14 is the reverse.
    return rest <= 7 ? h.left : h.rest;
}

int32_t terrain_ground_height(const Terrain& t, int32_t screen_x) {
    int32_t v = trunc_to_i32(screen_x + t.scroll_x);
    int32_t column = v / TILE_SIZE, rest = v - column * TILE_SIZE;
    // Past the map's right edge the ground reads as depth 0, before any cell is indexed.
    if (column >= game_map.width) return 0;
    return terrain_tile_depth(t, map_cell(PLAY_LAYER, column, t.stage_row + ROW_GROUND), rest);
}

int32_t terrain_tile_at(const Terrain& t, double screen_x, double screen_y) {
    int32_t column = trunc_to_i32((t.scroll_x + screen_x) / TILE_SIZE);
    if (column >= game_map.width) return 0;
    // A screen y of 420 falls in row 13 of the band, and stage_row then moves it to the row in the
    // whole map.
    return map_cell(PLAY_LAYER, column, trunc_to_i32(screen_y / TILE_SIZE) + t.stage_row);
}

bool terrain_is_ground_at(const Terrain& t, double x, double y) { return tile_is_ground(terrain_tile_at(t, x, y)); }

bool terrain_is_hazard_at(const Terrain& t, double x, double y) { return tile_is_hazard(terrain_tile_at(t, x, y)); }

int32_t terrain_checkpoint_take(Terrain& t, int32_t screen_x) {
    int32_t column = trunc_to_i32((screen_x + t.scroll_x) / TILE_SIZE);
    if (column < 0 || column >= game_map.width) return -1;
    int32_t& cell = map_cell(PLAY_LAYER, column, t.stage_row + ROW_CHECKPOINTS);
    if (cell != TILE_CHECKPOINT) return -1;
    // Marking the cell makes a second call over the same column return -1. The result of a first
    // call is the column's left edge in map pixels, not screen pixels: column 40 gives 1280.
    cell = TILE_CHECKPOINT_TAKEN;
    return column * TILE_SIZE;
}

void map_layer_draw_tiles(MapLayer& layer, int32_t tx, int32_t ty, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < h; ++j) {
            int32_t tile = layer.data.at(tx + i, ty + j);
            // Tile numbers start at 1 and frames at 0, so tile 13 draws frame 12; 0 is an empty
            // cell.
            if (tile > 0) game_io.draw_anim(0, tile - 1, sx + i * TILE_SIZE, sy + j * TILE_SIZE);
        }
}

void tiled_map_draw(TiledMap& map, int32_t layer, int32_t cam_x, int32_t cam_y, int32_t sx, int32_t sy, int32_t w,
                    int32_t h) {
    if (layer < 0) {
        for (int32_t n = 0; n < map.layer_count; ++n) tiled_map_draw(map, n, cam_x, cam_y, sx, sy, w, h);
        return;
    }
    // Splits the camera into whole tiles and a remainder: cam_x 100 gives tile 3 and offset 4, so
    // drawing starts 4 pixels further left and scrolls smoothly.
    int32_t tx = cam_x / TILE_SIZE, ox = cam_x - tx * TILE_SIZE;
    int32_t ty = cam_y / TILE_SIZE, oy = cam_y - ty * TILE_SIZE;
    map_layer_draw_tiles(map.layers.at(layer), tx, ty, sx - ox, sy - oy, w, h);
}

void terrain_draw_parallax(Terrain& t, int32_t scroll) {
    static const double kFactors[3] = {0.25, 0.5, 1.0};
    // At scroll 200 the layers are drawn at 50, 100 and 200. Width 21 is one tile more than the 20
    // that fill 640 pixels, which covers the gap a partly shifted first column leaves.
    for (int32_t layer = 0; layer < 3; ++layer)
        tiled_map_draw(game_map, layer, trunc_to_i32(scroll * kFactors[layer]), t.camera_y, 0, 0, 21, STAGE_ROWS);
    // Stored unscaled, matching the play layer's factor of 1.0, so lookups agree with the picture.
    t.scroll_x = scroll;
}

// The play layer's meaning and the map drawing: ground depth under a wheel, hazard,
// ground and checkpoint cells, the title's resets of used markers, and the three
// layers drawn with parallax over the current stage's band of 15 rows.
#pragma once

#include <cstdint>

#include "core/rt_array.h"
#include "game/tiled_map.h"

struct HeightPair {
    int32_t left;  // pixels 0..7 of the tile
    int32_t rest;  // pixels 8..31
};

struct Terrain {
    RtArray<HeightPair> heights;
    double scroll_x = 0.0;
    int32_t stage_row = 0;
    int32_t camera_y = 0;
};

extern Terrain game_terrain;

constexpr int32_t TILE_SIZE = 32;
constexpr int32_t STAGE_ROWS = 15;
constexpr int32_t PLAY_LAYER = 2;
// Band rows of the play layer.
constexpr int32_t ROW_ROCK_MARKERS = 12;
constexpr int32_t ROW_GROUND = 13;
constexpr int32_t ROW_CHECKPOINTS = 14;
// Play-layer tiles.
constexpr int32_t TILE_GROUND_FIRST = 13, TILE_GROUND_LAST = 16;
constexpr int32_t TILE_HAZARD_FIRST = 18, TILE_HAZARD_LAST = 20;
constexpr int32_t TILE_ROCK_FIRST = 22, TILE_ROCK_LAST = 24;
constexpr int32_t TILE_CHECKPOINT = 25, TILE_CHECKPOINT_TAKEN = 26;

inline bool tile_is_ground(int32_t t) { return t >= TILE_GROUND_FIRST && t <= TILE_GROUND_LAST; }
inline bool tile_is_hazard(int32_t t) { return t >= TILE_HAZARD_FIRST && t <= TILE_HAZARD_LAST; }

void terrain_init(Terrain& t, int32_t scroll, int32_t stage_row);
void map_rock_markers_restore(Terrain& t);
void map_checkpoints_reset(Terrain& t);
// Depth of a ground tile at pixel `rest` (0..31) of it; 0 for any tile that is not ground.
int32_t terrain_tile_depth(const Terrain& t, int32_t tile, int32_t rest);
int32_t terrain_ground_height(const Terrain& t, int32_t screen_x);
// Play-layer tile under a screen position of the current stage; 0 past the map's width.
int32_t terrain_tile_at(const Terrain& t, double screen_x, double screen_y);
bool terrain_is_ground_at(const Terrain& t, double screen_x, double screen_y);
bool terrain_is_hazard_at(const Terrain& t, double screen_x, double screen_y);
int32_t terrain_checkpoint_take(Terrain& t, int32_t screen_x);
void tiled_map_draw(TiledMap& map, int32_t layer, int32_t cam_x, int32_t cam_y, int32_t sx, int32_t sy, int32_t w,
                    int32_t h);
void map_layer_draw_tiles(MapLayer& layer, int32_t tx, int32_t ty, int32_t sx, int32_t sy, int32_t w, int32_t h);
void terrain_draw_parallax(Terrain& t, int32_t scroll);

// The tile-map text file: "[header]" with width= and height=, an ignored
// "[tilesets]" part, then "[layer]" sections with type= and data= (numbers row by
// row, any non-digit a separator). Read by string searches over the whole text.
#pragma once

#include <cstdint>

#include "core/rt_array.h"
#include "core/rt_string.h"

struct MapLayer {
    RtString type;
    RtArray<int32_t> data;  // [x][y]

    MapLayer() { array_dim_int_exact(&data, 1, 1, 0, 0); }
};

struct TiledMap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t layer_count = 0;
    RtArray<MapLayer> layers;
};

// What the game needs of a map: three layers of at least 600 x 30 tiles.
constexpr int32_t MAP_MIN_WIDTH = 600;
constexpr int32_t MAP_MIN_HEIGHT = 30;
constexpr int32_t MAP_MIN_LAYERS = 3;
// Beyond this a header is not believed (a hostile file must not allocate gigabytes).
constexpr int64_t MAP_MAX_CELLS = int64_t(1) << 22;
constexpr int64_t MAP_MAX_TOTAL_CELLS = int64_t(1) << 24;  // over all layers

extern TiledMap game_map;
extern RtString game_map_text;
extern RtString game_map_header_text;
extern RtArray<int32_t> game_map_layer_starts;

// 1 when the file was read and holds a map the game can play, else 0 (the reason
// is in `tiled_map_last_error`).
int32_t tiled_map_load(const char* path);
int32_t tiled_map_read_file(const char* path);
int32_t tiled_map_parse_text();
int32_t tiled_map_find_header();
void tiled_map_read_size();
int32_t tiled_map_header_int(const char* key);
bool tiled_map_is_digit(char c);
int32_t tiled_map_find_layers();
// Number of layers whose data gave every cell.
int32_t tiled_map_parse_all_layers();
// Cells stored for layer n.
int64_t tiled_map_parse_layer_n(int32_t n);
int64_t tiled_map_parse_layer(int32_t n, const RtString& text);
RtString tiled_map_layer_type(const RtString& text);
int64_t tiled_map_parse_layer_data(int32_t n, const RtString& text);
// Writes the message to the error log and the standard error stream.
void tiled_map_report_error(const char* message);
// Why the last load failed ("" after a success).
const char* tiled_map_last_error();

// Layer-2 cell access for the play rules: bounds-checked.
inline int32_t& map_cell(int32_t layer, int32_t x, int32_t y) { return game_map.layers.at(layer).data.at(x, y); }

// The tile map of both stages, laid out by fixed rules so the rover can always win:
// short hazard runs with long ground between them, rocks away from hazards, safe
// ground around every checkpoint and at both ends. The game's tests check the file
// against these rules and drive the real rover over it.
#include "media/make_media.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 600, kHeight = 30, kBand = 15;

struct Rng {  // deterministic: the same map on every build
    uint32_t s;
    int below(int n) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % uint32_t(n));
    }
};

using Layer = std::vector<std::vector<int>>;  // [row][column]

void plan_stage(int stage, Layer& far, Layer& mid, Layer& play) {
    Rng rng{uint32_t(0x5EED0 + stage * 7919)};
    const int r0 = stage * kBand;
    // Far layer: sky above the horizon, far sand below, one palette per stage.
    for (int r = 0; r < kBand; ++r)
        for (int x = 0; x < kWidth; ++x) far[r0 + r][x] = 4 * stage + (r < 5 ? 1 : r == 5 ? 2 : r == 6 ? 3 : 4);
    // Middle layer: a chain of dune humps on a solid body, props in the dips; the
    // second stage's dunes are the moonlit set.
    const int dune = stage == 0 ? 9 : 33;
    for (int x = 0; x < kWidth;) {
        int gap = 1 + rng.below(4);
        for (int i = 0; i < gap && x < kWidth; ++i, ++x)
            if (rng.below(5) == 0) mid[r0 + 9][x] = 28 + rng.below(5);
        int crest = rng.below(3);
        if (x < kWidth) mid[r0 + 9][x++] = dune;
        for (int i = 0; i < crest && x < kWidth; ++i) mid[r0 + 9][x++] = dune + 1;
        if (x < kWidth) mid[r0 + 9][x++] = dune + 2;
    }
    for (int r = 10; r < kBand; ++r)
        for (int x = 0; x < kWidth; ++x) mid[r0 + r][x] = dune + 3;

    // Play layer. Ground everywhere first, with gentle depth changes.
    std::vector<int> ground(kWidth);
    int depth_tile = 13;
    for (int x = 0; x < kWidth; ++x) {
        if (rng.below(6) == 0) depth_tile = 13 + rng.below(4);
        ground[x] = depth_tile;
    }
    // Checkpoints, with ground from c - 3 to c + 8.
    const int checkpoints[3] = {150, 300, 450};
    std::vector<bool> keep_clear(kWidth, false), no_marker(kWidth, false);
    for (int x = 0; x < 16; ++x) keep_clear[x] = true;
    for (int x = 570; x < kWidth; ++x) keep_clear[x] = true;
    for (int c : checkpoints) {
        for (int x = c - 3; x <= c + 8; ++x) keep_clear[x] = true;
        for (int x = c + 11; x <= c + 16; ++x) no_marker[x] = true;
    }
    // Hazard runs: 1-2 tiles (3 now and then in the second stage), then ground.
    std::vector<bool> hazard(kWidth, false);
    for (int x = 24; x < 570;) {
        int run = 1 + rng.below(stage == 0 ? 2 : 3);
        if (run == 3 && rng.below(2)) run = 2;
        bool fits = true;
        for (int i = -6; i < run + 6; ++i)
            if (x + i >= kWidth || (x + i >= 0 && keep_clear[x + i] && i >= 0 && i < run)) fits = false;
        if (fits && x + run < 570) {
            int kind = 18 + rng.below(3);
            for (int i = 0; i < run; ++i) hazard[x + i] = true, ground[x + i] = kind;
            x += run + (stage == 0 ? 10 : 7) + rng.below(stage == 0 ? 14 : 10);
        } else {
            ++x;
        }
    }
    // Rock markers: on ground, 6+ columns from any hazard, 8+ apart.
    int last_marker = -100;
    for (int x = 24; x < 566; ++x) {
        bool near_hazard = false;
        for (int i = -6; i <= 6; ++i) near_hazard = near_hazard || (x + i >= 0 && x + i < kWidth && hazard[x + i]);
        if (near_hazard || no_marker[x] || x - last_marker < 8) continue;
        if (rng.below(stage == 0 ? 9 : 6) != 0) continue;
        int roll = rng.below(10);
        play[r0 + 12][x] = roll < 5 ? 22 : roll < 9 ? 23 : 24;
        last_marker = x;
    }
    for (int x = 0; x < kWidth; ++x) {
        play[r0 + 13][x] = ground[x];
        play[r0 + 14][x] = 27;
    }
    for (int c : checkpoints) play[r0 + 14][c] = 25;
}

void write_layer(FILE* f, const char* type, const Layer& layer) {
    std::fprintf(f, "[layer]\ntype=%s\ndata=\n", type);
    for (int r = 0; r < kHeight; ++r) {
        for (int x = 0; x < kWidth; ++x) std::fprintf(f, "%d,", layer[r][x]);
        std::fputc('\n', f);
    }
    std::fputc('\n', f);
}

}  // namespace

bool make_map(const std::string& path) {
    Layer far(kHeight, std::vector<int>(kWidth, 0)), mid = far, play = far;
    for (int stage = 0; stage < 2; ++stage) plan_stage(stage, far, mid, play);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "[header]\nwidth=%d\nheight=%d\ntilewidth=32\ntileheight=32\n\n", kWidth, kHeight);
    std::fprintf(f, "[tilesets]\ntileset=tiles/TileImages32x32.png,32,32,0,0\n\n");
    write_layer(f, "far", far);
    write_layer(f, "mid", mid);
    write_layer(f, "play", play);
    return std::fclose(f) == 0;
}

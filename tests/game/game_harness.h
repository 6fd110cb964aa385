// Test harness of the game's logic: a fake key table, a renderer that records
// nothing (or counts what it is asked to draw), sound counters, the generated map
// loaded, every global of the game reset, and the random generator seeded.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/saturating_cast.h"
#include "game/aliens.h"
#include "game/explosions.h"
#include "game/game_services.h"
#include "game/game_session.h"
#include "game/game_state.h"
#include "game/missiles.h"
#include "game/particles.h"
#include "game/player.h"
#include "game/rocks.h"
#include "game/status_bar.h"
#include "game/terrain.h"
#include "game/tiled_map.h"

namespace harness {

struct DrawCall {
    char kind;  // 'a' anim, 's' sprite, 'r' rotated sprite, 'q' rectangle
    int sprite, frame, x, y;
};

struct Recorder {
    std::array<bool, 256> keys{};
    std::array<int, 8> sounds{};
    long frames = 0;  // frame ends
    bool record_draws = false;
    std::vector<DrawCall> draws;
};

inline Recorder& rec() {
    static Recorder r;
    return r;
}

inline std::string media_dir() { return std::string(TARMINO_BINARY_DIR) + "/Media"; }
inline std::string map_path() { return media_dir() + "/data/Tallowfield3Layers.txt"; }

inline GameServices fake_services() {
    GameServices s = game_services_null();
    s.key_down = [](int code) { return code >= 0 && code < 256 && rec().keys[size_t(code)]; };
    s.show_screen = [] { ++rec().frames; };
    s.sound_play = [](int slot, double, double) {
        if (slot >= 0 && slot < 8) ++rec().sounds[size_t(slot)];
    };
    s.draw_anim = [](int sprite, int frame, int x, int y) {
        if (rec().record_draws) rec().draws.push_back({'a', sprite, frame, x, y});
    };
    s.draw_sprite = [](int sprite, int x, int y) {
        if (rec().record_draws) rec().draws.push_back({'s', sprite, 0, x, y});
    };
    s.rotate_sprite = [](int sprite, int x, int y, double) {
        if (rec().record_draws) rec().draws.push_back({'r', sprite, 0, x, y});
    };
    s.draw_rect = [](int x, int y, int w, int, uint32_t) {
        if (rec().record_draws) rec().draws.push_back({'q', -1, w, x, y});
    };
    return s;
}

// Every game global back to its state before `game_main`.
inline void reset_game_globals() {
    game_lives = game_score = game_stage = 0;
    game_running = 0;
    game_media_loaded = 0.0;
    game_player = Player{};
    game_status_bar = StatusBar{};
    game_state_observer_set(nullptr);
    rec() = Recorder{};
    game_io = fake_services();
    random_seed(20260815u);
}

// Loads the generated map, for every test: a map test that ran before in the
// process may have loaded another map, or failed to, in the one map the game holds.
inline void load_generated_map() {
    ASSERT_EQ(tiled_map_load(map_path().c_str()), 1) << tiled_map_last_error();
}

// A fixture for the rules of one object kind: fresh globals, fresh pools, the
// map loaded and the terrain on stage 0 at scroll 0.
class GameLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_game_globals();
        load_generated_map();
        terrain_init(game_terrain, 0, 0);
        map_checkpoints_reset(game_terrain);
        map_rock_markers_restore(game_terrain);
        game_pools_reset();
    }
    void TearDown() override { game_io = game_services_null(); }
};

// Frames at which one tap of the jump key carries the rover, driving at x with the
// world scrolling 2 pixels a frame, back onto the ground past `clear_column` of the
// stage: the real rover update over whatever the map holds there.
inline int takeoff_window(int stage, int first_column, int clear_column, double x) {
    int window = 0;
    const int start_scroll = TILE_SIZE * first_column - trunc_to_i32(x) - 220;
    for (int tap = 0; tap < 160; ++tap) {
        terrain_init(game_terrain, start_scroll, stage * STAGE_ROWS);
        game_stage = stage;
        Player& p = game_player;
        p = Player{};
        player_set_state(p, PLAYER_RESPAWN);
        p.x = x;
        player_set_state(p, PLAYER_DRIVE);
        int scroll = start_scroll;
        bool cleared = false;
        for (int f = 0; f < 400 && p.alive && !cleared; ++f) {
            rec().keys[KEY_X] = f == tap;
            player_update(p, 2.0, GAME_STATE_PLAYING);
            if (p.alive) scroll += 2;
            game_terrain.scroll_x = scroll;
            cleared = f > tap && p.state == PLAYER_DRIVE && trunc_to_i32(p.x) + scroll > TILE_SIZE * clear_column;
        }
        rec().keys[KEY_X] = false;
        window += cleared;
    }
    map_checkpoints_reset(game_terrain);
    return window;
}

}  // namespace harness

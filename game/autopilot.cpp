// The autopilot. The jump rule is the one the map is built for: with hazard runs
// of at most three tiles and six ground tiles between them, a tap within 50 pixels
// of a run clears it from anywhere the rover can be.
#include "game/autopilot.h"

#include "core/saturating_cast.h"
#include "game/game_services.h"
#include "game/missiles.h"
#include "game/object_pool.h"
#include "game/player.h"
#include "game/terrain.h"

namespace {

int next_hazard_column(int world_x) {
    for (int c = (world_x + 27) / TILE_SIZE; c < game_map.width; ++c)
        if (tile_is_hazard(map_cell(PLAY_LAYER, c, game_terrain.stage_row + ROW_GROUND))) return c;
    return -1;
}

// -1 steer left, +1 right, 0 nothing falls on the rover: the lowest alien shot
// over the rover's shot box, escaped on the shorter side that has room.
int dodge_direction(const Player& p) {
    if (game_missiles.missiles.d0 != MISSILE_SLOTS) return 0;
    const Missile* lowest = nullptr;
    for (int i = 0; i < MISSILE_SLOTS; ++i) {
        const Missile& m = game_missiles.missiles.at(i);
        if (!m.active || m.kind != MISSILE_ALIEN) continue;
        if (m.x + 10 < p.x - 2 || m.x + 2 > p.x + 62) continue;
        if (!lowest || m.y > lowest->y) lowest = &m;
    }
    if (!lowest) return 0;
    double go_left = (p.x + 62) - (lowest->x + 2), go_right = (lowest->x + 10) - (p.x - 2);
    bool left_room = p.x - go_left >= 0, right_room = p.x + go_right <= PLAYER_MAX_X;
    if (left_room && (!right_room || go_left <= go_right)) return -1;
    return right_room ? 1 : -1;
}

}  // namespace

void autopilot_think(Autopilot& pilot, const GameSession& s) {
    auto& k = pilot.keys;
    k.fill(false);
    if ((s.state == GAME_STATE_TITLE && s.screen_timer < 60)) k[KEY_RETURN] = true;
    if (s.state != GAME_STATE_PLAYING || s.paused) return;
    k[KEY_C] = true;
    const Player& p = game_player;
    if (p.state != PLAYER_DRIVE) return;
    int world = trunc_to_i32(p.x) + trunc_to_i32(game_terrain.scroll_x);
    int a = next_hazard_column(world);
    bool hazard_near = a >= 0 && world >= TILE_SIZE * a - 50;
    if (hazard_near && p.jump_held == 0) {
        k[KEY_X] = true;
        return;
    }
    int dir = pilot.dodge ? dodge_direction(p) : 0;
    // Steering changes where the rover is over the ground; never near a hazard.
    bool clear_ahead = a < 0 || world < TILE_SIZE * a - 90;
    if (dir != 0 && clear_ahead) k[dir < 0 ? KEY_LEFT : KEY_RIGHT] = true;
}

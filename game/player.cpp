// The rover's rules. Two roads that would trap the game are closed here: during the
// stage end (auto exit) the hazard probes are off, since the drive-off must finish;
// and a fall that passes the stage's ground rows without landing ends in a crash
// instead of probing rows outside the stage.
#include "game/player.h"

#include <algorithm>

#include "core/saturating_cast.h"
#include "game/explosions.h"
#include "game/game_services.h"
#include "game/game_session.h"
#include "game/missiles.h"
#include "game/object_pool.h"
#include "game/terrain.h"

// Moves the rover as a state machine stepped by player_update, which reads the jump key, counts
// down the fire delay, runs the step of the current state and turns the wheels. Steps change state
// through player_set_state, whose entry work sets speeds, wheel droop, sounds and effects. While
// driving, wheels and body follow the ground; in the air they hang by a fixed droop. Probes 64
// pixels below the rover's y decide between driving, landing and crashing. The respawn and
// stage-done states are left for the game's own state machine to act on.
Player game_player;

namespace {

bool jump_key() { return game_key(KEY_X) || game_key(KEY_RIGHT_SHIFT) || game_key(KEY_UP); }
bool left_key() { return game_key(KEY_LEFT) || game_key(KEY_A); }
bool right_key() { return game_key(KEY_RIGHT) || game_key(KEY_D); }

// Hazards end the life only in play; the stage end drives off whatever lies below.
bool crash_on_hazard(const Player& p) { return p.auto_exit != 1 && player_on_hazard(p); }

// The band row the probes read (13 while driving).
int32_t probe_band_row(const Player& p) { return trunc_to_i32((p.y + 64) / TILE_SIZE); }

void airborne_move(Player& p, double speed) {
    if (p.auto_exit == 1) p.x += speed;
    p.x = std::min(p.x + 0.35, PLAYER_MAX_X);
    p.y += p.vy;
    p.vy += 0.15;
    player_wheels_set(p, trunc_to_i32(p.wheel_droop), trunc_to_i32(p.y));
}

}  // namespace

void player_wheels_set(WheelGroup& w, int32_t droop, int32_t y) {
    for (int32_t& h : w.wheel_heights) h = droop + 31;
    // The body sinks by three times the droop, at most 8 pixels: a droop of 2 gives 6, the jump's
    // 9 gives 8.
    w.body_y = y + std::min(3 * droop, 8);
}

void player_body_y_update(WheelGroup& w, int32_t y) {
    int32_t sum = w.wheel_heights[0] + w.wheel_heights[1] + w.wheel_heights[2];
    // 93 is three wheels at their rest height of 31, so this is the sum of the three ground
    // offsets: heights 33, 33 and 33 give 6.
    w.body_y = y + std::min(sum - 93, 8);
}

void player_wheels_reset(WheelGroup& w, int32_t y) {
    for (int32_t& h : w.wheel_heights) h = 31;
    w.body_y = y + 8;
}

void player_wheels_follow(Player& p) {
    for (int i = 0; i < 3; ++i)
        p.wheel_heights[i] = terrain_ground_height(game_terrain, trunc_to_i32(p.x + 2 + 20 * i)) + 31;
    player_body_y_update(p, trunc_to_i32(p.y));
}

void player_wheels_spin(WheelGroup& w) {
    if (!w.crashed) {
        w.wheel_angle -= w.wheel_spin;
        if (w.wheel_angle < 0) w.wheel_angle += 359;
    }
    w.wheel_angles[0] = w.wheel_angle;
    w.wheel_angles[1] = w.wheel_angles[0] - 45;
    w.wheel_angles[2] = w.wheel_angles[1] - 45;
    for (int i = 1; i < 3; ++i)
        if (w.wheel_angles[i] < 0) w.wheel_angles[i] += 359;
}

bool player_on_hazard(const Player& p) {
    for (int off : {27, 32, 37})
        if (terrain_is_hazard_at(game_terrain, p.x + off, p.y + 64)) return true;
    return false;
}

bool player_over_ground(const Player& p) {
    for (int off : {16, 32, 48})
        if (terrain_is_ground_at(game_terrain, p.x + off, p.y + 64)) return true;
    return false;
}

void player_checkpoint_check(Player& p) {
    int32_t column = trunc_to_i32((trunc_to_i32(p.x) + game_terrain.scroll_x) / TILE_SIZE);
    if (column < 0 || column >= game_map.width) return;
    int32_t& cell = map_cell(PLAY_LAYER, column, game_terrain.stage_row + ROW_CHECKPOINTS);
    if (cell != TILE_CHECKPOINT) return;
    // The changed cell fails the test above from now on, so one marker counts once.
    cell = TILE_CHECKPOINT_TAKEN;
    // This is the scroll that puts the marker 96 pixels from the left of the screen, not the
    // marker's own position.
    p.checkpoint_x = column * TILE_SIZE - 96;
    p.checkpoint_stage = game_stage;
}

void player_put_at_start(Player& p) {
    p.x = p.start_x = PLAYER_START_X;
    p.y = p.start_y = PLAYER_START_Y;
    p.fire_cooldown = 0;
    p.body_y = 375;
    for (int32_t& h : p.wheel_heights) h = 31;
    player_wheels_follow(p);
    p.auto_exit = 0;
}

void player_set_state(Player& p, int32_t state) {
    switch (state) {
    case PLAYER_DRIVE:
        p.vy = 0;
        p.x = trunc_to_i32(p.x);
        p.alive = 1;
        p.crashed = 0;
        break;
    case PLAYER_JUMP:
        p.vy = -5.0;
        p.wheel_droop = 9;
        p.wheel_spin = 1;
        game_io.sound_play(1, 0.0, 0.25);
        break;
    case PLAYER_FALL:
        p.wheel_spin = 4;
        p.wheel_droop = 9;
        break;
    case PLAYER_LAND:
        p.y = PLAYER_LAND_Y;
        p.wheel_droop = 0;
        break;
    case PLAYER_CRASH:
    case PLAYER_DYING:
        p.crashed = 1;
        p.dying_timer = PLAYER_DYING_FRAMES;
        p.alive = 0;
        game_io.sound_play(state == PLAYER_CRASH ? 2 : 3, 0.0, 0.25);
        player_crash_effects(p);
        // PLAYER_CRASH is only a request and PLAYER_DYING is what gets stored, so a test for a
        // crash must look for the latter. The sound choice needs the requested value, so this
        // comes after it.
        state = PLAYER_DYING;
        break;
    case PLAYER_RESPAWN: player_put_at_start(p); break;
    default: break;
    }
    p.state = state;
}

void player_drive_step(Player& p) {
    p.wheel_spin = 24;
    if (left_key()) {
        if (p.x - 1.5 < 0) p.x = 0;
        else p.x -= 1.5, p.wheel_spin = 8;
    } else if (right_key()) {
        if (p.x + 1.5 > PLAYER_MAX_X) p.x = PLAYER_MAX_X;
        else p.x += 1.5, p.wheel_spin = 36;
    }
    // Goes before firing, because the shots start from body_y.
    player_wheels_follow(p);
    player_fire(p);
    // The count is 1 only on the first frame of a press, so holding the key does not repeat the
    // jump. The hazard test comes after it, so a crash wins over a jump.
    if (p.jump_held == 1) player_set_state(p, PLAYER_JUMP);
    if (crash_on_hazard(p)) player_set_state(p, PLAYER_CRASH);
}

void player_rise_step(Player& p, double speed) {
    player_fire(p);
    airborne_move(p, speed);
    // From -5 with 0.15 added each step, vy first exceeds 0 on the 34th step, about 86 pixels
    // higher up.
    if (p.vy > 0) player_set_state(p, PLAYER_FALL);
    player_checkpoint_check(p);
}

void player_fall_step(Player& p, double speed) {
    player_fire(p);
    airborne_move(p, speed);
    if (probe_band_row(p) > ROW_CHECKPOINTS) {  // fell past every landing row
        player_set_state(p, PLAYER_CRASH);
        return;
    }
    // Tested before the ground, so the rover crashes where both lie under it.
    if (crash_on_hazard(p)) {
        player_set_state(p, PLAYER_CRASH);
        return;
    }
    if (player_over_ground(p)) player_set_state(p, PLAYER_LAND);
}

// The touchdown takes an update of its own. The hazard is probed again after y changes, and
// driving resumes only if that probe finds none.
void player_land_step(Player& p) {
    if (crash_on_hazard(p)) {
        player_set_state(p, PLAYER_CRASH);
        return;
    }
    p.y += p.vy;
    p.vy = 0;
    player_wheels_set(p, trunc_to_i32(p.wheel_droop), trunc_to_i32(p.y));
    player_set_state(p, crash_on_hazard(p) ? PLAYER_CRASH : PLAYER_DRIVE);
}

void player_dying_step(Player& p) {
    p.dying_timer -= 1;
    // Tested first, so the last frame respawns without another burst; until then one comes
    // whenever the timer is a multiple of 15.
    if (p.dying_timer < 1) player_set_state(p, PLAYER_RESPAWN);
    else if (trunc_to_i32(p.dying_timer) % 15 == 0) player_crash_effects(p);
}

void player_exit_step(Player& p) {
    p.wheel_spin = 48;
    // PLAYER_MAX_X does not apply here, as the rover must leave the picture: from x 100 it takes
    // 136 updates to pass 640.
    p.x += 4;
    player_wheels_follow(p);
    if (p.x > 640) player_set_state(p, PLAYER_STAGE_DONE);
}

void player_update(Player& p, double speed, int32_t game_state) {
    // Stored first because player_fire reads it and shoots only in play.
    p.game_state = game_state;
    if (jump_key()) {
        int32_t held = p.jump_held + 1;
        p.jump_held = held > 100000 ? 0 : held;
    } else {
        p.jump_held = 0;
    }
    if (p.fire_cooldown > 0) p.fire_cooldown -= 1;
    switch (p.state) {
    case PLAYER_DRIVE:
        player_drive_step(p);
        player_checkpoint_check(p);
        // Checked only while driving, so a rover in the air has to come down first. A jump begun
        // in this same step is replaced by the exit.
        if (p.state != PLAYER_DYING && p.auto_exit == 1) player_set_state(p, PLAYER_EXIT);
        break;
    case PLAYER_JUMP: player_rise_step(p, speed); break;
    case PLAYER_FALL:
        player_fall_step(p, speed);
        player_checkpoint_check(p);
        break;
    case PLAYER_LAND: player_land_step(p); break;
    case PLAYER_DYING: player_dying_step(p); break;
    case PLAYER_EXIT: player_exit_step(p); break;
    default: break;
    }
    player_wheels_spin(p);
}

void player_draw_at(const Player& p, double x, double y) {
    game_io.draw_sprite(1, trunc_to_i32(x), p.body_y);
    for (int i = 0; i < 3; ++i)
        game_io.rotate_sprite(2, trunc_to_i32(x + 2 + 20 * i), trunc_to_i32(p.wheel_heights[i] + y), p.wheel_angles[i]);
}

void player_draw(const Player& p) { player_draw_at(p, p.x, p.y); }

int32_t player_state_get(const Player& p) { return p.state; }

int32_t player_body_y_get(const Player& p) { return p.body_y; }

// Stage numbers start at 0, so -1 matches none of them.
void player_checkpoint_clear(Player& p) { p.checkpoint_stage = p.checkpoint_x = -1.0; }

int32_t player_checkpoint_x_for_stage(const Player& p, int32_t stage) {
    return stage == p.checkpoint_stage ? trunc_to_i32(p.checkpoint_x) : -1;
}

void player_auto_exit_set(Player& p) { p.auto_exit = 1; }

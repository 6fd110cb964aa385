// The state machine. The stage-end frame also accepts a rover that ended up waiting
// to respawn (it crashed while driving off), so the stage end always finishes.
#include "game/game_state.h"

#include "core/program_end.h"
#include "game/aliens.h"
#include "game/explosions.h"
#include "game/game_media.h"
#include "game/game_services.h"
#include "game/missiles.h"
#include "game/particles.h"
#include "game/player.h"
#include "game/playing_frame.h"
#include "game/rocks.h"
#include "game/status_bar.h"
#include "game/terrain.h"

namespace {

// Runs the game as a loop of frames, each handled by the function of the current state. A change
// goes through game_set_state, which does the entry work, stores the state and then tells the
// observer. Outside play, the frame functions use screen_timer to decide when to leave. The states
// share the session record and globals such as the player, the terrain and the life count;
// entering get ready costs a life and rebuilds the world at the checkpoint. game_loop_start must
// succeed before the first frame.
GameStateObserver g_observer = nullptr;
GamePassHook g_pass_hook = nullptr;

// Sprite 100 holds what screen 0 draws (game_loop_start ties them together), so one sprite at 0,0
// is the whole play picture. Screen -1 stays selected afterwards.
void draw_play_screen_to_window() {
    game_io.use_screen(-1);
    game_io.draw_sprite(100, 0, 0);
    game_io.show_screen();
}

void enter_title(GameSession* s) {
    game_io.music_stop();
    game_io.use_screen(-1);
    game_io.load_background("sprites/title.png");
    game_io.show_screen();
    s->screen_timer = 0;
    s->blink = 0;
    // A new run begins at stage 0, so a checkpoint left over from stage 0 would match and skip the
    // start.
    player_checkpoint_clear(game_player);
    game_lives = START_LIVES;
    game_stage = 0;
    game_score = 0;
    terrain_init(game_terrain, 0, 0);
    map_checkpoints_reset(game_terrain);
    map_rock_markers_restore(game_terrain);
}

// False when no life is left and the lost screen was entered instead.
bool enter_get_ready(GameSession* s) {
    // START_LIVES is 3: three entries leave 2, 1 and 0, and the fourth gives -1 and the lost
    // screen, so a run has three tries.
    game_lives -= 1;
    if (game_lives < 0) {
        game_set_state(s, GAME_STATE_LOST);
        return false;
    }
    s->alien_chance = 90;
    s->paused = 0;
    s->pause_timer = 0;
    s->spawn_interval = 750;
    game_io.music_play("music/tune.mp3", true);
    // Without a checkpoint for this stage the result is -1, and one close to the map's left edge
    // can be negative too; both start at scroll 0.
    int32_t scroll = player_checkpoint_x_for_stage(game_player, game_stage);
    s->scroll_x = scroll < 0 ? 0 : scroll;
    terrain_init(game_terrain, s->scroll_x, game_stage * STAGE_ROWS);
    game_pools_reset();
    player_set_state(game_player, PLAYER_DRIVE);
    statusbar_sync_score(game_status_bar);
    // Counts down, unlike the other screens: 120 frames, two seconds at 60 frames a second.
    s->screen_timer = 120;
    s->blink = 0;
    return true;
}

void enter_picture_screen(GameSession* s, const char* picture) {
    game_io.load_background(picture);
    game_io.show_screen();
    s->screen_timer = 0;
}

}  // namespace

void game_state_observer_set(GameStateObserver observer) { g_observer = observer; }

void game_pass_hook_set(GamePassHook hook) { g_pass_hook = hook; }

void game_pools_reset() {
    missiles_dim(game_missiles);
    particles_dim(game_particles);
    aliens_dim(game_aliens);
    explosions_dim(game_explosions);
    rocks_dim(game_rocks);
}

void game_set_state(GameSession* s, int32_t state) {
    switch (state) {
    case GAME_STATE_TITLE: enter_title(s); break;
    case GAME_STATE_GET_READY:
        // The nested call has already stored the lost state and told the observer; going on would
        // overwrite it with get ready.
        if (!enter_get_ready(s)) return;
        break;
    case GAME_STATE_PLAYING: game_io.clear_screen(0); break;
    case GAME_STATE_STAGE_END: player_auto_exit_set(game_player); break;
    case GAME_STATE_LOST: enter_picture_screen(s, "sprites/gamelost.png"); break;
    case GAME_STATE_WON: enter_picture_screen(s, "sprites/gamewon.png"); break;
    default: break;
    }
    s->state = state;
    if (g_observer) g_observer(*s);
}

void title_screen(GameSession* s) {
    if (s->screen_timer % 15 == 0) s->blink = 1 - s->blink;
    game_io.draw_anim(22, s->blink, 256, 392);
    game_io.show_screen();
    s->screen_timer += 1;
    if (s->screen_timer > 49 && game_continue_key()) game_set_state(s, GAME_STATE_GET_READY);
}

void get_ready_screen(GameSession* s) {
    if (s->screen_timer % 20 == 0) s->blink = 1 - s->blink;
    game_io.use_screen(0);
    terrain_draw_parallax(game_terrain, s->scroll_x);
    // Besides placing the rover this clears auto_exit, without which it would drive off again at
    // the start of the next stage.
    player_put_at_start(game_player);
    player_draw(game_player);
    statusbar_roll_score(game_status_bar);
    statusbar_draw_record(game_status_bar);
    game_io.draw_anim(21, s->blink, 242, 150);
    draw_play_screen_to_window();
    s->screen_timer -= 1;
    if (s->screen_timer <= 0) game_set_state(s, GAME_STATE_PLAYING);
}

// After a toggle the key is not read for 20 calls, so a held key flips the pause on every 21st
// frame and not on each one.
void session_pause_toggle(GameSession* s) {
    if (s->pause_timer > 0) {
        s->pause_timer -= 1;
    } else if (game_key(KEY_P)) {
        s->pause_timer = 20;
        s->paused = !s->paused;
    }
}

void game_playing_step(GameSession* s) {
    session_pause_toggle(s);
    if (!s->paused) game_world_update(s);
    game_draw_frame(s);
    if (game_player.state == PLAYER_RESPAWN) game_set_state(s, GAME_STATE_GET_READY);
}

void stage_end_screen(GameSession* s) {
    terrain_draw_parallax(game_terrain, s->scroll_x);
    player_update(game_player, 0.0, GAME_STATE_STAGE_END);
    player_draw(game_player);
    game_io.show_screen();
    s->screen_timer += 1;
    bool gone = game_player.state == PLAYER_STAGE_DONE || game_player.state == PLAYER_RESPAWN;
    if (s->screen_timer > 49 && gone) {
        // Entering get ready takes a life, so this one pays for the next stage: 2 becomes 3, then
        // 2 again.
        game_lives += 1;
        int32_t finished = game_stage;
        game_stage += 1;
        player_checkpoint_clear(game_player);
        game_set_state(s, finished >= STAGE_COUNT - 1 ? GAME_STATE_WON : GAME_STATE_GET_READY);
    }
}

namespace {

void picture_screen_update(GameSession* s) {
    game_io.show_screen();
    s->screen_timer += 1;
    // Leaves on the key from frame 50, or by itself on frame 301.
    if ((s->screen_timer > 49 && game_continue_key()) || s->screen_timer > 300) game_set_state(s, GAME_STATE_TITLE);
}

}  // namespace

void lost_screen_update(GameSession* s) { picture_screen_update(s); }

void won_screen_update(GameSession* s) { picture_screen_update(s); }

void game_frame(GameSession* s) {
    switch (s->state) {
    case GAME_STATE_TITLE: title_screen(s); break;
    case GAME_STATE_GET_READY: get_ready_screen(s); break;
    case GAME_STATE_PLAYING: game_playing_step(s); break;
    case GAME_STATE_STAGE_END: stage_end_screen(s); break;
    case GAME_STATE_LOST: lost_screen_update(s); break;
    case GAME_STATE_WON: won_screen_update(s); break;
    default: break;
    }
}

bool game_loop_start(GameSession* s) {
    if (game_load_media() == 0.0) return false;
    game_io.clear_screen(0);
    game_io.grab_sprite(100, 0, 0, 640, 480);
    game_io.create_screen(0, 100, 640, 480);
    game_io.limit_fps(60, 0);
    game_set_state(s, GAME_STATE_TITLE);
    game_running = 1;
    return true;
}

void game_end_without_map() {
    // Without its map the game cannot run: end now, and say so in the status.
    program_end_mark_fatal(3);
    program_end();
}

void game_state_loop(GameSession* s) {
    if (!game_loop_start(s)) game_end_without_map();
    while (game_running) {
        // The hook comes first, so what it changes in the session counts for this same pass.
        if (g_pass_hook) g_pass_hook(*s);
        game_frame(s);
    }
}

// The playing frame. The speed used to move things is the one decided in the
// previous frame, so the frame of a death still moves objects while the scroll stops.
#include "game/playing_frame.h"

#include "core/random.h"
#include "core/rt_math.h"
#include "core/saturating_cast.h"
#include "game/aliens.h"
#include "game/collisions.h"
#include "game/explosions.h"
#include "game/game_services.h"
#include "game/game_state.h"
#include "game/missiles.h"
#include "game/object_pool.h"
#include "game/particles.h"
#include "game/player.h"
#include "game/rocks.h"
#include "game/status_bar.h"
#include "game/terrain.h"

// Advances the world by one frame and draws it. The update moves everything at the session's
// stored speed, runs the hit tests on the new positions, then sets the next speed and adds it to
// the scroll. Drawing also carries data: terrain_draw_parallax copies the session's scroll into
// game_terrain, where rock_spawner reads it in a later update.
void game_alien_spawn_check(GameSession* s) {
    if (int_mod(s->scroll_x, s->spawn_interval) != 0) return;
    int32_t x = random_int(447) + 64;
    int32_t r = random_int(99);
    // Each kind 0 spawn lowers the threshold, from 90 to 50, 10 and then -30, which no roll of 0
    // or more can pass. So after three of them in a row a kind 1 alien must follow, and it
    // restores 90.
    if (r < s->alien_chance) {
        alien_spawn(game_aliens, 0, {double(x), -48}, 0.1);
        s->alien_chance -= 40;
    } else {
        alien_spawn(game_aliens, 1, {double(x), -32}, 0.1);
        s->alien_chance = 90;
    }
    s->spawn_interval -= 5;
}

void game_world_update(GameSession* s) {
    const double speed = s->scroll_speed;
    player_update(game_player, speed, s->state);
    missiles_update_all(game_missiles);
    particles_update_all(game_particles, speed * 0.5);
    aliens_update_all(game_aliens);
    explosions_update(game_explosions, speed);
    rock_spawner(game_terrain);
    rocks_scroll_all(game_rocks, speed);
    missiles_vs_aliens();
    alien_missiles_vs_player();
    rocks_vs_player();
    missiles_vs_rocks();
    // Read after the hit tests, so a rover they mark as not alive already gets no scroll step in
    // this frame.
    s->scroll_speed = game_player.alive == 1 ? 2.0 : 0.0;
    int32_t scroll = trunc_to_i32(s->scroll_x + s->scroll_speed);
    if (scroll > STAGE_SCROLL_LIMIT) {
        // Held exactly at the limit, so the scroll stored for drawing cannot overshoot it.
        s->scroll_x = STAGE_SCROLL_LIMIT;
        game_set_state(s, GAME_STATE_STAGE_END);
    } else {
        s->scroll_x = scroll;
    }
    game_alien_spawn_check(s);
    statusbar_roll_score(game_status_bar);
}

void game_draw_frame(GameSession* s) {
    game_io.use_screen(0);
    terrain_draw_parallax(game_terrain, s->scroll_x);
    missiles_draw_all(game_missiles);
    player_draw(game_player);
    aliens_draw_all(game_aliens);
    rocks_draw_all(game_rocks);
    explosions_draw_all(game_explosions);
    statusbar_draw_record(game_status_bar);
    particles_draw_all(game_particles);
    game_io.use_screen(-1);
    game_io.draw_sprite(100, 0, 0);
    game_io.show_screen();
}

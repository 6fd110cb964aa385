// One frame of play: the world update in its fixed order (rover, shots, particles,
// aliens, explosions, rocks, hit tests, scroll, alien spawning) and the frame drawing.
#pragma once

#include "game/game_session.h"

void game_world_update(GameSession* s);
void game_draw_frame(GameSession* s);
// The alien spawn test of a frame at the session's scroll.
void game_alien_spawn_check(GameSession* s);

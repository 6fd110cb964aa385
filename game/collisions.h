// The four hit tests of a playing frame, run after everything moved and before the
// scroll advances: shots against aliens, alien shots and rocks against the rover,
// shots against rocks.
#pragma once

void missiles_vs_aliens();
void alien_missiles_vs_player();
void rocks_vs_player();
void missiles_vs_rocks();

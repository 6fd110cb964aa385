// A pilot that plays the game by its own rules: holds fire, taps jump on the first
// driving frame within 50 pixels of the next hazard run, steers away from falling
// alien shots, presses continue on the title. Used for the demo run
// (DUNEWALKER_DEMO=1) and by the tests that drive the game loop.
#pragma once

#include <array>

#include "game/game_session.h"

struct Autopilot {
    std::array<bool, 256> keys{};
    bool dodge = true;  // steer away from alien shots
};

// Decides the keys for the coming pass of the loop.
void autopilot_think(Autopilot& pilot, const GameSession& s);

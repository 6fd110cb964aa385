// The open joystick record shared by platform/joystick.cpp and
// platform/haptic.cpp; nothing outside platform/ sees it.
#pragma once

#include <SDL.h>

struct PlatformJoystick {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;  // when the layout is known
    SDL_Haptic* haptic = nullptr;
    bool haptic_tried = false;
    int effect = -1;
};

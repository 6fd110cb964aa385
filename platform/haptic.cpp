// Constant-force effects over SDL's haptic API. One effect is kept per
// joystick and destroyed before the next, so the device's few effect slots
// never run out.
#include "platform/haptic.h"

#include "platform/joystick_device.h"

namespace {
// Opens the device once and caches the outcome. The flag is set before the attempt, so a joystick
// without force feedback, or one asked while the haptic subsystem is down, gives null from then on
// without another try.
SDL_Haptic* haptic_of(PlatformJoystick* p) {
    if (!p || !p->joystick) return nullptr;
    if (!p->haptic_tried) {
        p->haptic_tried = true;
        if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(p->joystick) == SDL_TRUE)
            p->haptic = SDL_HapticOpenFromJoystick(p->joystick);
    }
    return p->haptic;
}
}  // namespace

bool platform_haptic_supported(PlatformJoystick* p) {
    SDL_Haptic* h = haptic_of(p);
    return h && (SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT) != 0;
}

bool platform_haptic_play_constant(PlatformJoystick* p, int32_t dir_x, int32_t dir_y, int32_t magnitude,
                                   uint32_t length_ms, uint32_t iterations) {
    if (!platform_haptic_supported(p)) return false;
    // Not null here: the support check above has opened the device through haptic_of.
    SDL_Haptic* h = p->haptic;
    SDL_HapticStopAll(h);
    if (p->effect >= 0) {
        SDL_HapticDestroyEffect(h, p->effect);
        // Back to -1, which means no effect, so that a failed creation below leaves no freed id to
        // be destroyed again.
        p->effect = -1;
    }
    // Full gain where the device has one, so the strength rests on the level set below.
    if (SDL_HapticQuery(h) & SDL_HAPTIC_GAIN) SDL_HapticSetGain(h, 100);
    SDL_HapticEffect e{};
    e.type = SDL_HAPTIC_CONSTANT;
    e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    e.constant.direction.dir[0] = dir_x;
    e.constant.direction.dir[1] = dir_y;
    e.constant.length = length_ms;
    if (magnitude < 0) magnitude = 0;
    if (magnitude > 10000) magnitude = 10000;
    // The clamp above keeps the result within Sint16: 10000 gives 32767, and 5000 gives 16383 as
    // the division truncates.
    e.constant.level = static_cast<Sint16>(magnitude * 32767 / 10000);
    int id = SDL_HapticNewEffect(h, &e);
    if (id < 0) return false;
    // Kept before the effect is run, so that one that fails to start is still freed by the next
    // play or by the release.
    p->effect = id;
    return SDL_HapticRunEffect(h, id, iterations == 0xFFFFFFFFu ? SDL_HAPTIC_INFINITY : iterations) == 0;
}

// The effect goes before the device it lives on. haptic_tried stays set, so a later haptic_of on
// this joystick returns null and does not reopen the device.
void platform_haptic_release(PlatformJoystick* p) {
    if (!p) return;
    if (p->haptic) {
        if (p->effect >= 0) SDL_HapticDestroyEffect(p->haptic, p->effect);
        SDL_HapticClose(p->haptic);
    }
    p->haptic = nullptr;
    p->effect = -1;
}

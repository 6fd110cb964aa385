// Joysticks over SDL. Known controllers are read through their mapping (left
// stick X/Y, triggers Z/Rz, right stick Rx/Ry, d-pad as the hat); others by
// raw axis, hat and button order.
#include "platform/joystick.h"

#include "platform/haptic.h"
#include "platform/joystick_device.h"

namespace {
// Counts successful inits not yet matched by a quit. The SDL subsystems start when it leaves 0 and
// stop when it returns there; counting and opening devices are refused while it is 0.
int g_refs = 0;

// Turns a hat's direction bits into hundredths of a degree, clockwise from up: right and down
// together give 13500. A centred hat, or bits that form no direction, gives 0xFFFFFFFF.
uint32_t pov_of_hat(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 0xFFFFFFFFu;
    }
}

// The inverse of pov_of_hat, for exact values only: 4500 gives right and up, while 4600 falls to
// centred like any other unlisted number.
Uint8 hat_of_pov(uint32_t pov) {
    switch (pov) {
        case 0: return SDL_HAT_UP;
        case 4500: return SDL_HAT_RIGHTUP;
        case 9000: return SDL_HAT_RIGHT;
        case 13500: return SDL_HAT_RIGHTDOWN;
        case 18000: return SDL_HAT_DOWN;
        case 22500: return SDL_HAT_LEFTDOWN;
        case 27000: return SDL_HAT_LEFT;
        case 31500: return SDL_HAT_LEFTUP;
        default: return SDL_HAT_CENTERED;
    }
}

// Fills only what a mapped controller has: six axes, seventeen buttons and the first hat. The
// remaining entries keep what platform_joystick_read put there beforehand. The triggers land in
// axes 2 and 5, around the right stick in 3 and 4.
void read_controller(SDL_GameController* c, PlatformJoystickState* out) {
    static const SDL_GameControllerAxis axes[6] = {SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,
                                                   SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_RIGHTX,
                                                   SDL_CONTROLLER_AXIS_RIGHTY,      SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    for (int i = 0; i < 6; ++i) out->axes[i] = SDL_GameControllerGetAxis(c, axes[i]);
    out->axis_count = 6;
    // The usual order of such pads' buttons on the older joystick interfaces.
    static const SDL_GameControllerButton buttons[] = {
        SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,     SDL_CONTROLLER_BUTTON_MISC1,
        SDL_CONTROLLER_BUTTON_PADDLE1,   SDL_CONTROLLER_BUTTON_PADDLE2,    SDL_CONTROLLER_BUTTON_PADDLE3,
        SDL_CONTROLLER_BUTTON_PADDLE4,   SDL_CONTROLLER_BUTTON_TOUCHPAD};
    int n = 0;
    // Each button keeps its fixed place even when the pad lacks it, since SDL reports a missing
    // one as not pressed: A is always 0 and the touchpad always 16.
    for (SDL_GameControllerButton b : buttons) out->buttons[n++] = SDL_GameControllerGetButton(c, b) ? 1 : 0;
    Uint8 hat = 0;
    // The d-pad's four buttons are joined into hat bits, so up with right becomes 4500. Opposite
    // directions held together match no case in pov_of_hat and read as centred.
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    out->hats[0] = pov_of_hat(hat);
}

// Copies the device's own order, cut to 8 axes, 4 hats and 32 buttons; whatever lies beyond is
// dropped. A negative count, SDL's sign of failure, runs no loop and leaves axis_count at 0.
void read_joystick(SDL_Joystick* j, PlatformJoystickState* out) {
    int axes = SDL_JoystickNumAxes(j);
    if (axes > 8) axes = 8;
    for (int i = 0; i < axes; ++i) out->axes[i] = SDL_JoystickGetAxis(j, i);
    out->axis_count = axes > 0 ? axes : 0;
    int hats = SDL_JoystickNumHats(j);
    for (int i = 0; i < hats && i < 4; ++i) out->hats[i] = pov_of_hat(SDL_JoystickGetHat(j, i));
    int buttons = SDL_JoystickNumButtons(j);
    for (int i = 0; i < buttons && i < 32; ++i) out->buttons[i] = SDL_JoystickGetButton(j, i) ? 1 : 0;
}
}  // namespace

// Each call that returns true needs one platform_joystick_quit. A failed start leaves the count at
// 0, so a later call tries again.
bool platform_joystick_init() {
    if (g_refs > 0) {
        ++g_refs;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
    // Force feedback is optional: a machine without it still has joysticks.
    SDL_InitSubSystem(SDL_INIT_HAPTIC);
    g_refs = 1;
    return true;
}

void platform_joystick_quit() {
    // A quit without a matching init returns before the decrement, so the count never goes below
    // 0.
    if (g_refs <= 0 || --g_refs > 0) return;
    // Asked first because the haptic start in init may have failed without failing the init.
    if (SDL_WasInit(SDL_INIT_HAPTIC)) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
}

int32_t platform_joystick_count() {
    if (g_refs <= 0) return 0;
    int n = SDL_NumJoysticks();
    return n > 0 ? n : 0;
}

// Prefers the mapped controller; when there is no mapping or it fails to open, the plain joystick
// is tried. The caller owns the result and gives it back through platform_joystick_close.
PlatformJoystick* platform_joystick_open(int32_t index) {
    if (g_refs <= 0) return nullptr;
    auto* p = new PlatformJoystick();
    if (SDL_IsGameController(index)) {
        p->controller = SDL_GameControllerOpen(index);
        // This handle belongs to the controller, which is why closing the joystick closes one of
        // the two and not both.
        if (p->controller) p->joystick = SDL_GameControllerGetJoystick(p->controller);
    }
    if (!p->joystick) p->joystick = SDL_JoystickOpen(index);
    if (!p->joystick) {
        delete p;
        return nullptr;
    }
    return p;
}

void platform_joystick_close(PlatformJoystick* p) {
    if (!p) return;
    // Must come first: the haptic device was opened from this joystick, which has to be open
    // still.
    platform_haptic_release(p);
    if (p->controller) {
        SDL_GameControllerClose(p->controller);
    } else if (p->joystick) {
        SDL_JoystickClose(p->joystick);
    }
    delete p;
}

const char* platform_joystick_name(PlatformJoystick* p) {
    const char* n = p && p->joystick ? SDL_JoystickName(p->joystick) : nullptr;
    return n ? n : "";
}

// Uses the controller's name when there is one, and otherwise the joystick's, so the result is
// never null.
const char* platform_joystick_product_name(PlatformJoystick* p) {
    const char* n = p && p->controller ? SDL_GameControllerName(p->controller) : nullptr;
    return n ? n : platform_joystick_name(p);
}

bool platform_joystick_read(PlatformJoystick* p, PlatformJoystickState* out) {
    *out = PlatformJoystickState{};
    // A zeroed hat would mean up, so hats start as centred. On false the caller thus gets a
    // neutral state with nothing pressed.
    for (uint32_t& h : out->hats) h = 0xFFFFFFFFu;
    if (!p || !p->joystick) return false;
    // Refreshes SDL's device state here, so reading does not depend on an event loop having run.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(p->joystick)) return false;
    if (p->controller) {
        read_controller(p->controller, out);
    } else {
        read_joystick(p->joystick, out);
    }
    return true;
}

// Returns the new device's index, to be passed to platform_joystick_open, or a negative number on
// failure.
int32_t platform_joystick_attach_virtual(int32_t axes, int32_t buttons, int32_t hats) {
    return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
}

int32_t platform_joystick_attach_virtual_controller(const char* name) {
    SDL_VirtualJoystickDesc d{};
    // SDL checks this to know which layout of the struct it has been given.
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 6;
    d.nbuttons = 15;
    // No hat, because in SDL's standard controller order the d-pad takes buttons 11 to 14 of the
    // fifteen.
    d.nhats = 0;
    d.name = name;
    return SDL_JoystickAttachVirtualEx(&d);
}

bool platform_joystick_detach_virtual(int32_t index) { return SDL_JoystickDetachVirtual(index) == 0; }

// SDL applies a virtual value at its next joystick update, so it shows in the following
// platform_joystick_read; buttons and hats behave alike.
bool platform_joystick_set_virtual_axis(PlatformJoystick* p, int32_t axis, int16_t value) {
    return p && SDL_JoystickSetVirtualAxis(p->joystick, axis, value) == 0;
}

bool platform_joystick_set_virtual_button(PlatformJoystick* p, int32_t button, bool down) {
    return p && SDL_JoystickSetVirtualButton(p->joystick, button, down ? 1 : 0) == 0;
}

// Takes the same hundredths of a degree that a read reports; an unlisted value centres the hat.
bool platform_joystick_set_virtual_hat(PlatformJoystick* p, int32_t hat, uint32_t pov) {
    return p && SDL_JoystickSetVirtualHat(p->joystick, hat, hat_of_pov(pov)) == 0;
}

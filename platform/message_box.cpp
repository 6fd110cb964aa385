// Warning boxes through SDL, behind the dialog switches and a test hook.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/dialog_switches.h"
#include "platform/window.h"

namespace {
// Null means the real box or the error stream is used.
PlatformMessageBoxFn g_hook = nullptr;
}  // namespace

void platform_message_box_set_hook(PlatformMessageBoxFn hook) { g_hook = hook; }

void platform_message_box(const char* caption, const char* text) {
    // The hook comes before the conversion and the dialog switches, so it receives the caller's
    // own Windows-1252 pointers even when boxes are off.
    if (g_hook) {
        g_hook(caption, text);
        return;
    }
    const std::string c = platform_cp1252_to_utf8(caption);
    const std::string t = platform_cp1252_to_utf8(text);
    // The switch is tested first so that no box opens when they are off. A box SDL fails to show
    // also ends up on the error stream, so the warning is not lost.
    if (platform_message_boxes_off() ||
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, c.c_str(), t.c_str(), nullptr) != 0) {
        std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
        std::fflush(stderr);
    }
}

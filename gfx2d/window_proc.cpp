// The game window's procedure: deactivation pauses (when auto-pause is on),
// activation resumes, and closing the window ends the program.
#include "gfx2d/window_proc.h"

#include <string>

#include "core/program_end.h"
#include "core/runtime_record.h"
#include "platform/window.h"

// Turns a window message into a decision without touching any state, then carries that decision
// out in a separate step. A fresh decision means no pause change, no ending and result 0, and a
// case changes only what it needs. Pausing and the title text go through the shared hooks, so
// these must be installed before messages can pause anything.
WindowProcDecision window_proc_decide(WindowMessage message, bool debug_mode) {
    WindowProcDecision d;
    switch (message) {
        case WindowMessage::Activate:
            if (!debug_mode) d.pause = WindowProcDecision::Pause::Resume;
            break;
        case WindowMessage::Deactivate:
            if (!debug_mode) d.pause = WindowProcDecision::Pause::Pause;
            break;
        case WindowMessage::Close:
            d.end_program = true;
            break;
        case WindowMessage::EraseBackground:
            d.result = 1;  // nothing to erase: every frame covers the window
            break;
        case WindowMessage::ScreenSave:
        case WindowMessage::MonitorPower:
            d.refused = true;
            break;
        case WindowMessage::SysKeyUp:
        case WindowMessage::Other:
            break;
    }
    return d;
}

namespace {
WindowMessageHooks g_hooks;

void set_paused(int flag) {
    if (g_hooks.set_paused) g_hooks.set_paused(flag);
}
std::string title() {
    // A missing hook and a null title both end as an empty string, because a std::string must not
    // be built from null.
    const char* t = g_hooks.title ? g_hooks.title() : nullptr;
    return t ? t : "";
}
}  // namespace

void window_message_set_hooks(const WindowMessageHooks& hooks) { g_hooks = hooks; }
const WindowMessageHooks& window_message_hooks() { return g_hooks; }

int32_t window_procedure(WindowHandle window, WindowMessage message) {
    const WindowProcDecision d = window_proc_decide(message, g_project_settings.debug_mode != 0);
    if (d.pause == WindowProcDecision::Pause::Pause) {
        set_paused(1);
        // The flag is read back after the hook ran, so the mark appears only if the runtime really
        // is paused.
        if (g_runtime.paused) {
            // Built from the unmarked title each time, so repeated deactivations cannot stack
            // suffixes.
            const std::string marked = title() + PAUSE_TITLE_SUFFIX;
            platform_window_set_title(g_runtime.main_window, marked.c_str());
        }
    } else if (d.pause == WindowProcDecision::Pause::Resume) {
        set_paused(0);
        if (!g_runtime.paused) platform_window_set_title(g_runtime.main_window, title().c_str());
    }
    if (d.end_program) {
        program_end();
    }
    (void)window;
    return d.result;
}

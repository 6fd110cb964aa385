// The game window's procedure: what each window message does to the
// runtime. The decision is a pure function of the message, so it is tested
// without a window; `window_procedure` carries it out.
#pragma once

#include <cstdint>

#include "platform/window.h"

enum class WindowMessage : uint8_t {
    Activate,    // the window became the active one (also by a click)
    Deactivate,  // another window became active
    Close,       // the user closed the window
    EraseBackground,
    SysKeyUp,      // release of Alt or F10
    ScreenSave,    // the system wants the screen saver
    MonitorPower,  // the system wants to power the monitor down
    Other,
};

// The title suffix while the runtime is paused.
inline constexpr const char PAUSE_TITLE_SUFFIX[] = " <pause>";

struct WindowProcDecision {
    enum class Pause : uint8_t { Keep, Pause, Resume } pause = Pause::Keep;
    bool end_program = false;
    bool refused = false;  // the system's request (screen saver, power-down) is refused
    int32_t result = 0;
};

// What the message does; deactivation and activation change nothing while
// the program runs in debug mode.
WindowProcDecision window_proc_decide(WindowMessage message, bool debug_mode);

// What the window's messages reach above the graphics: the runtime's pausing,
// the window title without the pause mark, and the queue of typed characters.
// The frame installs them at start-up; an unset hook is skipped.
struct WindowMessageHooks {
    void (*set_paused)(int flag) = nullptr;
    const char* (*title)() = nullptr;
    void (*typed_utf8)(const char* utf8) = nullptr;
    void (*typed_char)(int key_char) = nullptr;
};
void window_message_set_hooks(const WindowMessageHooks& hooks);
const WindowMessageHooks& window_message_hooks();

// Carries a message out: pauses or resumes the runtime and marks the title
// of the main window, or ends the program on close. Returns the result.
int32_t window_procedure(WindowHandle window, WindowMessage message);

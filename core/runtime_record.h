// The runtime's process-wide record: the settings the program fixes before
// start-up and the one RuntimeState that start-up fills and shutdown empties.
// Plain data every layer reads, so it sits low; the objects it points at are
// only named here, each owned and made by its own subsystem through the frame.
#pragma once

#include <cstdint>

#include "platform/window.h"

class OpenGLRainbows;
class Rainbows3D;
struct NetSession;
struct InputDevices;
class SoundManager;
struct SoundEntry;

// A sub of the program's table; its result is never looked at.
using NamedSubFn = double (*)();

// Values the program fixes in `project_settings` before start-up. The
// window title is the `title_string_get` static, not a field here.
struct ProjectSettings {
    std::int32_t screen_width = 640;
    std::int32_t screen_height = 480;
    std::int32_t fullscreen = 0;     // 0 windowed, 1 fullscreen
    std::int32_t mouse_mode = 0;     // 0 system cursor, else relative mouse
    std::int32_t frame_rate = 60;
    std::int32_t debug_mode = 0;
    std::int32_t multisample_samples = 0;
};

// The runtime's process-wide state. Object pointers are null before
// start-up and after shutdown. The last error code, the line markers and
// the two media-archive records live in core (core/error.h) and files
// (files/media_archive.h), beside their users.
// The start-up offset lives with the clock (core/timers.h), its one user.
struct RuntimeState {
    OpenGLRainbows* graphics = nullptr;
    Rainbows3D* scene_3d = nullptr;
    NetSession* net_session = nullptr;
    InputDevices* input = nullptr;
    SoundManager* sound_manager = nullptr;
    SoundEntry* sound_slots = nullptr;  // SOUND_SLOT_COUNT entries
    WindowHandle main_window = 0;
    std::int32_t desktop_width = 0;
    std::int32_t desktop_height = 0;
    std::int32_t current_font = 0;
    std::int32_t paused = 0;
    std::int32_t auto_pause = 1;
    std::int32_t escape_ends_program = 1;
    std::int32_t bring_to_front_request = 0;
    double last_frame_time = 0.0;      // ms on timer_elapsed_ms
    double previous_frame_time = 0.0;
    std::int32_t debug_position = 0;
    // The cached "TRM_WIN32_MSG" lookup: -1 not looked up, 0 absent, 1 found.
    NamedSubFn win32_msg_sub = nullptr;
    std::int32_t win32_msg_sub_state = -1;
    std::int32_t quit_sub_called = 0;
};

extern ProjectSettings g_project_settings;
extern RuntimeState g_runtime;

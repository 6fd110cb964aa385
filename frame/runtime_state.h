// The runtime's process-wide state: the settings the program fixes before
// start-up, the one RuntimeState record that start-up fills and shutdown
// empties, the program's table of subs callable by name, and the small
// accessors other parts use. Plain data on purpose: every subsystem reads it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/window.h"

class OpenGLRainbows;
class Rainbows3D;
struct NetSession;
struct InputDevices;
class SoundManager;
struct SoundEntry;
struct RtString;

// A sub of the program's table; its result is never looked at.
using NamedSubFn = double (*)();

// One entry of the program's table. The table ends with a null function.
struct NamedSub {
    NamedSubFn function;
    const char* name;  // matched exactly, case included
};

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
// (files/media_archive.h): those layers may not reach up into the frame.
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

// ---- Subs found by name -------------------------------------------------
// The table in use; the program's own (`program_named_subs`) unless a test
// installed another. Null restores the program's.
const NamedSub* named_sub_table();
void named_sub_table_set(const NamedSub* table);

// First entry whose name equals `name` exactly, before the terminating
// null function; null when none.
NamedSubFn named_sub_find(std::string_view name);
NamedSubFn named_sub_find(const RtString& name);

// Calls the sub when found (1), else 0; a miss other than "TRM_ON_QUIT"
// and "TRM_WIN32_MSG" tells an attached debugger.
int call_sub_by_name(std::string_view name);
int call_sub_by_name(const RtString& name);

// Runs the named sub again and again until it (or something it calls)
// asks for another loop sub or for none (empty name).
void loop_sub_run_by_name(std::string_view name);
void loop_sub_run_by_name(const RtString& name);

// Pausing: the window procedure passes 1 on deactivation, 0 on activation.
void runtime_set_paused(int flag);
void auto_pause_enable(int flag);
void win32_msg_callback_call();
// The "TRM_WIN32_MSG" sub, looked up on first need and cached (or null).
NamedSubFn win32_msg_sub_get();
// The same as the message pump takes it: a callback that calls the sub, or
// null when the program has none.
using MessageCallback = void (*)();
MessageCallback win32_msg_pump_callback();

// ---- Accessors and statics ----------------------------------------------
// (`error_code_clear` is core's, core/error.h.)
RtString& command_line_string_get();
void command_line_string_set(const char* text);
RtString command_line_string_copy();
RtString& title_string_get();
RtString& window_title_copy_get();
void screen_size_get(int* width, int* height);
void debug_position_set(int position, int line);
WindowHandle main_window_get();
int graphics_restore_textures_hook(int flag);
void trm_notify_screen_size(int width, int height);

// Escape flag: whether ESC ends the program at the end of a frame.
void escape_flag_set(int flag);
int escape_flag_get();

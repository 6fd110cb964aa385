// The frame's side of the runtime's process-wide state: the program's table
// of subs callable by name, pausing, and the small accessors other parts use.
// The record itself (g_runtime, g_project_settings) is core's.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/runtime_record.h"

struct RtString;

// One entry of the program's table. The table ends with a null function.
struct NamedSub {
    NamedSubFn function;
    const char* name;  // matched exactly, case included
};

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

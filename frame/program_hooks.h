// What the runtime needs of the program built on it: its settings, its main
// routine, its table of subs callable by name and its exit hook. The game
// defines them; the runtime carries weak stand-ins so that tests and tools
// link without a game.
#pragma once

#include "frame/runtime_state.h"

// Fixes `g_project_settings` and the title (`title_string_get`) before start-up.
// The command line (`command_line_string_get`) is set already, so a program
// can refuse a wrong one here, before a window opens.
void project_settings();
// The program's main routine: runs its own loop, calling `show_screen` once
// per frame, and returns when the program is done.
int game_main();
// The program's subs found by name; ends with a null function.
const NamedSub* program_named_subs();
// Called once at program end, after the file channels are closed.
void game_exit_hook();
// The program's build stamp, fixed build identifier and version text, which
// the platform query hands out unchanged (stand-ins answer "").
RtString build_info_compiled();
RtString build_info_host_id();
RtString build_info_version();

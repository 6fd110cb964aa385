// The game's side of the runtime's entry: its settings, its main routine, the exit
// hook, its (empty) table of subs by name and the build information it reports.
#pragma once

#include "core/rt_string.h"
#include "frame/program_hooks.h"

void game_globals_init();
RtString build_info_compiled();
RtString build_info_host_id();
RtString build_info_version();

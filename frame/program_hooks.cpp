// Weak stand-ins for the program's hooks: a runtime linked without a game
// (tests, tools) starts with the default settings, runs no game and finds no
// sub by name, and has no build stamp. A program's own definitions replace
// them at link time.
#include "frame/program_hooks.h"

#include "core/rt_string.h"

namespace {
const NamedSub kNoSubs[] = {{nullptr, nullptr}};
}

__attribute__((weak)) void project_settings() {}
__attribute__((weak)) int game_main() { return 0; }
__attribute__((weak)) const NamedSub* program_named_subs() { return kNoSubs; }
__attribute__((weak)) void game_exit_hook() {}
__attribute__((weak)) RtString build_info_compiled() { return RtString(); }
__attribute__((weak)) RtString build_info_host_id() { return RtString(); }
__attribute__((weak)) RtString build_info_version() { return RtString(); }

// Program end: runs the installed shutdown once, then leaves the process.
#include "core/program_end.h"

#include <cstdio>
#include <cstdlib>

namespace {
ProgramEndHook g_hook = nullptr;
bool g_ending = false;
int g_fatal_code = 0;
}  // namespace

void program_end_set_hook(ProgramEndHook hook) { g_hook = hook; }

void program_end_mark_fatal(int code) {
    if (g_fatal_code == 0) g_fatal_code = code;
}

void program_end() {
    // A failure inside the shutdown may call us again: leave at once then.
    if (!g_ending) {
        g_ending = true;
        if (g_hook) g_hook();
        std::fputs("exit\n", stdout);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(g_fatal_code != 0 ? 1 : 0);
}

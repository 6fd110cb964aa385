// The paused state: the window procedure pauses on deactivation and resumes
// on activation; the flag changes before the program's sub is told, so the
// sub sees the new state.
#include "frame/runtime_state.h"

void runtime_set_paused(int flag) {
    int effective = g_runtime.auto_pause ? flag : 0;
    if (effective) {
        if (g_runtime.paused == 1) return;
        g_runtime.paused = 1;
        call_sub_by_name("TRM_ON_PAUSE");
    } else {
        if (g_runtime.paused == 0) return;
        g_runtime.paused = 0;
        call_sub_by_name("TRM_ON_RESUME");
    }
}

void auto_pause_enable(int flag) {
    g_runtime.auto_pause = flag != 0 ? 1 : 0;
    if (!flag && g_runtime.paused) {
        g_runtime.paused = 0;
        call_sub_by_name("TRM_ON_RESUME");
    }
}

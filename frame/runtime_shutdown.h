// The runtime's shutdown: everything start-up made, released in a fixed
// order, between the "Shut down TRM" and "trm is shut down" log lines.
#pragma once

// Safe to call more than once: "TRM_ON_QUIT" runs on the first call only,
// the rest only while the graphics object exists.
void runtime_shutdown();

// What `program_end` runs (installed as its hook by start-up): the debug
// lines of a debug build, then `runtime_shutdown`.
void program_end_shutdown();

// Makes sure a program end from inside the "TRM_ON_QUIT" sub still
// finishes the shutdown on the way out (start-up calls it).
void runtime_shutdown_guard_quit_sub();

// How many extra clean-ups the socket layer gets, so no start-up is left.
inline constexpr int SOCKET_CLEANUP_EXTRA_CALLS = 16;

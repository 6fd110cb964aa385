// The one way the program ends. The frame layer installs the shutdown
// sequence; until it does (and in core tests) the end only logs and exits.
#pragma once

// Runs once: the installed shutdown, "exit" on standard output, then ends the
// process. The status is non-zero when a fatal error code led here.
[[noreturn]] void program_end();

// The shutdown sequence the frame layer installs (null: none).
using ProgramEndHook = void (*)();
void program_end_set_hook(ProgramEndHook hook);

// Marks that the coming end is caused by a fatal error (codes 7, 8, 9, 20,
// 21, a failed channel read), so the process exits with a non-zero status.
void program_end_mark_fatal(int code);

// Reaching outside the program: running another program (waiting for its
// exit code or not), running one in place of this one, opening a document
// or address with the desktop's opener, and taking the terminal as console.
#pragma once

#include "core/rt_string.h"

// Starts the program the command line names (split as `command_line_split`
// reads it, no shell). 1.0 when started, 0.0 when it cannot be. With `wait`
// non-zero waits without limit and stores the exit status (0..255, 128 +
// the signal of a killed child, 4294967295 when the wait itself failed) in
// `exit_code`, else leaves it 0.0. With
// `show` 0.0 the child's standard streams go to /dev/null. A fullscreen game
// window goes windowed first; the window gets the focus back afterwards.
double process_run(RtString& command_line, double wait, double show, double& exit_code);

// Shuts the runtime down, starts the program and ends the process: code 0
// when it started, 1 when it could not be started.
[[noreturn]] void process_run_and_end(const RtString& command_line);

// Hands a document (which must exist; it goes as an absolute path) or an
// address ("scheme:...") to xdg-open. Non-zero when the opener took it:
// ended with 0 within two seconds, or still runs. With the escape flag set,
// shuts down first and ends the program afterwards.
int shell_open(const RtString& document);

// Standard input and output on the terminal (see `platform_console_attach`);
// without one, a log line says why.
void console_open();

// How long `shell_open` waits for the opener's verdict.
inline constexpr int SHELL_OPEN_WAIT_MS = 2000;

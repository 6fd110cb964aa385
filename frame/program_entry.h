// The process entry's work, callable from `main` and from tests that run it
// in a child process: the command line stored, the program's settings, the
// start-up, the program's main routine, its loop sub, the program end.
#pragma once

#include <string>

[[noreturn]] void program_entry(int argc, char** argv);

// Starts the runtime for a host that runs no game routine: the program's
// settings, start-up, a clean error state. 1 when the window and its context
// exist, 0 when they could not be made.
int runtime_init_embedded(void* instance, int, int);

// The command line as one text, the program path first; arguments with a
// blank, tab or quote (or empty ones) are quoted, embedded quotes escaped.
std::string command_line_join(int argc, char** argv);

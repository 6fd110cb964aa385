// Running another program and waiting for it: the command as an argument
// list (no shell), extra environment values, and its standard output and
// error sent to files. Used to watch a whole process start and end.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessRun {
    std::vector<std::string> args;  // program path first
    std::vector<std::pair<std::string, std::string>> env;  // set (or replace) these
    std::string stdout_path;  // empty: inherit
    std::string stderr_path;  // empty: inherit
};

// The exit status (0..255), 128 + the signal for a killed process, -1 when
// the program could not be started.
int platform_process_run_and_wait(const ProcessRun& run);

// Path of the running executable ("" when unknown).
std::string platform_self_exe();

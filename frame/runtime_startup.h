// The runtime's start-up: every process-wide object made in a fixed order,
// each step first leaving a trace line in the error log so the log shows how
// far start-up came.
#pragma once

// Shows the window unless `show_command` is 0. False when the window or its
// GL context could not be made: nothing after the graphics object exists.
bool runtime_init(const char* title, int show_command);

// The executable's folder, as start-up made it current (empty before).
const char* runtime_exe_folder();

// Test seam: the executable path whose folder start-up makes current
// (null: the real one).
void runtime_set_exe_path_for_test(const char* path);

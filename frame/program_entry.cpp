// The process entry. A window that cannot be made ends the process with a
// failure status and a reason on stderr, instead of running the game without
// a window.
#include "frame/program_entry.h"

#include <cstdio>

#include "core/error.h"
#include "core/program_end.h"
#include "core/rt_string.h"
#include "frame/program_hooks.h"
#include "frame/runtime_startup.h"
#include "frame/runtime_state.h"

namespace {
// What `program_end_mark_fatal` gets when start-up fails.
constexpr int STARTUP_FAILED = -1;
}

std::string command_line_join(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (i > 0) line += ' ';
        bool quote = arg.empty() || arg.find_first_of(" \t\"") != std::string_view::npos;
        if (!quote) {
            line.append(arg);
            continue;
        }
        line += '"';
        int backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, the quote escaped.
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

namespace {
// The program starts from a clean slate whatever start-up reported on the way.
void clear_error_state() {
    error_line = 0;
    current_line = 0;
    error_code_clear();
}
}  // namespace

void program_entry(int argc, char** argv) {
    command_line_string_set(command_line_join(argc, argv).c_str());
    project_settings();
    if (!runtime_init(title_string_get().data, 1)) {
        error_log_append("start-up failed: no window or GL context\n");
        stderr_print_cstr("cannot create the game window or its OpenGL context; see ErrorLog.txt in the temporary folder.\n");
        program_end_mark_fatal(STARTUP_FAILED);
        program_end();
    }
    clear_error_state();
    game_main();
    if (named_sub_find("TRM_ON_LOOP")) loop_sub_run_by_name("TRM_ON_LOOP");
    program_end();
}

int runtime_init_embedded(void*, int, int) {
    project_settings();
    const bool started = runtime_init(title_string_get().data, 1);
    clear_error_state();
    // A host must not go on drawing into a window that was never made.
    return started ? 1 : 0;
}

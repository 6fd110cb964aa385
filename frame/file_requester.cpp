// The desktop's dialogs run as separate programs: an in-process toolkit
// would add a second event loop beside the window system's. A dialog that
// is missing or fails tries the next; exit status 1 is the user's cancel.
#include "frame/file_requester.h"

#include <string>
#include <vector>

#include "core/error.h"
#include "frame/dialog_arguments.h"
#include "frame/line_input.h"
#include "frame/runtime_state.h"
#include "frame/screen_mode.h"
#include "gfx2d/gfx_commands.h"
#include "gfx2d/graphics.h"
#include "platform/dialog_switches.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {

enum class DialogOutcome { Chosen, Cancelled, Unavailable };

DialogOutcome run_dialog(std::vector<std::string> args, std::string& answer) {
    ProcessRun run;
    run.args = std::move(args);
    run.answer_pipe = true;
    run.stderr_null = true;
    SpawnedProcess child;
    if (!platform_spawn(run, child)) return DialogOutcome::Unavailable;
    answer = platform_answer_read_line(child.answer_fd, FILE_REQUESTER_ANSWER_LIMIT);
    const int status = platform_process_wait(child.pid);
    if (status == 0) return DialogOutcome::Chosen;
    if (status == 1) return DialogOutcome::Cancelled;
    return DialogOutcome::Unavailable;
}

void bring_window_back() {
    OpenGLRainbows* g = g_runtime.graphics;
    if (g_project_settings.fullscreen) {
        g->set_screen_mode(g_project_settings.screen_width, g_project_settings.screen_height, 0, 1);
        screen_mode_after_change();
    } else {
        g->enter_windowed_mode();
    }
}

// Without a desktop dialog the user types the path in the game window.
std::string prompt_in_window(bool open) {
    gfx_print(open ? "Open file:" : "Save file as:", 8, 8, 1);
    RtString typed;
    text_input(typed, 8, 24, 1);
    return std::string(typed.data, typed.length);
}

}  // namespace

RtString file_requester(int open, const RtString& filter) {
    RtString none(FILE_REQUESTER_NONE);
    if (!g_runtime.graphics) return none;
    if (platform_file_dialogs_off()) return none;

    char folder[PLATFORM_PATH_MAX] = "";
    const bool have_folder = platform_current_dir_get(folder, sizeof folder);
    const std::string_view filter_text(filter.data, filter.length);
    g_runtime.graphics->hide_window();

    std::string answer;
    DialogOutcome outcome = run_dialog(zenity_file_arguments(open != 0, filter_text, folder), answer);
    if (outcome == DialogOutcome::Unavailable)
        outcome = run_dialog(kdialog_file_arguments(open != 0, filter_text, folder), answer);

    // The dialog may have moved the current folder.
    if (have_folder) platform_current_dir_set(folder);
    bring_window_back();
    if (outcome == DialogOutcome::Unavailable) answer = prompt_in_window(open != 0);
    if (outcome == DialogOutcome::Cancelled || answer.empty()) return none;
    if (answer.size() >= FILE_REQUESTER_PATH_LIMIT) {
        error_log_append("file requester: the chosen path is too long\n");
        return none;
    }
    for (char& c : answer)
        if (c == '\\') c = '/';
    return RtString(answer.data(), static_cast<uint32_t>(answer.size()));
}

// Processes, the desktop opener and the console, over the platform's one
// spawner. Nothing a child prints is captured, so nothing is buffered here.
#include "frame/processes.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/error.h"
#include "core/program_end.h"
#include "frame/command_line_split.h"
#include "frame/runtime_shutdown.h"
#include "frame/runtime_state.h"
#include "gfx2d/graphics.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/window.h"

namespace {

// Started: the pid (>0); else -1.
int start(const RtString& command_line, bool show) {
    std::vector<std::string> args = command_line_split(std::string_view(command_line.data, command_line.length));
    if (args.empty()) return -1;
    for (char& c : args[0])
        if (c == '\\') c = '/';
    ProcessRun run;
    run.args = std::move(args);
    run.first_folder = platform_self_exe_folder();
    run.streams = show ? ChildStreams::Shared : ChildStreams::Null;
    SpawnedProcess child;
    if (!platform_spawn(run, child)) return -1;
    return child.pid;
}

// "scheme:" with a scheme of two or more characters; one letter would be a
// drive name, not an address.
bool is_address(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// What goes to the opener: an address unchanged, an existing local document
// as an absolute path (so a name like "-x" is never read as an option);
// "" when there is nothing to open.
std::string opener_argument(const RtString& document) {
    std::string text(document.data, document.length);
    if (text.empty()) return {};
    if (is_address(text)) return text;
    for (char& c : text)
        if (c == '\\') c = '/';
    if (platform_path_kind(text.c_str()) == PathKind::missing) return {};
    if (text[0] == '/') return text;
    char cwd[PLATFORM_PATH_MAX];
    if (!platform_current_dir_get(cwd, sizeof cwd)) return {};
    return std::string(cwd) + "/" + text;
}

int run_opener(const std::string& argument) {
    if (argument.empty()) return 0;
    ProcessRun run;
    // The desktop's opener comes from PATH only, like the dialogs: nothing
    // beside the executable stands in for it.
    run.args = {"xdg-open", argument};
    SpawnedProcess child;
    if (!platform_spawn(run, child)) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SHELL_OPEN_WAIT_MS);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (platform_process_poll(child.pid, status)) return status == 0 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Openers may stay with the viewer they started: that is success.
    platform_process_release(child.pid);
    return 1;
}

}  // namespace

double process_run(RtString& command_line, double wait, double show, double& exit_code) {
    exit_code = 0.0;
    if (g_runtime.graphics && g_runtime.graphics->fullscreen) g_runtime.graphics->enter_windowed_mode();
    const int pid = start(command_line, show != 0.0);
    double result = 0.0;
    if (pid > 0) {
        result = 1.0;
        if (wait != 0.0) {
            // A wait that fails (-1) must not read as a clean exit: the code
            // is read as unsigned, as a child's own -1 would be.
            const int status = platform_process_wait(pid);
            exit_code = static_cast<double>(static_cast<uint32_t>(status));
        } else {
            platform_process_release(pid);
        }
    }
    if (g_runtime.main_window) platform_window_raise(g_runtime.main_window);
    return result;
}

void process_run_and_end(const RtString& command_line) {
    runtime_shutdown();
    RtString copy(command_line);
    double code = 0.0;
    const double started = process_run(copy, 0.0, 1.0, code);
    std::exit(started != 0.0 ? 0 : 1);
}

int shell_open(const RtString& document) {
    const bool ends = g_runtime.escape_ends_program != 0;
    if (ends) runtime_shutdown();
    const int ok = run_opener(opener_argument(document));
    if (ends) program_end();
    return ok;
}

void console_open() {
    switch (platform_console_attach()) {
    case ConsoleAttach::AlreadyTerminal:
    case ConsoleAttach::Attached:
        break;
    case ConsoleAttach::NoTerminal:
        error_log_append("console: no terminal\n");
        break;
    case ConsoleAttach::NotForeground:
        error_log_append("console: the terminal belongs to another job\n");
        break;
    }
}

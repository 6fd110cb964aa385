// Shutdown in the runtime's order, each step one call. Two changes from the
// order the runtime once had: the 3D scene goes before the graphics object,
// whose GL context it still uses, and the wait for the network thread is
// bounded (inside net_session_shutdown).
#include "frame/runtime_shutdown.h"

#include <cstdlib>

#include "audio/music.h"
#include "audio/sound_manager.h"
#include "core/error.h"
#include "files/file_channels.h"
#include "files/media_archive.h"
#include "frame/program_hooks.h"
#include "frame/runtime_startup.h"
#include "frame/runtime_state.h"
#include "gfx2d/graphics.h"
#include "input/input_devices.h"
#include "net/net_session.h"
#include "net/sockets.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "scene3d/rainbows3d.h"

namespace {

bool g_in_quit_sub = false;

void call_quit_sub_once() {
    if (g_runtime.quit_sub_called) return;
    g_runtime.quit_sub_called = 1;
    g_in_quit_sub = true;
    call_sub_by_name("TRM_ON_QUIT");
    g_in_quit_sub = false;
}

// A "TRM_ON_QUIT" sub that ends the program itself leaves the process from
// inside the sub; the rest of the shutdown then runs on the way out, once.
void finish_shutdown_after_quit_sub() {
    if (!g_in_quit_sub) return;
    g_in_quit_sub = false;
    runtime_shutdown();
    stdout_print_cstr("exit\n");
}

void return_to_exe_folder() {
    if (runtime_exe_folder()[0]) platform_current_dir_set(runtime_exe_folder());
}

// Files cannot reach the game, so the exit hook goes in through theirs.
void close_file_channels() {
    file_channels_set_exit_hook(game_exit_hook);
    file_channels_close_all();
}

void close_network() {
    net_session_shutdown(&g_runtime.net_session);
    for (int i = 0; i < SOCKET_CLEANUP_EXTRA_CALLS; ++i) socket_cleanup();
}

void delete_input_object() {
    if (!g_runtime.input) return;
    input_release(g_runtime.input);
    delete g_runtime.input;
    g_runtime.input = nullptr;
}

void delete_sound() { sound_shutdown(); }

void delete_scene() {
    delete g_runtime.scene_3d;
    g_runtime.scene_3d = nullptr;
}

void delete_graphics_object() {
    delete g_runtime.graphics;
    g_runtime.graphics = nullptr;
}

void release_media_archives() { media_archives_shutdown(); }

void destroy_main_window() {
    if (g_runtime.main_window && platform_window_exists(g_runtime.main_window))
        platform_window_destroy(g_runtime.main_window);
    g_runtime.main_window = 0;
    // Destroying a fullscreen window already gives the display its desktop
    // mode back. The video system stays up: closing the X display tears down
    // the software GL driver, whose render threads can deadlock in that
    // teardown, and the process ends right after anyway.
}

void write_debug_lines() {
    if (!g_project_settings.debug_mode) return;
    error_log_append("-End On Line\n");
    const int values[] = {last_error_code, error_line - 1, current_line, g_runtime.debug_position};
    for (int v : values) error_log_appendf("%d\n", v);
}

}  // namespace

void runtime_shutdown() {
    call_quit_sub_once();
    if (!g_runtime.graphics) return;
    error_log_append("Shut down TRM\n");
    music_stop();
    return_to_exe_folder();
    close_file_channels();
    close_network();
    delete_input_object();
    delete_sound();
    delete_scene();
    delete_graphics_object();
    release_media_archives();
    destroy_main_window();
    error_log_append("trm is shut down\n");
}

void runtime_shutdown_guard_quit_sub() {
    static bool registered = false;
    if (!registered) registered = std::atexit(finish_shutdown_after_quit_sub) == 0;
}

void program_end_shutdown() {
    write_debug_lines();
    runtime_shutdown();
}

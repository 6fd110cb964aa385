// Start-up as a list of steps: log, timer, graphics object and window,
// network session, 3D scene, input, window mode, the executable's folder and
// media archives, first frame, fonts, mouse mode, sound. Each step is one call
// named for what it does and uses only what earlier steps made: the scene
// attaches to the graphics object, the input devices and sound open on the
// window, and the default font comes through the media archives.
#include "frame/runtime_startup.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "audio/music.h"
#include "audio/sound_manager.h"
#include "core/error.h"
#include "core/program_end.h"
#include "core/random.h"
#include "core/rt_string.h"
#include "core/timers.h"
#include "files/media_archive.h"
#include "frame/library_calls.h"
#include "frame/runtime_hooks.h"
#include "frame/runtime_shutdown.h"
#include "frame/runtime_state.h"
#include "gfx2d/gfx_commands.h"
#include "gfx2d/graphics.h"
#include "input/input_devices.h"
#include "net/net_session.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "scene3d/rainbows3d.h"

namespace {

char g_exe_path[1024];
char g_exe_folder[1024];
bool g_exe_path_forced = false;

// The hooks the lower layers call back through, and the guard that keeps the
// quit sub from running twice.
void install_runtime_hooks() {
    runtime_install_hooks();
    runtime_shutdown_guard_quit_sub();
}

void reset_error_log() {
    error_log_delete();
    error_log_append("Start new log...\n");
}

void start_timer() {
    error_log_append("timer\n");
    timer_init();
}

void create_graphics_object() {
    error_log_append("rbow\n");
    g_runtime.graphics = new OpenGLRainbows;
    error_log_append("rbow init\n");
}

bool create_window_and_context() {
    const ProjectSettings& s = g_project_settings;
    return g_runtime.graphics->create_window(s.screen_width, s.screen_height, 0, s.frame_rate,
                                             s.multisample_samples);
}

void set_window_title(const char* title) {
    g_runtime.main_window = g_runtime.graphics->window;
    platform_window_set_title(g_runtime.main_window, title);
    error_log_append("Cptn\n");
    string_assign_cstr(&window_title_copy_get(), title);
}

void seed_random_generator() { isaac_seed(static_cast<std::uint32_t>(static_cast<std::int32_t>(timer_ms_since_init()))); }

void create_network_session() {
    error_log_append("Network\n");
    g_runtime.net_session = net_session_create();
}

void create_scene() {
    g_runtime.scene_3d = new Rainbows3D(g_runtime.graphics);
    // The scene draws its debug markers only for a program in debug mode.
    g_runtime.scene_3d->debug_drawing = g_project_settings.debug_mode;
}

void create_input_object() {
    error_log_append("Input\n");
    g_runtime.input = new InputDevices;
}

void enter_window_mode() {
    error_log_append("Window mode\n");
    if (g_project_settings.fullscreen) g_runtime.graphics->enter_fullscreen();
    else g_runtime.graphics->enter_windowed_mode();
    // Fullscreen may have replaced the window.
    g_runtime.main_window = g_runtime.graphics->window;
}

void open_input_devices() {
    error_log_append("Create DXin\n");
    input_init(g_runtime.input, g_runtime.main_window, g_project_settings.mouse_mode != 0);
    error_log_append("reptr\n");
    g_runtime.current_font = 0;
    g_runtime.input->window = g_runtime.graphics->window;
}

void enter_exe_folder() {
    error_log_append("getexe\n");
    if (!g_exe_path_forced && !platform_exe_path_get(g_exe_path, sizeof g_exe_path)) g_exe_path[0] = 0;
    for (char* p = g_exe_path; *p; ++p)
        if (*p == '\\') *p = '/';
    std::snprintf(g_exe_folder, sizeof g_exe_folder, "%s", g_exe_path);
    if (char* cut = std::strrchr(g_exe_folder, '/')) *cut = 0;
    error_log_append("cd\n");
    platform_current_dir_set(g_exe_folder);
    error_log_appendf("exepath=curdir= %s\n", g_exe_folder);
}

void open_media_archives() { media_archives_startup(); }

void turn_auto_pause_on() { g_runtime.auto_pause = 1; }

void take_frame_time_stamps() {
    double now = timer_elapsed_ms();
    g_runtime.last_frame_time = g_runtime.previous_frame_time = now;
    timer_set_startup_time_offset(now);
}

void start_frame_clock() {
    error_log_append("init gettimer\n");
    take_frame_time_stamps();
}

// The first frames took their time; the game's first frame starts now.
void unpause_and_restart_frame_clock() {
    g_runtime.paused = 0;
    take_frame_time_stamps();
}

void show_first_frame() {
    error_log_append("clear screen\n");
    gfx_clear_screen(0);
    error_log_append("flip\n");
    g_runtime.graphics->present_frame(nullptr);
}

void enter_2d_mode() {
    error_log_append("mk2D\n");
    g_runtime.graphics->set_default_gl_state();
    g_runtime.graphics->build_default_font(0);
}

// The first "smalfont" picture that resolves (disk first, then the archive)
// replaces the built-in font.
void load_default_font() {
    error_log_append("finding font...\n");
    static const char* const kNames[] = {"Media/smalfont.png", "Media/smalfont.bmp", "smalfont.png",
                                         "smalfont.bmp"};
    char resolved[MEDIA_NAME_MAX];
    for (const char* name : kNames) {
        if (MediaArchive::resolve(media_archive_memory, name, resolved, true)) {
            gfx_load_font(resolved, 0);
            break;
        }
    }
    gfx_set_font(0, 1.0);
}

void hide_window_if_asked(int show_command) {
    if (show_command != 0) return;
    g_runtime.graphics->hide_window();
    platform_window_hide(g_runtime.main_window);
}

void apply_mouse_mode() { input_apply_mouse_mode(g_runtime.input, g_project_settings.mouse_mode == 0); }

void open_sound() { sound_startup(g_runtime.main_window, g_runtime.graphics->window); }

}  // namespace

bool runtime_init(const char* title, int show_command) {
    install_runtime_hooks();
    reset_error_log();
    turn_auto_pause_on();
    start_timer();
    create_graphics_object();
    if (!create_window_and_context()) return false;
    set_window_title(title);
    seed_random_generator();
    create_network_session();
    create_scene();
    create_input_object();
    enter_window_mode();
    open_input_devices();
    enter_exe_folder();
    open_media_archives();
    start_frame_clock();
    show_first_frame();
    enter_2d_mode();
    load_default_font();
    unpause_and_restart_frame_clock();
    hide_window_if_asked(show_command);
    apply_mouse_mode();
    dll_resolve_all();
    open_sound();
    error_log_append("Init Finalized\n");
    return true;
}

const char* runtime_exe_folder() { return g_exe_folder; }

void runtime_set_exe_path_for_test(const char* path) {
    std::snprintf(g_exe_path, sizeof g_exe_path, "%s", path ? path : "");
    g_exe_path_forced = path != nullptr;
}

// Each hook wired to its owner: the frame's pausing and named subs, the input
// object's queue and mouse, the music's steps around starting a piece, and
// the 2D layer's drawing of video pictures.
#include "frame/runtime_hooks.h"

#include <string_view>

#include "audio/music.h"
#include "audio/video_player.h"
#include "core/error.h"
#include "core/program_end.h"
#include "core/rt_string.h"
#include "frame/runtime_shutdown.h"
#include "frame/runtime_state.h"
#include "gfx2d/video_picture.h"
#include "gfx2d/window_proc.h"
#include "input/input_devices.h"

// Fills small sets of callbacks and hands each set to the layer that will call it. The lambdas
// read `g_runtime` when they run, not when they are installed, so the hooks can go in before the
// input object exists, as they do in `runtime_init`. The full install calls both partial ones.
void runtime_install_window_message_hooks() {
    WindowMessageHooks hooks;
    hooks.set_paused = runtime_set_paused;
    // The pointer leads into the static title string, so it should not be kept past the next title
    // change.
    hooks.title = [] { return static_cast<const char*>(window_title_copy_get().data); };
    hooks.typed_utf8 = [](const char* utf8) { input_push_typed_utf8(g_runtime.input, utf8); };
    hooks.typed_char = [](int key_char) { input_push_typed_char(g_runtime.input, key_char); };
    window_message_set_hooks(hooks);
}

void runtime_install_video_picture_hooks() {
    VideoPictureSink sink;
    sink.draw = [](const uint8_t* rgba, int32_t w, int32_t h, const MediaRect& dest) {
        video_picture_draw(rgba, w, h, dest.left, dest.top, dest.right, dest.bottom);
    };
    sink.release = video_picture_release;
    video_player_set_picture_sink(sink);
}

void runtime_install_hooks() {
    // Set before the window is tried, so a `program_end` after a failed window already goes
    // through the shutdown.
    program_end_set_hook(program_end_shutdown);
    // An empty name asks for no loop sub at all, which ends the running loop.
    end_statement_set_loop_stop_hook([] { loop_sub_run_by_name(std::string_view{}); });
    MusicHooks music;
    // Without an input object the mode reads as 1, the same as a set `absolute_mouse`.
    music.mouse_mode_get = [] { return g_runtime.input ? static_cast<int32_t>(g_runtime.input->absolute_mouse) : 1; };
    music.mouse_show_cursor = [](int32_t show) { mouse_show_cursor_cmd(show); };
    music.set_paused = [](int32_t paused) { runtime_set_paused(paused); };
    music_set_hooks(music);
    runtime_install_video_picture_hooks();
    runtime_install_window_message_hooks();
}

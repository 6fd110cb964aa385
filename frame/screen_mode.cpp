// Screen-mode switching over the graphics object's modes. Fullscreen makes a
// new window, so everything that holds the window is pointed at it again.
#include "frame/screen_mode.h"

#include "audio/sound_manager.h"
#include "frame/runtime_state.h"
#include "frame/show_screen.h"
#include "gfx2d/draw_state_reset.h"
#include "gfx2d/graphics.h"
#include "input/input_devices.h"

// Changes the mode through the graphics object, then passes that object's window on to input, the
// runtime record and sound. This comes before the settle frames because `frame_end` polls input
// and may raise the main window.
void screen_mode_after_change() {
    OpenGLRainbows* g = g_runtime.graphics;
    if (!g) return;
    if (InputDevices* input = g_runtime.input) {
        input->window = g->window;
        input_apply_mouse_mode(input, input->absolute_mouse != 0);
    }
    g_runtime.main_window = g->window;
    SoundManager* sound = g_runtime.sound_manager ? g_runtime.sound_manager : sound_manager_get();
    if (sound) sound->set_window(g->window);
    // These are full frame ends: they wait while paused, and an end key held down can end the
    // program here.
    for (int i = 0; i < MODE_CHANGE_SETTLE_FRAMES; ++i) {
        frame_end();
        draw_state_reset_2d();
    }
}

void screen_mode_apply(int width, int height, int fullscreen) {
    OpenGLRainbows* g = g_runtime.graphics;
    if (!g) return;
    ProjectSettings& s = g_project_settings;
    // With 800x600 set, a call with 1024 and 0 asks for 1024x600.
    if (width > 0) s.screen_width = width;
    if (height > 0) s.screen_height = height;
    g->set_screen_mode(s.screen_width, s.screen_height, 0, fullscreen);
    s.fullscreen = g->fullscreen ? 1 : 0;
    screen_mode_after_change();
}

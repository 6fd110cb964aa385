// The string statics made on first use, and the small accessors of single
// values that other parts call.
#include "frame/runtime_state.h"


#include "core/error.h"
#include "core/rt_string.h"
#include "gfx2d/graphics.h"

// Strings shared by the whole process live in function-local statics, built at the first call, and
// the getters return references, so a write through one is seen by later readers. The other
// functions work directly on `g_runtime` and `g_project_settings`, which must be kept in agreement
// about the screen size.
RtString& command_line_string_get() {
    static RtString command_line;
    return command_line;
}

void command_line_string_set(const char* text) {
    string_assign_cstr(&command_line_string_get(), text);
}

RtString command_line_string_copy() { return string_copy_construct(&command_line_string_get()); }

RtString& title_string_get() {
    static RtString title;
    return title;
}

RtString& window_title_copy_get() {
    static RtString title_copy;
    return title_copy;
}

void screen_size_get(int* width, int* height) {
    if (width) *width = g_project_settings.screen_width;
    if (height) *height = g_project_settings.screen_height;
}

void debug_position_set(int position, int line) {
    g_runtime.debug_position = position;
    current_line = line;
}

WindowHandle main_window_get() { return g_runtime.main_window; }

// Only records a size reported from elsewhere and resizes nothing itself. Before the graphics
// object exists, just the settings and desktop fields change.
void trm_notify_screen_size(int width, int height) {
    error_log_appendf("trm_notify_screen_size %dx%d\n", width, height);
    g_runtime.desktop_width = g_project_settings.screen_width = width;
    g_runtime.desktop_height = g_project_settings.screen_height = height;
    if (g_runtime.graphics) {
        g_runtime.graphics->width = width;
        g_runtime.graphics->height = height;
    }
}

// Stores 1 for any non-zero flag, so -5 reads back as 1.
void escape_flag_set(int flag) { g_runtime.escape_ends_program = flag != 0 ? 1 : 0; }
int escape_flag_get() { return g_runtime.escape_ends_program; }

// 0 means either no graphics object or a failed backup; the caller cannot tell which.
int graphics_restore_textures_hook(int flag) {
    if (!g_runtime.graphics) return 0;
    return g_runtime.graphics->backup_textures(flag != 0) ? 1 : 0;
}

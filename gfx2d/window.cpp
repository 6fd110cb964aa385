// Creating and destroying the game window with its GL context, and the 2D
// GL state every frame starts from. The window is made hidden; the screen
// modes show it. A context is kept across windows that share its attributes,
// so the sprites uploaded into it survive a switch to fullscreen.
#include <GL/gl.h>

#include <cstring>
#include <string>

#include "core/error.h"
#include "core/runtime_record.h"
#include "gfx2d/frame_pacing.h"
#include "gfx2d/gl_context.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "platform/display.h"
#include "platform/gl.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace {
// The attributes the live context was made with; a new window must match
// them to share it.
PlatformGlAttributes g_context_attributes;
bool g_software_warning_shown = false;
std::string g_renderer;
bool g_renderer_read = false;

bool same_visual(const PlatformGlAttributes& a, const PlatformGlAttributes& b) {
    return a.colour_bits == b.colour_bits && a.depth_bits == b.depth_bits && a.stencil_bits == b.stencil_bits &&
           a.samples == b.samples;
}

// Multisampled windows: the asked-for samples, then half as many, down to 1;
// none when no such window can be made.
uint32_t create_platform_window(int w, int h, PlatformGlAttributes& attributes) {
    for (int n = attributes.samples; n > 0; n /= 2) {
        attributes.samples = n;
        if (uint32_t id = platform_window_create("Tarmino", w, h, attributes)) return id;
    }
    attributes.samples = 0;
    return platform_window_create("Tarmino", w, h, attributes);
}

void log_line(const std::string& text) { error_log_append(text.c_str()); }

void warn_when_software_renderer() {
    if (g_software_warning_shown) return;
    if (!g_renderer_read) {
        const GLubyte* r = glGetString(GL_RENDERER);
        g_renderer = r ? reinterpret_cast<const char*>(r) : "";
        g_renderer_read = true;
    }
    if (!gl_renderer_is_software(g_renderer.c_str())) return;
    g_software_warning_shown = true;
    error_log_append("*** OpenGL Software Emulation - update driver!\n");
    platform_message_box(GL_DRIVER_WARNING_CAPTION, gl_driver_warning_text(DRIVER_TEXT_FILE).c_str());
}
}  // namespace

bool OpenGLRainbows::create_window(int w, int h, int bits, int fps, int samples) {
    if (gl_ext.swap_control) platform_gl_set_swap_interval(0);
    frame_time_ms = pace_frame_time(fps);
    if (!platform_video_init()) {
        log_line(std::string("cannot create the game window: ") + platform_last_error() + "\n");
        return false;
    }
    error_log_append("WIN32 init video\n");

    int desk_w = 0, desk_h = 0, desk_bits = 24;
    platform_desktop_mode(desk_w, desk_h, desk_bits);
    g_runtime.desktop_width = desk_w;
    g_runtime.desktop_height = desk_h;
    if (bits == 0) bits = desk_bits;
    // A window of no size has no use; the desktop's size is what the system offers.
    if (w <= 0) w = desk_w > 0 ? desk_w : 640;
    if (h <= 0) h = desk_h > 0 ? desk_h : 480;

    PlatformGlAttributes attributes;
    attributes.colour_bits = bits;
    attributes.samples = samples;
    // Without a multisample request, a new window takes the live context's
    // attributes so that the context (and every texture in it) carries over.
    if (gl_context && samples == 0) attributes = g_context_attributes;
    const uint32_t id = create_platform_window(w, h, attributes);
    if (!id) {
        log_line(std::string("cannot create the game window: ") + platform_last_error() + "\n");
        return false;
    }
    window = id;
    fullscreen = 0;
    width = w;
    height = h;
    colour_bits = bits;

    if (gl_context && !same_visual(attributes, g_context_attributes)) {
        platform_gl_delete_context(gl_context);
        gl_context = nullptr;
    }
    if (!gl_context || !platform_gl_make_current(window, gl_context)) {
        platform_gl_delete_context(gl_context);
        gl_context = platform_gl_create_context(window);
        if (!gl_context || !platform_gl_make_current(window, gl_context)) {
            log_line(std::string("cannot create the GL context: ") + platform_last_error() + "\n");
            platform_gl_delete_context(gl_context);
            gl_context = nullptr;
            platform_window_destroy(window);
            window = 0;
            return false;
        }
    }
    g_context_attributes = attributes;

    warn_when_software_renderer();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    error_log_append("get accurate timer - 1st call\n");
    next_due_ms = pace_clock_ms();
    error_log_append("flip - 1st call\n");
    present_frame(nullptr);

    gl_load_entry_points();
    gl_ext.swap_control = platform_gl_swap_control_available();

    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    bgra_supported = 0;
    if (ext && (std::strstr(ext, "_texture_format_BGRA8888") || std::strstr(ext, "GL_EXT_bgra"))) bgra_supported = 1;
    if (bgra_supported) error_log_append("BGRA ext supported\n");
    else  // the list runs to kilobytes: no fixed line buffer
        log_line(std::string("BGRA ext NOT supported\n") + (ext ? ext : "(null)") + "\n");

    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    error_log_appendf("Texture size limit: %d\n", int(max_texture));

    error_log_append("init fbo\n");
    fbo_load_entry_points();

    platform_window_hide(window);
    error_log_append("2D VP\n");
    set_default_gl_state();
    error_log_append("OGRB init [OK]\n");
    return true;
}

void OpenGLRainbows::destroy_window() {
    if (sprites)
        for (int s = 0; s < SPRITE_TABLE_SIZE - 1; ++s) delete_sprite(s);
    for (BackgroundSlot& slot : backgrounds) {
        for (int c = 0; c < slot.columns; ++c)
            for (int r = 0; r < slot.rows; ++r) {
                GLuint name = slot.texture[c * 8 + r];
                if (name) glDeleteTextures(1, &name);
            }
        std::memset(&slot, 0, sizeof slot);
    }
    leave_fullscreen();
    platform_gl_make_current(0, nullptr);
    platform_window_destroy(window);
    window = 0;
    width = 0;
    height = 0;
}

void OpenGLRainbows::set_default_gl_state() {
    set_viewport(0, 0, 0, 0);
    gl_enable_cache_reset();
    gl_cache_disable(GLC_DEPTH_TEST);
    gl_cache_disable(GLC_CULL_FACE);
    glFrontFace(GL_CCW);
    gl_colour_cache.set(1.0f, 1.0f, 1.0f, 1.0f);
    for (int c : {GLC_FOG, GLC_LINE_SMOOTH, GLC_POINT_SMOOTH, GLC_STENCIL_TEST, GLC_NORMALIZE, GLC_LIGHTING})
        gl_cache_disable(c);
    glShadeModel(GL_FLAT);
    for (int c : {GLC_COLOR_MATERIAL, GLC_DITHER, GLC_POLYGON_SMOOTH, GLC_POLYGON_OFFSET_POINT, GLC_AUTO_NORMAL})
        gl_cache_disable(c);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    smoothing = 1;
    bind_sprite_texture(-1, -1, false, nullptr);
    gl_cache_disable(GLC_ALPHA_TEST);
    alpha_ref = 1.0f;
    gl_cache_enable(GLC_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    alpha = 1.0f;
    gl_colour_cache.set(1.0f, 1.0f, 1.0f, alpha);
}

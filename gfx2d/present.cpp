// Presenting a frame: swap, prepare the next back buffer, then wait for the
// due time while the window stays responsive. The waiting rules live in
// frame_pacing; here they meet the runtime's clock, sleep and pump.
#include <GL/gl.h>

#include "gfx2d/frame_pacing.h"
#include "gfx2d/gl_context.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "platform/gl.h"

namespace {
// Lets pace_wait reach the clock, the sleep and this window's pump. It holds a reference and lives
// only for one present_frame call.
struct RuntimePaceHooks final : PaceHooks {
    OpenGLRainbows& graphics;
    void (*callback)();
    RuntimePaceHooks(OpenGLRainbows& g, void (*cb)()) : graphics(g), callback(cb) {}
    double now_ms() override { return pace_clock_ms(); }
    void sleep_ms(int ms) override { pace_sleep_ms(ms); }
    void pump() override { graphics.pump_messages(callback); }
};
}  // namespace

void OpenGLRainbows::clear_frame() {
    // A background in slot 0 takes the place of the colour clear; only a pending depth clear is
    // still done, before it is drawn.
    if (backgrounds[0].columns > 0) {
        if (depth_clear_pending) {
            depth_clear_pending = 0;
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        draw_background(0);
        return;
    }
    GLbitfield mask = 0;
    if (clear_colour_enabled) mask |= GL_COLOR_BUFFER_BIT;
    if (depth_clear_pending) {
        mask |= GL_DEPTH_BUFFER_BIT;
        depth_clear_pending = 0;
    }
    if (mask) glClear(mask);
}

// The next back buffer is cleared right after the swap, ahead of the wait. With a frame time of 0
// or less the due time stays as it was.
bool OpenGLRainbows::present_frame(void (*callback)()) {
    end_screen();
    platform_gl_swap(window);
    clear_frame();
    RuntimePaceHooks hooks(*this, callback);
    const double t = pace_wait(next_due_ms, hooks);
    if (frame_time_ms > 0.0) next_due_ms = pace_next_due(next_due_ms, frame_time_ms, t);
    return true;
}

void OpenGLRainbows::set_frame_rate(int fps, bool vsync) {
    // Without the swap-control extension `vsync` has no effect.
    if (gl_ext.swap_control) platform_gl_set_swap_interval(vsync ? 1 : 0);
    frame_time_ms = pace_frame_time(fps);
}

void OpenGLRainbows::clear_to_colour(int64_t colour) {
    // The 64-bit parameter keeps -1, which turns the frame clear off, apart from the colour
    // 0xFFFFFFFF.
    if (colour == -1) {
        clear_colour_enabled = 0;
        return;
    }
    clear_colour_enabled = 1;
    const uint32_t c = static_cast<uint32_t>(colour);
    // Red is the lowest byte: 0x0000FF clears to pure red. GL keeps this value for later
    // clear_frame calls.
    glClearColor((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void OpenGLRainbows::set_smoothing(uint8_t flag) { smoothing = flag; }

// Acts on whichever texture is bound at the call.
void OpenGLRainbows::apply_texture_filter() {
    const GLint f = smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
}

// A reference of 0 drops only fully transparent pixels. At 1 or above GL_GREATER could pass
// nothing, so the test is switched off instead.
void OpenGLRainbows::set_alpha_test(float reference) {
    if (reference < 1.0f) {
        gl_cache_enable(GLC_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, reference);
        alpha_ref = reference;
    } else {
        gl_cache_disable(GLC_ALPHA_TEST);
        alpha_ref = 1.0f;
    }
}

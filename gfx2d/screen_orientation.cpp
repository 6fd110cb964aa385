// The screen's shape read from the runtime's graphics object.
#include "gfx2d/screen_orientation.h"

#include "core/runtime_record.h"
#include "gfx2d/graphics.h"

// Each call looks up the graphics object in g_runtime afresh and keeps no copy, so a changed turn
// or size shows at once.
std::int32_t screen_orientation() { return g_runtime.graphics ? g_runtime.graphics->orientation : 0; }

bool screen_size(std::int32_t& width, std::int32_t& height) {
    const OpenGLRainbows* g = g_runtime.graphics;
    // Leaves width and height as the caller set them.
    if (!g) return false;
    width = g->width;
    height = g->height;
    return true;
}

void screen_orient_point(int x, int y, int& wx, int& wy) {
    if (g_runtime.graphics) {
        g_runtime.graphics->orient_point(x, y, wx, wy);
    } else {
        wx = x;
        wy = y;
    }
}

void screen_unorient_point(int wx, int wy, int& x, int& y) {
    if (g_runtime.graphics) {
        g_runtime.graphics->unorient_point(wx, wy, x, y);
    } else {
        // Outputs are still written, so callers need no check of their own.
        x = wx;
        y = wy;
    }
}

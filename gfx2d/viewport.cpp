// The viewport and the screen orientation. The picture can be turned on the
// window in quarter turns; game coordinates stay upright, and these
// transforms carry points, movements and rectangles between the two.
#include <GL/gl.h>

#include "gfx2d/graphics.h"

namespace {
// Values outside 0 to 3 count as upright, which also keeps the index into the turn table in
// set_viewport within bounds.
int effective(int orientation) { return orientation >= 0 && orientation <= 3 ? orientation : 0; }
}  // namespace

// Builds the same matrix as glOrtho in column-major order, the translation in elements 12 to 14,
// and multiplies it onto the current matrix. Opposite bounds must differ, as each difference is a
// divisor. With l = 0 and r = 640, x = 0 lands on -1 and x = 640 on 1.
void gl_mult_ortho_matrix(float l, float r, float b, float t, float n, float f) {
    GLfloat m[16] = {};
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
    glMultMatrixf(m);
}

// Takes the rectangle in upright coordinates with y counted downwards. A width or height of zero
// or less selects the whole target. The modelview matrix is left current and reset to identity.
void OpenGLRainbows::set_viewport(int x, int y, int w, int h) {
    const int o = effective(orientation);
    const bool on_screen = screen_slot_valid(current_screen);
    if (w <= 0 || h <= 0) {
        x = 0;
        y = 0;
        if (on_screen) {
            w = screens[current_screen].width;
            h = screens[current_screen].height;
        } else if (o == 1 || o == 3) {
            // On a quarter turn the upright picture is as wide as the window is high, so the sides
            // swap.
            w = height;
            h = width;
        } else {
            w = width;
            h = height;
        }
    }
    if (on_screen) {
        const int s = screens[current_screen].sprite;
        const int sh = sprites && sprite_slot_valid(s) ? sprites[s].image_height : h;
        // GL counts rows from the bottom: in an image 256 high, y = 10 and h = 100 give a lower
        // edge of 146.
        glViewport(x, sh - h - y, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, h, 0, -1, 1);
    } else {
        glMatrixMode(GL_PROJECTION);
        // Quarter turns of the picture; m0, m1 are the first column.
        static constexpr float turn[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
        const GLfloat m[16] = {turn[o][0], turn[o][1], 0, 0, turn[o][2], turn[o][3], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glLoadMatrixf(m);
        // Multiplied after the turn is loaded, so vertices pass through the projection first and
        // are then turned about the centre of clip space.
        gl_mult_ortho_matrix(0.0f, float(w), float(h), 0.0f, -1.0f, 1.0f);
        int left = x, top = y, vw = w, vh = h;
        switch (o) {
            case 1:
                // In an 800 x 600 window, the rectangle 10, 20, 100 x 50 becomes left 730, top 10,
                // 50 x 100.
                left = width - y - h;
                top = x;
                vw = h;
                vh = w;
                break;
            case 2:
                left = width - x - w;
                top = height - y - h;
                break;
            case 3:
                left = y;
                top = height - x - w;
                vw = h;
                vh = w;
                break;
            default:
                break;
        }
        // GL counts rows from the bottom.
        glViewport(left, height - vh - top, vw, vh);
    }
    // The upright rectangle is kept, not the turned one passed to GL.
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = w;
    viewport[3] = h;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

const int32_t* OpenGLRainbows::get_viewport() {
    // One buffer serves all callers, so the next call overwrites an earlier result; writing to it
    // leaves the real viewport alone.
    static int32_t copy[4];
    for (int i = 0; i < 4; ++i) copy[i] = viewport[i];
    return copy;
}

void OpenGLRainbows::orient_point(int x, int y, int& wx, int& wy) const {
    switch (effective(orientation)) {
        case 1:
            // Pixel indices end at width - 1: in a window 800 wide, (10, 20) goes to (779, 10).
            wx = width - 1 - y;
            wy = x;
            break;
        case 2:
            wx = width - 1 - x;
            wy = height - 1 - y;
            break;
        case 3:
            wx = y;
            wy = height - 1 - x;
            break;
        default:
            wx = x;
            wy = y;
            break;
    }
}

// Inverse of orient_point: with orientation 1 and width 800, (779, 10) returns to (10, 20).
void OpenGLRainbows::unorient_point(int wx, int wy, int& x, int& y) const {
    switch (effective(orientation)) {
        case 1:
            x = wy;
            y = width - 1 - wx;
            break;
        case 2:
            x = width - 1 - wx;
            y = height - 1 - wy;
            break;
        case 3:
            x = height - 1 - wy;
            y = wx;
            break;
        default:
            x = wx;
            y = wy;
            break;
    }
}

// Turns a movement, so no window size enters in: with orientation 1, (100, 50) becomes (-50, 100).
void OpenGLRainbows::orient_delta(int dx, int dy, int& odx, int& ody) const {
    // The outputs may alias the inputs.
    const int a = dx, b = dy;
    switch (effective(orientation)) {
        case 1:
            odx = -b;
            ody = a;
            break;
        case 2:
            odx = -a;
            ody = -b;
            break;
        case 3:
            odx = b;
            ody = -a;
            break;
        default:
            odx = a;
            ody = b;
            break;
    }
}

// Gives the turned position of the upright top-left corner plus signed extents, so the size can be
// negative and the corner need not be the top-left one on the window.
void OpenGLRainbows::orient_rect(int x, int y, int w, int h, int& ox, int& oy, int& ow, int& oh) const {
    int cx, cy, sw, sh;
    orient_point(x, y, cx, cy);
    orient_delta(w, h, sw, sh);
    ox = cx;
    oy = cy;
    ow = sw;
    oh = sh;
}

void OpenGLRainbows::orient_rect_copy(int x, int y, int w, int h, int& ox, int& oy, int& ow, int& oh) const {
    orient_rect(x, y, w, h, ox, oy, ow, oh);
    const int o = effective(orientation);
    // Quarter turns flip both signs: the 100 x 50 size that orient_rect turns into (-50, 100)
    // comes out as (50, -100). A half turn keeps its two negative extents.
    if (o == 1 || o == 3) {
        ow = -ow;
        oh = -oh;
    }
}

void OpenGLRainbows::reset_viewport(int w, int h) {
    // The size must be stored first, because set_viewport reads it when the zero size asks for the
    // whole window.
    width = w;
    height = h;
    set_viewport(0, 0, 0, 0);
}

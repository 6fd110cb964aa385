// GL state caches: a capability or colour reaches GL only when it changes.
// The table starts filled with 0x7F bytes before main runs, so the first
// request for any capability always goes through.
#include "gfx2d/gl_enable_cache.h"

#include <GL/gl.h>

#include <cstring>

// Constant-initialised, so users in other files' static constructors see it filled.
constinit GlEnableCache gl_enable_cache = [] {
    GlEnableCache c{};
    // A loop of plain assignments can run at compile time, which constinit demands and memset
    // cannot; the value matches the byte fill of gl_enable_cache_reset.
    for (int32_t& e : c.entries) e = GL_ENABLE_UNKNOWN;
    return c;
}();
// Starts at -1 in every channel, which no ordinary colour equals, so the first set reaches GL.
GlColourCache gl_colour_cache;

unsigned gl_enable_capability(int index) {
    // The order must follow GlEnableIndex: GLC_FOG is 11, so GL_FOG stands at position 11, and the
    // zeros hold the unused places.
    static constexpr unsigned caps[GL_ENABLE_CACHE_SIZE] = {GL_BLEND,
                                                            GL_ALPHA_TEST,
                                                            0,
                                                            0,
                                                            0,
                                                            0,
                                                            GL_COLOR_MATERIAL,
                                                            GL_CULL_FACE,
                                                            GL_LIGHTING,
                                                            GL_STENCIL_TEST,
                                                            GL_DEPTH_TEST,
                                                            GL_FOG,
                                                            GL_DITHER,
                                                            GL_LINE_SMOOTH,
                                                            GL_POINT_SMOOTH,
                                                            GL_NORMALIZE,
                                                            0,
                                                            GL_POLYGON_SMOOTH,
                                                            GL_POLYGON_OFFSET_POINT,
                                                            GL_AUTO_NORMAL,
                                                            GL_TEXTURE_GEN_S,
                                                            GL_TEXTURE_GEN_T};
    return index >= 0 && index < GL_ENABLE_CACHE_SIZE ? caps[index] : 0;
}

// The index must be 0 to 21, as it subscripts the entries directly. A glEnable or glDisable made
// past the cache leaves its entry stale until a reset.
void gl_cache_enable(int index) {
    int32_t& e = gl_enable_cache.entries[index];
    // Testing for "not 1" lets both 0 and the unknown value through.
    if (e != 1) glEnable(gl_enable_capability(index));
    e = 1;
}

void gl_cache_disable(int index) {
    int32_t& e = gl_enable_cache.entries[index];
    if (e != 0) glDisable(gl_enable_capability(index));
    e = 0;
}

// The next enable or disable of each capability then reaches GL; the colour cache keeps its value.
void gl_enable_cache_reset() { std::memset(gl_enable_cache.entries, 0x7F, sizeof gl_enable_cache.entries); }

bool GlColourCache::set(float red, float green, float blue, float alpha) {
    // The comparison is exact: after (1, 1, 1, 1), a call with alpha 0.5 sends all four channels,
    // and repeating it sends nothing.
    if (equals(red, green, blue, alpha)) return false;
    r = red;
    g = green;
    b = blue;
    a = alpha;
    glColor4f(red, green, blue, alpha);
    return true;
}

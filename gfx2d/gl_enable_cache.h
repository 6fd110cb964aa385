// GL state caches shared by the 2D and 3D code: which capabilities were last
// switched on or off, and the colour last given to glColor4f. Each change goes
// to GL only when it differs from what the cache remembers, since the drawing
// code asks for the same state many times per frame.
#pragma once
#include <cstdint>

// Positions of the cached capabilities; 2 to 5 and 16 are unused.
enum GlEnableIndex : int {
    GLC_BLEND = 0,
    GLC_ALPHA_TEST = 1,
    GLC_COLOR_MATERIAL = 6,
    GLC_CULL_FACE = 7,
    GLC_LIGHTING = 8,
    GLC_STENCIL_TEST = 9,
    GLC_DEPTH_TEST = 10,
    GLC_FOG = 11,
    GLC_DITHER = 12,
    GLC_LINE_SMOOTH = 13,
    GLC_POINT_SMOOTH = 14,
    GLC_NORMALIZE = 15,
    GLC_POLYGON_SMOOTH = 17,
    GLC_POLYGON_OFFSET_POINT = 18,
    GLC_AUTO_NORMAL = 19,
    GLC_TEXTURE_GEN_S = 20,
    GLC_TEXTURE_GEN_T = 21,
};

inline constexpr int GL_ENABLE_CACHE_SIZE = 22;
// Every byte 0x7F: neither on (1) nor off (0), so the first change reaches GL.
inline constexpr int32_t GL_ENABLE_UNKNOWN = 0x7F7F7F7F;

// 1 = enabled, 0 = disabled, anything else = not known.
struct GlEnableCache {
    int32_t entries[GL_ENABLE_CACHE_SIZE];
};
extern GlEnableCache gl_enable_cache;

// The GL capability (GL_BLEND, ...) behind a cache position; 0 for unused ones.
unsigned gl_enable_capability(int index);

void gl_cache_enable(int index);
void gl_cache_disable(int index);
// Forgets every cached state (all entries back to GL_ENABLE_UNKNOWN).
void gl_enable_cache_reset();

// The colour last given to glColor4f; -1 in every channel means "not known".
// All 2D drawing goes through the one `gl_colour_cache`.
struct GlColourCache {
    float r = -1.0f, g = -1.0f, b = -1.0f, a = -1.0f;
    // Calls glColor4f only when one channel differs; true when it did.
    bool set(float red, float green, float blue, float alpha);
    bool equals(float red, float green, float blue, float alpha) const {
        return r == red && g == green && b == blue && a == alpha;
    }
};
extern GlColourCache gl_colour_cache;

// One hidden 640x480 window and GL context shared by every drawing test of the process, with
// helpers to make sprites from pictures built in code and to read the drawn frame back before
// any swap. Each test starts from the default 2D state with nearest filtering on black.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/runtime_record.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"
#include "platform/gl.h"
#include "tests/support/window_fixture.h"
#include "tests/support/pixel_probes.h"

// 0xAABBGGRR, the byte order R, G, B, A of an ImageBuffer read as a little-endian integer.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}
constexpr uint32_t RED = rgba(255, 0, 0), GREEN = rgba(0, 255, 0), BLUE = rgba(0, 0, 255),
                   WHITE = rgba(255, 255, 255), BLACK = rgba(0, 0, 0), YELLOW = rgba(255, 255, 0);

// A picture of w x h whose pixel (x, y) (origin top left) is colour(x, y) in 0xAABBGGRR.
inline ImageBuffer make_picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    ImageBuffer image;
    image_resize(image, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = image.pixel(x, y);
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = uint8_t(c >> 24);
        }
    return image;
}

// Four quadrants: red top left, green top right, blue bottom left, yellow bottom right.
inline uint32_t quadrant_colour(int x, int y, int w, int h) {
    const bool right = x >= w / 2, bottom = y >= h / 2;
    return bottom ? (right ? YELLOW : BLUE) : (right ? GREEN : RED);
}

// The frame drawn so far (queued sprites included), rows top first, 0xAABBGGRR per pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // Colour without alpha, for comparisons with opaque expectations.
    uint32_t rgb(int x, int y) const { return at(x, y) | 0xFF000000u; }
    bool operator==(const Picture& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
};

// Pixels of a frame read back: alpha left out, since a frame's alpha is not what a player sees.
inline ::testing::AssertionResult pixels_are(const Picture& p, std::initializer_list<Probe> probes) {
    return colours_match([&](int x, int y) { return p.at(x, y); }, probes, 0xFF000000u);
}

// Texels of a texture: alpha included, since it is part of what the texture holds.
inline ::testing::AssertionResult texels_are(const Picture& p, std::initializer_list<Probe> probes) {
    return colours_match([&](int x, int y) { return p.at(x, y); }, probes);
}

// Reads the top-left w x h pixels of the back buffer, or of the bound screen's framebuffer
// whose picture is target_height pixels high.
inline Picture read_frame(int w = 640, int h = 480, bool from_screen = false,
                          int target_height = 480) {
    draw_batch_flush();
    Picture p;
    p.width = w;
    p.height = h;
    std::vector<uint32_t> raw(size_t(w) * h);
    glReadBuffer(from_screen ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, target_height - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    p.pixels.resize(raw.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels[size_t(y) * w + x] = raw[size_t(h - 1 - y) * w + x];
    return p;
}

// The shared graphics object; null when no window can be made (no display).
inline OpenGLRainbows* shared_test_graphics() {
    static OpenGLRainbows* graphics = [] {
        test_temp_dir();
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return (OpenGLRainbows*)nullptr;
        auto* g = new OpenGLRainbows();
        if (!g->create_window(640, 480, 0, 0, 0)) {
            delete g;
            return (OpenGLRainbows*)nullptr;
        }
        return g;
    }();
    return graphics;
}

class GlFixture : public ::testing::Test {
protected:
    OpenGLRainbows* g = nullptr;

    void SetUp() override {
        g = shared_test_graphics();
        if (!g) GTEST_SKIP() << "no display: run under xvfb-run";
        platform_gl_make_current(g->window, g->gl_context);
        g_runtime.graphics = g;
        draw_batch_set_enabled(true);
        g->end_screen();
        g->orientation = 0;
        g->sprite_colour_key = DEFAULT_SPRITE_COLOUR_KEY;
        g->font_colour_key = DEFAULT_FONT_COLOUR_KEY;
        g->set_default_gl_state();
        g->smoothing = 0;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void TearDown() override {
        if (!g) return;
        draw_batch_flush();
        g->end_screen();
        for (int s : made_sprites) g->delete_sprite(s);
        made_sprites.clear();
        // The next test of the process starts as in a process of its own: no
        // graphics object in the runtime and no context current.
        g_runtime.graphics = nullptr;
        platform_gl_make_current(0, nullptr);
    }

    // Makes sprite s from the picture (linear-filtered upload; draws filter by `smoothing`).
    void make_sprite(int s, const ImageBuffer& image) {
        ASSERT_TRUE(g->set_sprite_image(s, image, false));
        made_sprites.push_back(s);
    }
    void make_quadrant_sprite(int s, int w, int h) {
        make_sprite(s, make_picture(w, h, [&](int x, int y) { return quadrant_colour(x, y, w, h); }));
    }

    std::vector<int> made_sprites;
};

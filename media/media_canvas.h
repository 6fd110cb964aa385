// A small RGBA raster for the media generator: shapes, gradients, blending and the
// 5x6 pixel font, written out as 8-bit RGBA PNG. Pictures are made in code so the
// build needs no downloads and every run writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba rgb(int r, int g, int b, int a = 255) {
    return Rgba{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
}
Rgba mix(Rgba a, Rgba b, double t);      // a at t = 0, b at t = 1 (alpha mixed too)
Rgba shade(Rgba c, double factor);       // rgb scaled, alpha kept

// Deterministic hash noise in [0, 1) for textures.
double noise2(int x, int y, int seed);

struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgba> px;

    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
    Rgba get(int x, int y) const;
    void set(int x, int y, Rgba c);
    void blend(int x, int y, Rgba c);  // source-over
    void fill_rect(int x, int y, int rw, int rh, Rgba c);
    void fill_ellipse(double cx, double cy, double rx, double ry, Rgba c);
    void fill_polygon(const std::vector<std::pair<double, double>>& pts, Rgba c);
    void line(double x0, double y0, double x1, double y1, double width, Rgba c);
    void vgradient(int x, int y, int rw, int rh, Rgba top, Rgba bottom);
    void blit(const Canvas& src, int x, int y);  // source-over
    // Text in the 5x6 font; each font pixel becomes scale x scale, glyphs advance
    // 5 * scale + gap. An outline colour with alpha > 0 rings every glyph.
    void text(const std::string& s, int x, int y, int scale, Rgba colour, Rgba outline = Rgba{}, int gap = -1);
};

int text_width(const std::string& s, int scale, int gap = -1);
bool font_pixel(int code, int col, int row);  // 5x6 glyph bit of an ASCII code

// Writes the picture as RGBA PNG; on failure the generator ends with status 1.
void write_png(const std::string& path, const Canvas& c);

// Raster drawing and PNG output of the media generator. Shapes are filled by
// sampling pixel centres (with 4x4 supersampled edges), which is plenty for
// 32-pixel sprites and keeps the code short.
#include "media/media_canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gfx2d/default_font_glyphs.h"

namespace {

// Clamping comes first, so the added half rounds to nearest without overflow: 255.5 is cut to 255.
uint8_t to_u8(double v) { return uint8_t(std::clamp(v, 0.0, 255.0) + 0.5); }

}  // namespace

// A t outside 0 to 1 carries on past the end colour until to_u8 stops each channel; sand_tile
// makes use of this.
Rgba mix(Rgba a, Rgba b, double t) {
    return Rgba{to_u8(a.r + (b.r - a.r) * t), to_u8(a.g + (b.g - a.g) * t), to_u8(a.b + (b.b - a.b) * t),
                to_u8(a.a + (b.a - a.a) * t)};
}

// A factor above 1 brightens, with channels stopping at 255.
Rgba shade(Rgba c, double f) { return Rgba{to_u8(c.r * f), to_u8(c.g * f), to_u8(c.b * f), c.a}; }

// Mixes the coordinates and seed in unsigned arithmetic, where overflow wraps by definition. The
// low 24 bits divided by 2 to the 24th give a result that never reaches 1.
double noise2(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0x1000000);
}

// Outside the canvas reads as fully transparent black.
Rgba Canvas::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return Rgba{};
    return px[size_t(y) * size_t(w) + size_t(x)];
}

// Replaces the pixel with its alpha, so a translucent colour is stored as given instead of being
// mixed with what was there.
void Canvas::set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    px[size_t(y) * size_t(w) + size_t(x)] = c;
}

void Canvas::blend(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w || y >= h || c.a == 0) return;
    Rgba& d = px[size_t(y) * size_t(w) + size_t(x)];
    double sa = c.a / 255.0, da = d.a / 255.0;
    // Colours are stored unmultiplied, hence the division by the resulting alpha. Over an opaque
    // 100, a 200 at alpha 128 gives 150; over a transparent pixel the source colour stays
    // unchanged.
    double oa = sa + da * (1 - sa);
    if (oa <= 0) return;
    auto ch = [&](uint8_t s, uint8_t dd) { return to_u8((s * sa + dd * da * (1 - sa)) / oa); };
    d = Rgba{ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), to_u8(oa * 255)};
}

void Canvas::fill_rect(int x, int y, int rw, int rh, Rgba c) {
    for (int j = y; j < y + rh; ++j)
        for (int i = x; i < x + rw; ++i) blend(i, j, c);
}

namespace {

// Coverage of a pixel by an inside-test, 4x4 samples.
template <class Inside>
void cover(Canvas& cv, int x0, int y0, int x1, int y1, Rgba c, Inside inside) {
    // The box is cut to the canvas, so shapes may stick out over the edges.
    for (int y = std::max(0, y0); y <= std::min(cv.h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(cv.w - 1, x1); ++x) {
            int n = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++n;
            if (n == 0) continue;
            Rgba k = c;
            // Partial cover becomes alpha: 8 of 16 samples inside turn 255 into 127.
            k.a = uint8_t(c.a * n / 16);
            cv.blend(x, y, k);
        }
}

}  // namespace

// Both radii must be above zero, as the inside test divides by them.
void Canvas::fill_ellipse(double cx, double cy, double rx, double ry, Rgba c) {
    cover(*this, int(std::floor(cx - rx)), int(std::floor(cy - ry)), int(std::ceil(cx + rx)), int(std::ceil(cy + ry)),
          c, [&](double x, double y) {
              double dx = (x - cx) / rx, dy = (y - cy) / ry;
              return dx * dx + dy * dy <= 1.0;
          });
}

// The last point is joined to the first. An empty list leaves the box inside out, so nothing is
// drawn.
void Canvas::fill_polygon(const std::vector<std::pair<double, double>>& pts, Rgba c) {
    double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
    for (auto& p : pts) {
        minx = std::min(minx, p.first), maxx = std::max(maxx, p.first);
        miny = std::min(miny, p.second), maxy = std::max(maxy, p.second);
    }
    cover(*this, int(std::floor(minx)), int(std::floor(miny)), int(std::ceil(maxx)), int(std::ceil(maxy)), c,
          [&](double x, double y) {
              bool in = false;  // even-odd rule
              for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                  auto [xi, yi] = pts[i];
                  auto [xj, yj] = pts[j];
                  // The first test passes only for edges that cross the sample's row, so yj - yi
                  // is not zero in the division. Treating the ends unequally counts a shared
                  // corner once.
                  if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
              }
              return in;
          });
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, Rgba c) {
    double r = width / 2;
    cover(*this, int(std::floor(std::min(x0, x1) - r)), int(std::floor(std::min(y0, y1) - r)),
          int(std::ceil(std::max(x0, x1) + r)), int(std::ceil(std::max(y0, y1) + r)), c, [&](double x, double y) {
              double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
              // t is the nearest point along the segment; holding it to 0 to 1 gives round ends,
              // and a line of no length becomes a dot.
              double t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0) : 0.0;
              double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
              return ex * ex + ey * ey <= r * r;
          });
}

void Canvas::vgradient(int x, int y, int rw, int rh, Rgba top, Rgba bottom) {
    for (int j = 0; j < rh; ++j) {
        // Dividing by rh - 1 makes the last row exactly the bottom colour; a single row takes the
        // top one.
        Rgba c = mix(top, bottom, rh > 1 ? j / double(rh - 1) : 0.0);
        for (int i = 0; i < rw; ++i) blend(x + i, y + j, c);
    }
}

void Canvas::blit(const Canvas& src, int x, int y) {
    for (int j = 0; j < src.h; ++j)
        for (int i = 0; i < src.w; ++i) blend(x + i, y + j, src.px[size_t(j) * size_t(src.w) + size_t(i)]);
}

// The glyph lookup takes row before column, the reverse of this function.
bool font_pixel(int code, int col, int row) { return default_font_glyph_ink(code, row, col); }

// A negative gap means scale. The gap after the last glyph is left off: three letters at scale 4
// and gap 3 take 3 * 23 - 3 = 66 pixels.
int text_width(const std::string& s, int scale, int gap) {
    if (gap < 0) gap = scale;
    return s.empty() ? 0 : int(s.size()) * (5 * scale + gap) - gap;
}

void Canvas::text(const std::string& s, int x, int y, int scale, Rgba colour, Rgba outline, int gap) {
    if (gap < 0) gap = scale;
    int adv = 5 * scale + gap;
    auto inked = [&](int gx, int gy) {  // pixel of the whole string in font units
        if (gx < 0 || gy < 0) return false;
        size_t k = size_t(gx / adv);
        int cx = (gx % adv);
        // Columns in the gap between glyphs count as blank.
        if (k >= s.size() || cx >= 5 * scale) return false;
        return font_pixel((unsigned char)s[k], cx / scale, gy / scale);
    };
    int tw = text_width(s, scale, gap), th = 6 * scale;
    if (outline.a) {
        // The ring is half a font pixel wide, at least 1: scale 7 gives 3. The loops below reach
        // that far beyond the text on each side.
        int o = std::max(1, scale / 2);
        for (int j = -o; j < th + o; ++j)
            for (int i = -o; i < tw + o; ++i) {
                // No outline goes under the letters, so translucent text keeps its own colour.
                if (inked(i, j)) continue;
                bool near = false;
                for (int dy = -o; dy <= o && !near; ++dy)
                    for (int dx = -o; dx <= o && !near; ++dx) near = inked(i + dx, j + dy);
                if (near) blend(x + i, y + j, outline);
            }
    }
    for (int j = 0; j < th; ++j)
        for (int i = 0; i < tw; ++i)
            if (inked(i, j)) {
                // A soft vertical sheen makes big letters read as solid type.
                double t = j / double(th);
                // Brightness falls from 1.08 in the top row to about 0.83 at the foot.
                blend(x + i, y + j, shade(colour, 1.08 - 0.25 * t));
            }
}

namespace {

bool write_png_file(const std::string& path, const Canvas& c) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in the calls below jumps back to this setjmp, so it shares the cleanup with a
    // failed allocation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, uint32_t(c.w), uint32_t(c.h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are passed straight from memory, which needs Rgba to stay four bytes in the order r, g,
    // b, a.
    for (int y = 0; y < c.h; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(&c.px[size_t(y) * size_t(c.w)]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered data, so a write that fails this late still counts as a
    // failure.
    return std::fclose(f) == 0;
}

}  // namespace

void write_png(const std::string& path, const Canvas& c) {
    if (write_png_file(path, c)) return;
    std::fprintf(stderr, "make_media: cannot write %s\n", path.c_str());
    std::exit(1);  // a build must not go on with part of the media missing
}

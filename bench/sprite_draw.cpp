// Sprite drawing against what a programmer would use instead: raw GL with one client array per
// texture, and the SDL2 renderer with batching. Each frame draws N frames of one sprite sheet
// (8x8 or 64x64 cells), or N copies of one whole sprite of that size, at fixed positions and
// ends with glFinish; before timing, every contender's frame is read back and must equal ours,
// so none of them skips work.
// Run under a display: xvfb-run -a -s "-screen 0 1024x768x24" ./bench_sprite_draw
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "frame/runtime_state.h"
#include "gfx2d/gfx_commands.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"
#include "platform/gl.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480, SHEET = 512, SHEET_SPRITE = 10, WHOLE_SPRITE = 11;

// What each frame draws: frames of the sheet (animation drawing) or one whole sprite.
enum Scene { FRAMES = 0, WHOLE = 1 };

OpenGLRainbows* graphics = nullptr;

// A 512 x 512 sheet: every cell of `cell` pixels has its own colour, with a lighter border so
// that a wrong texture coordinate shows up in the read-back.
ImageBuffer sheet_picture(int cell) {
    ImageBuffer image;
    image_resize(image, SHEET, SHEET);
    for (int y = 0; y < SHEET; ++y)
        for (int x = 0; x < SHEET; ++x) {
            const int n = (y / cell) * (SHEET / cell) + x / cell;
            const bool border = x % cell == 0 || y % cell == 0;
            uint8_t* p = image.pixel(x, y);
            p[0] = uint8_t(n * 37 + (border ? 90 : 0));
            p[1] = uint8_t(n * 91);
            p[2] = uint8_t(n * 53 + 40);
            p[3] = 255;
        }
    return image;
}

// The sheet's first cell on its own: the picture of the whole-sprite scene.
ImageBuffer cell_picture(int cell) {
    const ImageBuffer sheet = sheet_picture(cell);
    ImageBuffer image;
    image_resize(image, cell, cell);
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x)
            for (int c = 0; c < 4; ++c) image.pixel(x, y)[c] = sheet.pixel(x, y)[c];
    return image;
}

struct Placement {
    int x, y, frame;
};
std::vector<Placement> placements(int n, int cell) {
    std::vector<Placement> out(static_cast<size_t>(n));
    const int frames = (SHEET / cell) * (SHEET / cell);
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = {(i * 37) % (WIDTH - cell), (i * 53 + i / 7) % (HEIGHT - cell),
                          (i * 13) % frames};
    return out;
}

std::vector<uint8_t> read_back() {
    std::vector<uint8_t> pixels(size_t(WIDTH) * HEIGHT * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool same_picture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;  // frame alpha is not part of the picture
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    }
    return true;
}

bool setup_graphics() {
    if (graphics) return true;
    setenv("TARMINO_NO_DIALOGS", "1", 0);
    graphics = new OpenGLRainbows();
    if (!graphics->create_window(WIDTH, HEIGHT, 0, 0, 0)) return false;
    g_runtime.graphics = graphics;
    graphics->set_frame_rate(0, false);
    return true;
}

void use_our_context() {
    platform_gl_make_current(graphics->window, graphics->gl_context);
    g_runtime.graphics = graphics;
}

// Our sheet in sprite SHEET_SPRITE, cut into cells; the 2D state every contender draws with.
void prepare_ours(int cell) {
    use_our_context();
    graphics->set_default_gl_state();
    graphics->smoothing = 0;
    static int loaded_cell = 0;
    if (loaded_cell != cell) {
        graphics->set_sprite_image(SHEET_SPRITE, sheet_picture(cell), false);
        graphics->set_sprite_image(WHOLE_SPRITE, cell_picture(cell), false);
        loaded_cell = cell;
    }
    gfx_set_anim_frame_size(SHEET_SPRITE, cell, cell);
    glClearColor(0, 0, 0, 1);
}

void draw_ours(const std::vector<Placement>& at, Scene scene) {
    glClear(GL_COLOR_BUFFER_BIT);
    if (scene == WHOLE)
        for (const Placement& p : at) gfx_draw_sprite(WHOLE_SPRITE, p.x, p.y);
    else
        for (const Placement& p : at) gfx_draw_anim(SHEET_SPRITE, p.frame, p.x, p.y);
    draw_batch_flush();
}

// Raw GL: the quads of the frame built on the processor into one client array, one draw.
struct RawGl {
    std::vector<float> vertices;
    void draw(const std::vector<Placement>& at, int cell, Scene scene) {
        const SpriteEntry& e = graphics->sprites[scene == WHOLE ? WHOLE_SPRITE : SHEET_SPRITE];
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_2D, e.texture);
        glEnable(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        vertices.resize(at.size() * 16);
        const float du = float(cell) / float(e.texture_width);
        const float dv = float(cell) / float(e.texture_height);
        const int columns = e.image_width / cell;
        float* v = vertices.data();
        for (const Placement& p : at) {
            const int frame = scene == WHOLE ? 0 : p.frame;
            const float u0 = float(frame % columns) * du, u1 = u0 + du;
            const float v0 = float(e.image_height - cell * (frame / columns + 1)) /
                             float(e.texture_height);
            const float v1 = v0 + dv;
            const float x0 = float(p.x), y0 = float(p.y), x1 = x0 + cell, y1 = y0 + cell;
            const float quad[16] = {x1, y0, u1, v1, x0, y0, u0, v1,
                                    x0, y1, u0, v0, x1, y1, u1, v0};
            for (int i = 0; i < 16; ++i) v[i] = quad[i];
            v += 16;
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 16, vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 16, vertices.data() + 2);
        glDrawArrays(GL_QUADS, 0, GLsizei(at.size() * 4));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
};
RawGl raw_gl;

// The SDL2 renderer on a window of its own, batching on, nearest scaling, no vsync.
struct SdlRenderer {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* whole = nullptr;
    int cell = 0;
    bool open() {
        if (renderer) return true;
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        window = SDL_CreateWindow("bench", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        if (!window) return false;
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        return renderer != nullptr;
    }
    void load(int c) {
        if (cell == c) return;
        if (texture) SDL_DestroyTexture(texture);
        if (whole) SDL_DestroyTexture(whole);
        texture = make_texture(sheet_picture(c));
        whole = make_texture(cell_picture(c));
        cell = c;
    }
    SDL_Texture* make_texture(const ImageBuffer& image) {
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                           SDL_TEXTUREACCESS_STATIC, image.width, image.height);
        SDL_UpdateTexture(t, nullptr, image.pixels, image.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        return t;
    }
    void draw(const std::vector<Placement>& at, Scene scene) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const int columns = SHEET / cell;
        if (scene == WHOLE) {
            for (const Placement& p : at) {
                const SDL_Rect dst{p.x, p.y, cell, cell};
                SDL_RenderCopy(renderer, whole, nullptr, &dst);
            }
            SDL_RenderFlush(renderer);
            return;
        }
        for (const Placement& p : at) {
            const SDL_Rect src{(p.frame % columns) * cell, (p.frame / columns) * cell, cell, cell};
            const SDL_Rect dst{p.x, p.y, cell, cell};
            SDL_RenderCopy(renderer, texture, &src, &dst);
        }
        SDL_RenderFlush(renderer);
    }
    std::vector<uint8_t> read() {
        std::vector<uint8_t> top_first(size_t(WIDTH) * HEIGHT * 4), pixels(top_first.size());
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, top_first.data(), WIDTH * 4);
        for (int y = 0; y < HEIGHT; ++y)  // to GL's bottom-first rows
            std::copy_n(&top_first[size_t(y) * WIDTH * 4], WIDTH * 4,
                        &pixels[size_t(HEIGHT - 1 - y) * WIDTH * 4]);
        return pixels;
    }
};
SdlRenderer sdl;

std::vector<uint8_t> reference_frame(const std::vector<Placement>& at, int cell, Scene scene) {
    prepare_ours(cell);
    draw_batch_set_enabled(true);
    draw_ours(at, scene);
    return read_back();
}

void BM_Ours(benchmark::State& state, bool queued) {
    const int n = int(state.range(0)), cell = int(state.range(1));
    const Scene scene = Scene(state.range(2));
    if (!setup_graphics()) return state.SkipWithError("no window (run under xvfb-run)");
    const auto at = placements(n, cell);
    const auto expected = reference_frame(at, cell, scene);
    draw_batch_set_enabled(queued);
    draw_ours(at, scene);
    if (!same_picture(read_back(), expected, 0)) return state.SkipWithError("picture differs");
    for (auto _ : state) {
        draw_ours(at, scene);
        glFinish();
    }
    draw_batch_set_enabled(true);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_RawBatchedGl(benchmark::State& state) {
    const int n = int(state.range(0)), cell = int(state.range(1));
    const Scene scene = Scene(state.range(2));
    if (!setup_graphics()) return state.SkipWithError("no window (run under xvfb-run)");
    const auto at = placements(n, cell);
    const auto expected = reference_frame(at, cell, scene);
    raw_gl.draw(at, cell, scene);
    if (!same_picture(read_back(), expected, 0)) return state.SkipWithError("picture differs");
    for (auto _ : state) {
        raw_gl.draw(at, cell, scene);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Sdl2RendererBatched(benchmark::State& state) {
    const int n = int(state.range(0)), cell = int(state.range(1));
    const Scene scene = Scene(state.range(2));
    if (!setup_graphics()) return state.SkipWithError("no window (run under xvfb-run)");
    const auto at = placements(n, cell);
    const auto expected = reference_frame(at, cell, scene);
    if (!sdl.open()) return state.SkipWithError(SDL_GetError());
    sdl.load(cell);
    sdl.draw(at, scene);
    if (!same_picture(sdl.read(), expected, 1)) return state.SkipWithError("picture differs");
    for (auto _ : state) {
        sdl.draw(at, scene);
        glFinish();  // SDL's context is current after its flush
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

// Contenders of one size run next to each other, so that a change in the machine's load
// during the run does not favour whoever runs last.
int main(int argc, char** argv) {
    for (Scene scene : {FRAMES, WHOLE}) {
        for (int cell : {8, 64}) {
            for (int n : {1000, 10000}) {
                const std::string size = std::string(scene == WHOLE ? "/whole" : "/frames") +
                                         "/sprites:" + std::to_string(n) +
                                         "/size:" + std::to_string(cell);
                auto add = [&](const std::string& name, auto fn) {
                    benchmark::RegisterBenchmark((name + size).c_str(), fn)
                        ->Args({n, cell, scene})
                        ->Unit(benchmark::kMillisecond)
                        ->MinWarmUpTime(0.2)  // the first runs of a process pay the driver's start
                        ->UseRealTime();
                };
                add("ours_queued", [](benchmark::State& s) { BM_Ours(s, true); });
                add("raw_batched_gl", BM_RawBatchedGl);
                add("sdl2_renderer_batched", BM_Sdl2RendererBatched);
                add("ours_one_by_one", [](benchmark::State& s) { BM_Ours(s, false); });
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

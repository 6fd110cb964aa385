// A 3D scene on the runtime: a box built vertex by vertex, saved as a .ddd
// model and loaded back, turning over a floor under a point light, with its
// stencil shadow. After the last frame it reads its own picture back, says
// whether the lit side is brighter than the dark one and the floor darker in
// the shadow than beside it, and saves the picture when SHADOW_SCENE_PICTURE
// names a file. Run it with
//   build/examples/shadow_scene/shadow_scene
// It takes no arguments (any is refused with a usage line and status 2). It
// writes the model to the temporary folder and removes it once loaded back;
// a relative SHADOW_SCENE_PICTURE is taken from the executable's folder, which
// the runtime makes the working folder at start-up.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/program_end.h"
#include "core/rt_string.h"
#include "frame/command_line_split.h"
#include "frame/program_hooks.h"
#include "frame/show_screen.h"
#include "gfx2d/gfx_commands.h"
#include "scene3d/draw_commands.h"
#include "scene3d/frame_commands.h"
#include "scene3d/model_commands.h"

namespace {

constexpr int BOX = 1, LOADED_BOX = 2, FLOOR = 3;
constexpr int FRAMES = 90;
constexpr double LIGHT[3] = {-4.0, 7.0, 5.0};

// One face as two triangles, clockwise seen from outside (the front side
// under cull mode 1): centre c, half-axes u and v with u x v along the normal n.
void face(const double c[3], const double u[3], const double v[3], const double n[3], int colour) {
    scene3d_set_normal(n[0], n[1], n[2]);
    const double s[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    for (const auto& k : s)
        scene3d_add_vertex(c[0] + k[0] * u[0] + k[1] * v[0], c[1] + k[0] * u[1] + k[1] * v[1],
                           c[2] + k[0] * u[2] + k[1] * v[2], (k[0] + 1) / 2, (k[1] + 1) / 2, colour);
}

// A box of half sizes (hx, hy, hz) standing on y = 0.
void build_box(int object, double hx, double hy, double hz, int colour) {
    scene3d_begin_object(object);
    scene3d_add_vertex(0, 0, 0, 0, 0, -1);  // separate triangles from here on
    const double cy = hy;
    struct Face {
        double c[3], u[3], v[3], n[3];
    };
    const Face faces[] = {
        {{0, cy, hz}, {hx, 0, 0}, {0, hy, 0}, {0, 0, 1}},     // front
        {{0, cy, -hz}, {-hx, 0, 0}, {0, hy, 0}, {0, 0, -1}},  // back
        {{hx, cy, 0}, {0, 0, -hz}, {0, hy, 0}, {1, 0, 0}},    // right
        {{-hx, cy, 0}, {0, 0, hz}, {0, hy, 0}, {-1, 0, 0}},   // left
        {{0, 2 * hy, 0}, {hx, 0, 0}, {0, 0, -hz}, {0, 1, 0}}, // top
        {{0, 0, 0}, {hx, 0, 0}, {0, 0, hz}, {0, -1, 0}},      // bottom
    };
    for (const Face& f : faces) face(f.c, f.u, f.v, f.n, colour);
    scene3d_end_object();
}

void build_floor(int object, double half, int colour) {
    scene3d_begin_object(object);
    scene3d_add_vertex(0, 0, 0, 0, 0, -1);
    const double c[3] = {0, 0, 0}, u[3] = {half, 0, 0}, v[3] = {0, 0, -half}, n[3] = {0, 1, 0};
    face(c, u, v, n, colour);
    scene3d_end_object();
}

double brightness(uint32_t bgr) { return double(bgr & 255) + double((bgr >> 8) & 255) + double((bgr >> 16) & 255); }

struct Probe {
    const char* name;
    double world[3];
    double wx = 0, wy = 0;
    uint32_t colour = 0;
};

void draw_frame(double angle, bool measure) {
    scene3d_begin(1, 100, 50);
    scene3d_set_camera(3.5, 4.0, 7.5, 0, 0.8, 0);
    scene3d_set_cull(1);
    scene3d_set_light(0, 0xFFFFFF, LIGHT[0], LIGHT[1], LIGHT[2], 0, 0, 0, 120);
    scene3d_draw_object(FLOOR, 0);
    scene3d_push_level();
    scene3d_rotate(angle, 0, 1, 0);
    scene3d_draw_object(LOADED_BOX, 0);
    scene3d_pop_level();

    // The same box once more with the shadow light on: it draws its shadow
    // volume into the stencil, and the end of the 3D frame darkens what it marked.
    scene3d_set_light(-3, 0x000000, LIGHT[0], LIGHT[1], LIGHT[2], 0, 0, 0, 1);
    scene3d_push_level();
    scene3d_rotate(angle, 0, 1, 0);
    scene3d_draw_object(LOADED_BOX, 0);
    scene3d_pop_level();

    Probe probes[] = {
        // Face centres of the box at the last angle (turned about y), and two
        // floor points: one where the box's shadow falls, one mirrored beside it.
        {"lit", {0, 0.8, 0.6}},
        {"dark", {0.6, 0.8, 0}},
        {"shadow", {1.3, 0.0, -1.3}},
        {"beside", {-1.3, 0.0, 1.9}},
    };
    if (measure) {
        const double a = angle * 0.017453292;
        for (Probe& p : probes) {
            if (p.world[1] == 0.0) continue;
            const double x = p.world[0], z = p.world[2];
            p.world[0] = x * std::cos(a) + z * std::sin(a);
            p.world[2] = -x * std::sin(a) + z * std::cos(a);
        }
        double wz = 0;
        for (Probe& p : probes) scene3d_project(p.world[0], p.world[1], p.world[2], &p.wx, &p.wy, &wz);
    }
    scene3d_end();
    if (!measure) return;
    for (Probe& p : probes) {
        p.colour = gfx_get_pixel(int(p.wx), int(p.wy));
        std::printf("probe %s at %d %d: %06x\n", p.name, int(p.wx), int(p.wy), unsigned(p.colour));
    }
    const bool lit = brightness(probes[0].colour) > brightness(probes[1].colour) + 60;
    const bool shadow = brightness(probes[2].colour) + 60 < brightness(probes[3].colour);
    std::printf("lit side %s\n", lit ? "brighter" : "NOT brighter");
    std::printf("shadow %s\n", shadow ? "darker" : "NOT darker");
    if (const char* picture = std::getenv("SHADOW_SCENE_PICTURE"))
        std::printf("picture %s\n", gfx_save_screen(picture) ? "saved" : "not saved");
}

}  // namespace

void project_settings() {
    // The command line (our own name first) is read before start-up, so that
    // a wrong one is refused before a window opens.
    if (command_line_split(command_line_string_get().c_str()).size() != 1) {
        std::fprintf(stderr, "usage: shadow_scene (SHADOW_SCENE_PICTURE=FILE saves the last frame)\n");
        std::exit(2);
    }
    g_project_settings.screen_width = 480;
    g_project_settings.screen_height = 360;
    title_string_get() = "Shadow scene";
}

const NamedSub* program_named_subs() {
    static const NamedSub none[] = {{nullptr, ""}};
    return none;
}

int game_main() {
    // Normals as given per face, not smoothed over the corners.
    scene3d_set_draw_mode(0);
    build_box(BOX, 0.6, 0.8, 0.6, 0x3070E0);  // orange
    build_floor(FLOOR, 6.0, 0xB0B0B0);

    const std::string file = (std::filesystem::temp_directory_path() / "shadow_scene_box.ddd").string();
    const RtString name(file.c_str());
    const int saved = scene3d_save_object(&name, BOX);
    scene3d_load_object(&name, LOADED_BOX);
    std::remove(file.c_str());
    std::printf("model %s, %d triangles loaded back\n", saved ? "saved" : "NOT saved",
                scene3d_count_triangles(LOADED_BOX));

    for (int frame = 0; frame < FRAMES; ++frame) {
        gfx_clear_screen(0x402010);
        // Half a turn that ends at -25 degrees, the light on the front face
        // and the right face in the dark.
        draw_frame(2.0 * (FRAMES - 1 - frame) - 25.0, frame == FRAMES - 1);
        show_screen();
    }
    program_end();
}

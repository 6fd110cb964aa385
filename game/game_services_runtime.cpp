// The game's seam bound to the runtime's commands. It also carries the switches of
// a headless run, read from the environment: DUNEWALKER_KEYS (a script of
// "<frame> <scan code> <0|1>" lines pressing keys as if typed), DUNEWALKER_SHOTS
// ("<frame>:<png>,..." saves the frame before it is shown) and DUNEWALKER_END_AT
// (ends the program after that frame), DUNEWALKER_UNPACED (frames as fast as they
// can be drawn). Frames count the calls of the frame end.
// A scripted run never pauses: without a window manager the window may never be
// told it is active, and a paused game would miss its script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/music.h"
#include "audio/sound_manager.h"
#include "core/program_end.h"
#include "core/rt_string.h"
#include "files/file_commands.h"
#include "frame/runtime_state.h"
#include "frame/show_screen.h"
#include "game/game_services.h"
#include "gfx2d/gfx_commands.h"
#include "input/input_devices.h"

namespace {

// Builds the game's services table on top of the runtime's commands and lays a scripted run over
// the keyboard and the frame end. Building the table reads the environment into g_script, the one
// record the wrappers share. From then on rt_show_screen advances the frame count, and the events
// due at that count change the key table that rt_key_down reads. The drawing, loading and sound
// wrappers hand their arguments on, converting a string where the command needs it.
struct KeyEvent {
    long frame;
    int scan_code;
    bool down;
};

struct HeadlessScript {
    std::vector<KeyEvent> keys;
    // Index of the first event not yet applied. It moves forward only, so the events must stand in
    // ascending frame order; one placed after a later frame waits for that frame.
    size_t next_key = 0;
    bool scripted[256] = {};
    std::vector<std::pair<long, std::string>> shots;
    // Negative means no end frame; 0 ends the run at the first frame end, since the count is
    // already 1 there.
    long end_at = -1;
    bool unpaced = false;
    long frame = 0;  // frame ends so far
} g_script;

void apply_key_events() {
    // An event for frame 10 takes effect after the tenth frame end, so the game first sees it
    // while it computes frame 11. Of two events for one key in the same frame, the last one
    // stands.
    while (g_script.next_key < g_script.keys.size() && g_script.keys[g_script.next_key].frame <= g_script.frame) {
        const KeyEvent& e = g_script.keys[g_script.next_key++];
        if (e.scan_code >= 0 && e.scan_code < 256) g_script.scripted[e.scan_code] = e.down;
    }
}

void load_headless_script() {
    if (const char* path = std::getenv("DUNEWALKER_KEYS")) {
        if (FILE* f = std::fopen(path, "r")) {
            KeyEvent e{};
            int down = 0;
            // Reading stops at the first entry that is not three numbers, and what follows it is
            // ignored.
            while (std::fscanf(f, "%ld %d %d", &e.frame, &e.scan_code, &down) == 3) {
                e.down = down != 0;
                g_script.keys.push_back(e);
            }
            std::fclose(f);
        }
    }
    if (const char* shots = std::getenv("DUNEWALKER_SHOTS")) {
        std::string s(shots);
        for (size_t p = 0; p < s.size();) {
            size_t comma = s.find(',', p);
            std::string item = s.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
            size_t colon = item.find(':');
            // atol stops at the colon: "120:a.png" gives frame 120 and the file a.png. Only the
            // first colon splits, so a path may hold colons but no comma; an item without a colon
            // is skipped.
            if (colon != std::string::npos) g_script.shots.push_back({std::atol(item.c_str()), item.substr(colon + 1)});
            if (comma == std::string::npos) break;
            p = comma + 1;
        }
    }
    if (const char* end = std::getenv("DUNEWALKER_END_AT")) g_script.end_at = std::atol(end);
    g_script.unpaced = std::getenv("DUNEWALKER_UNPACED") != nullptr;
    if (std::getenv("DUNEWALKER_KEYS") || std::getenv("DUNEWALKER_SHOTS") || std::getenv("DUNEWALKER_END_AT"))
        auto_pause_enable(0);
    // Events for frame 0 are due before the first frame end, so they have to be applied here.
    apply_key_events();
}

bool rt_key_down(int scan_code) {
    bool scripted = scan_code >= 0 && scan_code < 256 && g_script.scripted[scan_code];
    // A scripted press adds to the keyboard; a scripted release does not hide a key that is really
    // held.
    return scripted || key_down_cmd(uint8_t(scan_code)) != 0;
}

void rt_show_screen() {
    ++g_script.frame;
    for (const auto& shot : g_script.shots)
        if (shot.first == g_script.frame) gfx_save_screen(shot.second.c_str());
    show_screen();
    apply_key_events();
    if (g_script.end_at >= 0 && g_script.frame >= g_script.end_at) program_end();
}

void rt_draw_anim(int sprite, int frame, int x, int y) { gfx_draw_anim(sprite, frame, x, y); }
void rt_draw_sprite(int sprite, int x, int y) { gfx_draw_sprite(sprite, x, y); }
void rt_rotate_sprite(int sprite, int x, int y, double angle) { gfx_rotate_sprite(sprite, x, y, angle); }
void rt_draw_rect(int x, int y, int w, int h, uint32_t colour) { gfx_draw_rect(x, y, w, h, colour); }
void rt_set_alpha_mode(double mode) { gfx_set_alpha_mode(mode); }
void rt_use_screen(int screen) { gfx_use_screen(screen); }
void rt_clear_screen(uint32_t colour) { gfx_clear_screen(colour); }
void rt_load_background(const char* file) { gfx_load_background(file); }
void rt_grab_sprite(int sprite, int x, int y, int w, int h) { gfx_grab_sprite(sprite, x, y, w, h); }
void rt_create_screen(int screen, int sprite, int w, int h) { gfx_create_screen(screen, sprite, w, h); }
void rt_limit_fps(double fps, int vsync) { gfx_limit_fps(g_script.unpaced ? 100000 : fps, vsync); }
bool rt_current_dir_set(const char* path) {
    RtString p(path);
    return current_dir_set(&p) != 0.0;
}
void rt_load_font(const char* file, int font) { gfx_load_font(file, font); }
void rt_set_font(int font, double scale) { gfx_set_font(font, scale); }
void rt_load_sprite(const char* file, int sprite) { gfx_load_sprite(file, sprite); }
void rt_load_anim(const char* file, int sprite, int w, int h) { gfx_load_anim(file, sprite, w, h); }
void rt_sound_load(const char* file, int slot, int buffers) {
    RtString f(file);
    sound_load(&f, slot, buffers);
}
void rt_sound_play(int slot, double pan, double volume) { sound_play(slot, pan, volume); }
void rt_music_play(const char* file, bool loop) { music_play_cstr(file, loop); }
void rt_music_stop() { music_stop(); }

}  // namespace

GameServices game_services_runtime() {
    // This appends to g_script, so building the table a second time would add the same events and
    // shots again.
    load_headless_script();
    // The order must match the fields of GameServices. rt_load_font and rt_load_sprite share a
    // signature, as do rt_show_screen and rt_music_stop, so a swap would still compile.
    return GameServices{rt_key_down,      rt_show_screen,    rt_draw_anim,       rt_draw_sprite, rt_rotate_sprite,
                        rt_draw_rect,     rt_set_alpha_mode, rt_use_screen,      rt_clear_screen, rt_load_background,
                        rt_grab_sprite,   rt_create_screen,  rt_limit_fps,       rt_current_dir_set, rt_load_font,
                        rt_set_font,      rt_load_sprite,    rt_load_anim,       rt_sound_load,  rt_sound_play,
                        rt_music_play,    rt_music_stop};
}

// The game's one seam to the runtime: every key read, draw, load, sound and frame end
// goes through `game_io`. Start-up points it at the runtime's commands; tests put in
// fakes (a key table, a renderer that records nothing) and drive the real game loop.
#pragma once

#include <cstdint>

#include "input/key_codes.h"

struct GameServices {
    bool (*key_down)(int scan_code);
    void (*show_screen)();
    // drawing
    void (*draw_anim)(int sprite, int frame, int x, int y);
    void (*draw_sprite)(int sprite, int x, int y);
    void (*rotate_sprite)(int sprite, int x, int y, double angle);
    void (*draw_rect)(int x, int y, int w, int h, uint32_t colour);
    void (*set_alpha_mode)(double mode);
    void (*use_screen)(int screen);
    void (*clear_screen)(uint32_t colour);
    void (*load_background)(const char* file);
    // set-up and media
    void (*grab_sprite)(int sprite, int x, int y, int w, int h);
    void (*create_screen)(int screen, int sprite, int w, int h);
    void (*limit_fps)(double fps, int vsync);
    bool (*current_dir_set)(const char* path);
    void (*load_font)(const char* file, int font);
    void (*set_font)(int font, double scale);
    void (*load_sprite)(const char* file, int sprite);
    void (*load_anim)(const char* file, int sprite, int frame_w, int frame_h);
    void (*sound_load)(const char* file, int slot, int buffers);
    // sound and music
    void (*sound_play)(int slot, double pan, double volume);
    void (*music_play)(const char* file, bool loop);
    void (*music_stop)();
};

// The services in use. All do nothing until set (a silent, keyless game).
extern GameServices game_io;

// Services whose every entry does nothing and whose keys are all up.
GameServices game_services_null();
// The runtime's commands (window, sprites, sound, music, keyboard).
GameServices game_services_runtime();

// Whether a key is down, by its code (KEY_ names of input/key_codes.h).
inline bool game_key(int scan_code) { return game_io.key_down(scan_code); }
// C, Space or Return: continue on the title, lost and won screens; fire in play.
inline bool game_continue_key() { return game_key(KEY_C) || game_key(KEY_SPACE) || game_key(KEY_RETURN); }

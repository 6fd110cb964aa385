// The silent stand-ins of the game's seam: what the game runs on until start-up
// installs the runtime, and what logic tests build their fakes from.
#include "game/game_services.h"

namespace {

// Gives every service pointer a harmless function, so game code can call through game_io without
// testing for null. Keys read as up and the other calls have no effect. game_main later replaces
// the whole table with the runtime's.
bool no_key(int) { return false; }
void nothing() {}
void nothing_draw(int, int, int, int) {}
void nothing_sprite(int, int, int) {}
void nothing_rotate(int, int, int, double) {}
void nothing_rect(int, int, int, int, uint32_t) {}
void nothing_double(double) {}
void nothing_int(int) {}
void nothing_colour(uint32_t) {}
void nothing_text(const char*) {}
void nothing_grab(int, int, int, int, int) {}
void nothing_screen(int, int, int, int) {}
void nothing_fps(double, int) {}
// Answers true, so a caller that checks the folder change sees success.
bool no_dir(const char*) { return true; }
void nothing_font(const char*, int) {}
void nothing_font_set(int, double) {}
void nothing_anim(const char*, int, int, int) {}
void nothing_sound_load(const char*, int, int) {}
void nothing_sound(int, double, double) {}
void nothing_music(const char*, bool) {}

}  // namespace

GameServices game_services_null() {
    // Filled by position, so the order must follow the fields of GameServices. nothing_font
    // appears twice because load_font and load_sprite share a signature; swapping two such entries
    // would still compile.
    return GameServices{no_key,         nothing,         nothing_draw,   nothing_sprite,     nothing_rotate,
                        nothing_rect,   nothing_double,  nothing_int,    nothing_colour,     nothing_text,
                        nothing_grab,   nothing_screen,  nothing_fps,    no_dir,             nothing_font,
                        nothing_font_set, nothing_font,  nothing_anim,   nothing_sound_load, nothing_sound,
                        nothing_music,  nothing};
}

GameServices game_io = game_services_null();

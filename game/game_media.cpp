// The media table: fonts, the map, fourteen pictures and seven sounds. A missing
// picture or sound leaves its slot empty and the game runs on; a missing map stops.
#include "game/game_media.h"

#include "game/game_services.h"
#include "game/game_session.h"
#include "game/tiled_map.h"

namespace {

// Loads the font, map, pictures and sounds through game_io, with tables that tie each file to the
// slot number the game draws or plays by. A flag set at the very end makes later calls return at
// once.
struct ImageMedia {
    int slot;
    const char* file;
    int frame_w, frame_h;  // 0: a plain sprite
};

// Slots must agree with the numbers in the game code: aliens draw sprite 5, explosions sprite 7.
const ImageMedia kImages[] = {
    {0, "tiles/TileImages32x32.png", 32, 32},  {1, "sprites/playerframe.png", 0, 0},
    {2, "sprites/playerwheel.png", 0, 0},      {3, "sprites/playermissiles.png", 12, 12},
    {4, "sprites/fireparticles.png", 8, 8},    {5, "sprites/aliens.png", 64, 64},
    {6, "sprites/alienmissiles.png", 8, 12},   {7, "sprites/explosion.png", 32, 32},
    {8, "sprites/rocks.png", 32, 32},          {11, "statusbar/digits.png", 20, 24},
    {12, "statusbar/lifeicon.png", 0, 0},      {13, "statusbar/stagenames.png", 124, 24},
    {21, "sprites/textGo.png", 156, 68},       {22, "sprites/textPlay.png", 128, 64},
};

// The position is the slot: entry 4 is played when an alien fires, entry 5 when it is destroyed.
const char* const kSounds[] = {
    "sounds/PlayerFires.wav", "sounds/PlayerJump.wav",     "sounds/PlayerCrash.wav",   "sounds/PlayerDestroyed.wav",
    "sounds/AlienFires.wav",  "sounds/AlienDestroyed.wav", "sounds/RockDestroyed.wav",
};

}  // namespace

double game_load_media() {
    if (game_media_loaded != 0.0) return 1.0;
    game_io.current_dir_set("Media");
    game_io.load_font("fonts/font2.png", 1);
    game_io.set_font(1, 1.0);
    if (!tiled_map_load("data/Tallowfield3Layers.txt")) {
        tiled_map_report_error("Failed to load tiled map");
        // Leaves the loaded flag unset, so another call starts again from the folder change.
        return 0.0;
    }
    for (const ImageMedia& m : kImages) {
        if (m.frame_w) game_io.load_anim(m.file, m.slot, m.frame_w, m.frame_h);
        else game_io.load_sprite(m.file, m.slot);
    }
    // The 7 must follow the length of kSounds.
    for (int slot = 0; slot < 7; ++slot) game_io.sound_load(kSounds[slot], slot, 1);
    game_media_loaded = 1.0;
    return 1.0;
}

// Blocking video playback over the game window: the picture scaled to fill
// as much of the client area as its aspect allows, centred; ends with the
// video (played once), or at a typed key or a mouse button. Music keeps
// looping and window messages keep flowing meanwhile.
#pragma once

#include <cstdint>

#include "audio/media_player.h"

struct RtString;

// 0 after playback; 3 when the file cannot be resolved or not be played.
int32_t movie_play(const RtString* file, bool loop);
int32_t movie_play_cstr(const char* file, bool loop);
int32_t movie_play_looped(const RtString* file);
int32_t movie_play_once(const RtString* file);

// Where a sw x sh picture goes in a cw x ch client area. A picture without
// a size gets an empty rectangle.
MediaRect movie_destination(int32_t sw, int32_t sh, int32_t cw, int32_t ch);

// What playback needs of the rest of the runtime; tests replace it. Unset
// members fall back to the runtime's own.
struct MovieHost {
    MediaPlayer* (*open)(const char* path) = nullptr;           // the player
    bool (*client_size)(int32_t* w, int32_t* h) = nullptr;      // main window
    bool (*take_input)() = nullptr;  // a typed key taken, or a mouse button down
    void (*pump)() = nullptr;        // pending window messages
};
void movie_set_host(const MovieHost& host);

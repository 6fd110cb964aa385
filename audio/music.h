// Music: one piece at a time, played from a file by a media player, looped by
// the runtime itself with a deadline that the frame and wait loops check
// (`music_loop_check`). The player is reached through a small typed
// interface (MediaPlayer) so the looping rules run against a fake in tests.
#pragma once

#include <cstdint>

#include "audio/media_player.h"

struct RtString;

struct MusicState {
    MediaPlayer* player = nullptr;        // the current piece; null = none
    double loop_deadline = 0.0;           // 0: not looping; negated while paused
    double volume_cache = -1.0;           // last volume set; -1: unset
    char music_file[1024] = {};           // resolved path of the current piece
    double pause_start = 0.0;             // when a looping piece was paused
};

// The process-wide music state.
MusicState& music_state();

// Plays a piece in any format the decoder reads (disk first, then the media archive), looping it
// when loop is true; stops the piece before. Error 2 for a missing or undecodable file.
void music_play(const RtString* file, bool loop);
// The same with a plain name (tools and tests).
void music_play_cstr(const char* file, bool loop);
// Stops and closes the current piece.
void music_stop();
// Starts the current piece again from its beginning.
void music_restart();
// Sets the music's volume, 0 (silent) .. 1 (full).
void music_set_volume(double v);
// 1 while a piece plays (a looping piece always counts), else 0.
int32_t music_is_playing();
// Pauses (true) or resumes (false) the piece; a loop's deadline moves by the time paused.
void music_pause(bool pause);
// Restarts a looping piece whose deadline has passed; cheap when nothing loops.
void music_loop_check();

// A clock in milliseconds, as the runtime timer counts.
using MusicClock = double (*)();
// Sets the clock the loop deadlines are measured on (tests give a fake one); null restores the
// runtime timer.
void music_set_clock(MusicClock clock);
// Sets what opens a player for each piece (tests give fakes); null restores the decoder behind
// the audio device.
void music_set_player_factory(MediaPlayerFactory factory);
// Steps music_play takes around the player's creation, which belong to other
// subsystems (mouse mode, pausing); unset hooks are skipped.
struct MusicHooks {
    int32_t (*mouse_mode_get)() = nullptr;        // 1 absolute, 0 relative
    void (*mouse_show_cursor)(int32_t show) = nullptr;
    void (*set_paused)(int32_t paused) = nullptr;
};

// Installs the hooks (start-up binds the input's and the frame's); a default MusicHooks removes them.
void music_set_hooks(const MusicHooks& hooks);

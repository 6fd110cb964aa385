// Music looping (placeholder until the player lands).
#include "audio/music.h"

MusicState& music_state() { static MusicState s; return s; }
void music_play(const RtString*, bool) {}
void music_play_cstr(const char*, bool) {}
void music_stop() {}
void music_restart() {}
void music_set_volume(double) {}
int32_t music_is_playing() { return 0; }
void music_pause(bool) {}
void music_loop_check() {}
void music_set_clock(MusicClock) {}
void music_set_window_factory(MediaWindowFactory) {}
void music_set_hooks(const MusicHooks&) {}

// Music decoding and playback over SDL_mixer (MP3, OGG, FLAC, WAV and the
// rest it was built with). One piece sounds at a time; it plays on the same
// device as the effects, which the piece opens by reference if needed.
#pragma once

struct PlatformMusic;

// Null when the device cannot be opened or the file cannot be decoded.
PlatformMusic* platform_music_open(const char* path);
// Stops the piece if it sounds, frees it, and lets go of the device.
void platform_music_close(PlatformMusic* music);
// Length and position in seconds; below 0 when unknown.
double platform_music_duration(PlatformMusic* music);
double platform_music_position(PlatformMusic* music);
// Starts the piece once from `start` seconds.
bool platform_music_start(PlatformMusic* music, double start);
void platform_music_halt();
void platform_music_pause();
void platform_music_resume();
bool platform_music_playing();
bool platform_music_paused();
// 0 (silent) to 128 (full).
void platform_music_set_volume(int volume);

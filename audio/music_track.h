// One piece of music decoded whole by the media decoder at the device's rate
// and played as a voice of its own mixer, which the audio device runs before
// the effects in every block. Length and position are exact to the frame;
// seeking, pausing and volume act on the voice, never by reopening the file.
// The piece decoded last is kept, so playing it again starts at once.
#pragma once

#include <cstdint>
#include <string>

struct MusicTrack;

// Null, with the reason in `why` (may be null), when the device cannot be
// opened or the file holds no decodable sound.
MusicTrack* music_track_open(const char* path, std::string* why = nullptr);
// Stops the piece, frees it, and lets go of the device.
void music_track_close(MusicTrack* track);
// Length and position in seconds; after the piece played to its end the
// position is its length.
double music_track_duration(const MusicTrack* track);
double music_track_position(MusicTrack* track);
// Starts the piece from `start` seconds.
bool music_track_start(MusicTrack* track, double start);
void music_track_halt(MusicTrack* track);
void music_track_pause(MusicTrack* track);
void music_track_resume(MusicTrack* track);
// Sounding or paused (a paused piece still counts as playing).
bool music_track_playing(MusicTrack* track);
bool music_track_paused(const MusicTrack* track);
// 0 (silent) to 1000 (full), linear.
void music_track_set_volume(MusicTrack* track, int per_mille);
// How many pieces were decoded so far (a piece played again is not).
int32_t music_track_decodes();
// Renders the next `frames` stereo frames of the piece over `stereo` as the
// device would (tests and benchmarks).
void music_track_render(MusicTrack* track, int16_t* stereo, int32_t frames);

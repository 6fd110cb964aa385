// The player that plays music: a decoded piece on the audio device, answering
// in milliseconds. A seek to the start stops the piece, so "play, seek,
// play" restarts it from the top.
#pragma once

#include "audio/media_player.h"

// Null when the file cannot be played.
MediaPlayer* music_player_open(const char* path);
// The default factory: music players for music, video players for video.
MediaPlayer* media_player_open(MediaKind kind, const char* path);

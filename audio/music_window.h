// The media window that plays music: a decoded piece on the audio device,
// answering the media messages in milliseconds. A seek to the start stops
// the piece, so "play, seek, play" restarts it from the top.
#pragma once

#include "audio/media_window.h"

// Null when the file cannot be played.
MediaWindow* music_window_open(const char* path);
// The default factory: music windows for music, video players for video.
MediaWindow* media_window_open(MediaKind kind, const char* path);

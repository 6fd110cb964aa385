// The media window that plays video: decodes with the FFmpeg libraries and
// draws each due frame with GL into the game window at its destination
// rectangle; the sound track goes to the effects mixer.
#pragma once

#include "audio/media_window.h"

// Null when the file has no decodable video.
MediaWindow* video_player_open(const char* path);

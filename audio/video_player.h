// The media window that plays video: decodes with the FFmpeg libraries and
// draws each due frame with GL into the game window at its destination
// rectangle; the sound track goes to the effects mixer.
#pragma once

#include "audio/media_window.h"

// Null when the file has no decodable video.
MediaWindow* video_player_open(const char* path);

// For tests and tools: the colour (R | G << 8 | B << 16 | A << 24) of a pixel
// of the picture shown last, false when there is none; the number of
// pictures shown since the player opened.
bool video_player_pixel(MediaWindow* window, int32_t x, int32_t y, uint32_t* rgba);
int32_t video_player_frames_shown(MediaWindow* window);
// The clock positions are measured on (default: the monotonic clock); null
// restores it.
void video_player_set_clock(double (*clock)());

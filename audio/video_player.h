// The player that plays video: decodes with the FFmpeg libraries and
// hands each due picture to a sink that draws it into the game window at its
// destination rectangle; the sound track goes to the effects mixer.
#pragma once

#include <cstddef>

#include "audio/media_player.h"

// Null when the file has no decodable video.
MediaPlayer* video_player_open(const char* path);

// For tests and tools: the colour (R | G << 8 | B << 16 | A << 24) of a pixel
// of the picture shown last, false when there is none; the number of
// pictures shown since the player opened.
bool video_player_pixel(MediaPlayer* player, int32_t x, int32_t y, uint32_t* rgba);
int32_t video_player_frames_shown(MediaPlayer* player);
// The packets read ahead and held now (pictures and sound), and their bytes.
void video_player_queued(MediaPlayer* player, size_t* packets, size_t* bytes);
// Where pictures go: each due picture as RGBA rows (4 bytes a pixel) with its
// size and destination, and the release of what drawing them holds when a
// player closes. Unset, pictures are only kept for video_player_pixel.
struct VideoPictureSink {
    void (*draw)(const uint8_t* rgba, int32_t w, int32_t h, const MediaRect& dest) = nullptr;
    void (*release)() = nullptr;
};
void video_player_set_picture_sink(const VideoPictureSink& sink);
// The clock positions are measured on (default: the monotonic clock); null
// restores it.
void video_player_set_clock(double (*clock)());

// The player that music and video talk to: typed calls in milliseconds (play,
// seek to the start, stop, length, position...). Music and video keep their
// looping and waiting rules on this side of it, so tests drive those rules
// with a recording fake instead of a decoder; a fake overrides only the
// calls it records, the rest answer as a player with nothing loaded.
#pragma once

#include <cstdint>

struct MediaRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Where the piece starts and ends and how long it is, in milliseconds.
    virtual int64_t start_ms() { return 0; }
    virtual int64_t length_ms() { return 0; }
    virtual int64_t end_ms() { return 0; }
    // The position now; a video player decodes and draws what is due first.
    virtual int64_t position_ms() { return 0; }
    // 1000 is full volume.
    virtual void set_volume(int32_t per_mille) { (void)per_mille; }
    // The picture's size (an empty rectangle for sound) and where it goes in
    // the window's client area.
    virtual MediaRect source() { return MediaRect{}; }
    virtual void set_destination(const MediaRect& dest) { (void)dest; }
    // Starts or continues playing; false when the piece cannot be started.
    virtual bool play() { return true; }
    virtual void seek_to_start() {}
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}
    // Releases the decoder; the owner deletes the player right after.
    virtual void close() {}
};

// Closes and deletes a player; null is fine.
void media_close(MediaPlayer* player);

enum class MediaKind { music, video };
// Opens a player on a file path; null when the file cannot be played.
using MediaPlayerFactory = MediaPlayer* (*)(MediaKind kind, const char* path);

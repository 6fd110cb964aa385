// Music: one piece, looped by a deadline on the runtime timer. Restarting is
// done by the frame and wait loops through music_loop_check, not by the
// decoder, so a paused program's music and a looping video keep one rule.
#include "audio/music.h"

#include <cstring>

#include "audio/music_player.h"
#include "core/error.h"
#include "core/rt_string.h"
#include "core/saturating_cast.h"
#include "core/timers.h"
#include "files/media_archive.h"

namespace {

// Shortest loop: a piece shorter than this, or one whose length is unknown,
// restarts this often.
constexpr int64_t LOOP_FLOOR_MS = 500;

MusicClock g_clock = timer_elapsed_ms;
MediaPlayerFactory g_factory = media_player_open;
MusicHooks g_hooks;

double now() { return g_clock(); }

// A piece that could not be opened has no player and counts as empty.
int64_t loop_length(MediaPlayer* p) {
    int64_t length = p ? p->length_ms() : 0;
    if (length < LOOP_FLOOR_MS) return LOOP_FLOOR_MS;
    return p->length_ms();
}

void restart(MediaPlayer* p) {
    if (!p) return;
    p->seek_to_start();
    p->play();
}

}  // namespace

MusicState& music_state() {
    static MusicState state;
    return state;
}

void music_set_clock(MusicClock clock) { g_clock = clock ? clock : timer_elapsed_ms; }
void music_set_player_factory(MediaPlayerFactory factory) { g_factory = factory ? factory : media_player_open; }
void music_set_hooks(const MusicHooks& hooks) { g_hooks = hooks; }

void music_stop() {
    MusicState& s = music_state();
    s.volume_cache = -1.0;
    s.loop_deadline = 0.0;
    if (s.player) s.player->stop();
    media_close(s.player);
    s.player = nullptr;
}

void music_play_cstr(const char* file, bool loop) {
    MusicState& s = music_state();
    error_set(0);
    music_stop();
    if (!MediaArchive::resolve(media_archive_temp, file ? file : "", s.music_file, false)) {
        s.music_file[0] = 0;
        error_set(ERROR_NO_SUCH_FILE);
        return;
    }
    int32_t mouse_mode = g_hooks.mouse_mode_get ? g_hooks.mouse_mode_get() : -1;
    if (g_hooks.mouse_show_cursor) g_hooks.mouse_show_cursor(0);

    s.player = g_factory(MediaKind::music, s.music_file);
    int64_t length = loop_length(s.player);
    s.loop_deadline = loop ? now() + static_cast<double>(length) : 0.0;
    restart(s.player);

    if (mouse_mode >= 0 && g_hooks.mouse_show_cursor) g_hooks.mouse_show_cursor(mouse_mode);
    if (s.volume_cache != 1.0) {
        s.volume_cache = 1.0;
        if (s.player) s.player->set_volume(1000);
    }
    if (g_hooks.set_paused) g_hooks.set_paused(0);
    // Going through absolute mode and back takes the relative mouse again,
    // which the new player may have taken from the window.
    if (g_hooks.mouse_mode_get && g_hooks.mouse_show_cursor && g_hooks.mouse_mode_get() == 0) {
        g_hooks.mouse_show_cursor(1);
        g_hooks.mouse_show_cursor(0);
    }
}

void music_play(const RtString* file, bool loop) { music_play_cstr(file ? file->data : "", loop); }

void music_restart() {
    restart(music_state().player);
}

void music_set_volume(double v) {
    MusicState& s = music_state();
    if (v == s.volume_cache) return;  // a NaN always differs
    s.volume_cache = v;
    if (s.player) s.player->set_volume(trunc_to_i32(v * 1000.0));
}

int32_t music_is_playing() {
    MusicState& s = music_state();
    if (!s.player) return 0;
    if (s.loop_deadline > 0.0) return 1;
    return s.player->end_ms() > s.player->position_ms() ? 1 : 0;
}

void music_pause(bool pause) {
    MusicState& s = music_state();
    if (!s.player) return;
    if (pause) {
        if (s.loop_deadline > 0.0) {
            s.pause_start = now();
            s.loop_deadline = -s.loop_deadline;
        }
        s.player->pause();
    } else {
        if (s.loop_deadline < 0.0) s.loop_deadline = -s.loop_deadline + (now() - s.pause_start);
        s.player->resume();
    }
}

void music_loop_check() {
    MusicState& s = music_state();
    if (!(s.loop_deadline > 0.0) || now() < s.loop_deadline) return;
    int64_t length = loop_length(s.player);
    s.loop_deadline = now() + static_cast<double>(length);
    if (!s.player) return;
    s.player->play();
    restart(s.player);
}

// Music: one piece, looped by a deadline on the runtime timer. Restarting is
// done by the frame and wait loops through music_loop_check, not by the
// decoder, so a paused program's music and a looping video keep one rule.
#include "audio/music.h"

#include <cstring>

#include "audio/music_window.h"
#include "core/saturating_cast.h"
#include "core/error.h"
#include "core/rt_string.h"
#include "files/media_archive.h"
#include "core/timers.h"

namespace {

// Shortest loop: a piece shorter than this, or one whose length is unknown,
// restarts this often.
constexpr intptr_t LOOP_FLOOR_MS = 500;

MusicClock g_clock = timer_elapsed_ms;
MediaWindowFactory g_factory = media_window_open;
MusicHooks g_hooks;

double now() { return g_clock(); }

intptr_t loop_length(MediaWindow* w) {
    intptr_t length = media_send(w, MCIWNDM_GETLENGTH);
    if (length < LOOP_FLOOR_MS) return LOOP_FLOOR_MS;
    return media_send(w, MCIWNDM_GETLENGTH);
}

void set_time_format_ms(MediaWindow* w) {
    static const char ms[] = "ms";
    media_send(w, MCIWNDM_SETTIMEFORMATA, reinterpret_cast<intptr_t>(ms));
}

}  // namespace

MusicState& music_state() {
    static MusicState state;
    return state;
}

void music_set_clock(MusicClock clock) { g_clock = clock ? clock : timer_elapsed_ms; }
void music_set_window_factory(MediaWindowFactory factory) { g_factory = factory ? factory : media_window_open; }
void music_set_hooks(const MusicHooks& hooks) { g_hooks = hooks; }

void music_stop() {
    MusicState& s = music_state();
    s.volume_cache = -1.0;
    s.loop_deadline = 0.0;
    media_send(s.music_window, MCI_STOP);
    media_close(s.music_window);
    s.music_window = nullptr;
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

    s.music_window = g_factory(MediaKind::music, s.music_file);
    set_time_format_ms(s.music_window);
    intptr_t length = loop_length(s.music_window);
    s.loop_deadline = loop ? now() + static_cast<double>(length) : 0.0;
    media_send(s.music_window, MCI_SEEK, -1);
    media_send(s.music_window, MCI_PLAY);

    if (mouse_mode >= 0 && g_hooks.mouse_show_cursor) g_hooks.mouse_show_cursor(mouse_mode);
    if (s.volume_cache != 1.0) {
        s.volume_cache = 1.0;
        if (s.music_window) media_send(s.music_window, MCIWNDM_SETVOLUME, 1000);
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
    MusicState& s = music_state();
    media_send(s.music_window, MCI_SEEK, -1);
    media_send(s.music_window, MCI_PLAY);
}

void music_set_volume(double v) {
    MusicState& s = music_state();
    if (v == s.volume_cache) return;  // a NaN always differs
    s.volume_cache = v;
    if (s.music_window) media_send(s.music_window, MCIWNDM_SETVOLUME, trunc_to_i32(v * 1000.0));
}

int32_t music_is_playing() {
    MusicState& s = music_state();
    if (!s.music_window) return 0;
    if (s.loop_deadline > 0.0) return 1;
    return media_send(s.music_window, MCIWNDM_GETEND) > media_send(s.music_window, MCIWNDM_GETPOSITION) ? 1 : 0;
}

void music_pause(bool pause) {
    MusicState& s = music_state();
    if (!s.music_window) return;
    if (pause) {
        if (s.loop_deadline > 0.0) {
            s.pause_start = now();
            s.loop_deadline = -s.loop_deadline;
        }
        media_send(s.music_window, MCI_PAUSE);
    } else {
        if (s.loop_deadline < 0.0) s.loop_deadline = -s.loop_deadline + (now() - s.pause_start);
        media_send(s.music_window, MCI_RESUME);
    }
}

void music_loop_check() {
    MusicState& s = music_state();
    if (!(s.loop_deadline > 0.0) || now() < s.loop_deadline) return;
    set_time_format_ms(s.music_window);
    intptr_t length = loop_length(s.music_window);
    s.loop_deadline = now() + static_cast<double>(length);
    media_send(s.music_window, MCI_PLAY);
    media_send(s.music_window, MCI_SEEK, -1);
    media_send(s.music_window, MCI_PLAY);
}

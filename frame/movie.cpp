// Video playback's loop. The player is asked for its position on every pass
// and draws what is due; the loop itself only watches for the end, a key or
// a button, runs the music's loop check and pumps messages.
#include "frame/movie.h"

#include <algorithm>

#include "audio/music.h"
#include "audio/video_player.h"
#include "core/rt_string.h"
#include "core/runtime_record.h"
#include "core/saturating_cast.h"
#include "files/media_archive.h"
#include "frame/show_screen.h"
#include "input/input_devices.h"
#include "platform/window.h"

namespace {

bool runtime_client_size(int32_t* w, int32_t* h) {
    int cw = 0, ch = 0;
    // On failure the outputs stay untouched; playback starts them at 0, so movie_destination then
    // yields an empty rectangle.
    if (!platform_window_get_size(g_runtime.main_window, cw, ch)) return false;
    *w = cw;
    *h = ch;
    return true;
}

bool runtime_take_input() {
    InputDevices* input = g_runtime.input;
    if (!input) return false;
    // The typed character is asked for first and a button only when there is none, so each call
    // takes at most one key.
    return input_consume_typed_char(input->typed_chars) != 0 || input_any_mouse_button_down(input) != 0;
}

// Each host_ function tests its own member, so a host may replace just some of them.
MovieHost g_host;

MediaPlayer* host_open(const char* path) { return g_host.open ? g_host.open(path) : video_player_open(path); }
bool host_client_size(int32_t* w, int32_t* h) {
    return g_host.client_size ? g_host.client_size(w, h) : runtime_client_size(w, h);
}
bool host_take_input() { return g_host.take_input ? g_host.take_input() : runtime_take_input(); }
void host_pump() { g_host.pump ? g_host.pump() : runtime_pump_messages(); }

}  // namespace

// Replaces the whole set; a default MovieHost brings the runtime's own functions back.
void movie_set_host(const MovieHost& host) { g_host = host; }

MediaRect movie_destination(int32_t sw, int32_t sh, int32_t cw, int32_t ch) {
    if (sw <= 0 || sh <= 0 || cw <= 0 || ch <= 0) return MediaRect{};
    // The smaller ratio keeps both sides inside the client area: 640x480 in 1920x1080 gives min(3,
    // 2.25) = 2.25, so 1440x1080 at left 240, top 0.
    double s = std::min(static_cast<double>(cw) / sw, static_cast<double>(ch) / sh);
    int32_t w = trunc_to_i32(sw * s), h = trunc_to_i32(sh * s);
    int32_t left = (cw - w) / 2, top = (ch - h) / 2;
    return MediaRect{left, top, left + w, top + h};
}

int32_t movie_play_cstr(const char* file, bool loop) {
    char path[MEDIA_NAME_MAX];
    if (!MediaArchive::resolve(media_archive_temp, file ? file : "", path, false)) return 3;
    MediaPlayer* w = host_open(path);
    if (!w) return 3;

    int64_t start = w->start_ms();
    // The end is on the same scale as position_ms, which need not begin at 0: start 200 and length
    // 5000 end at 5200.
    int64_t end = start + w->length_ms();
    MediaRect source = w->source();
    int32_t cw = 0, ch = 0;
    host_client_size(&cw, &ch);
    w->set_destination(movie_destination(source.right - source.left, source.bottom - source.top, cw, ch));

    // Keys typed and buttons held before the start do not end the video.
    while (host_take_input()) {
    }
    if (w->play()) {
        int64_t pos = 0;
        while (pos < end) {
            pos = w->position_ms();
            // Input is tested before the rewind below, so a key or button ends a looping video
            // too.
            if (host_take_input()) break;
            music_loop_check();
            host_pump();
            if (loop && pos >= end) {
                w->seek_to_start();
                w->play();
                // The old position is still at or past the end and would stop the while loop; -1
                // is below any end that let the loop start.
                pos = -1;
            }
        }
    }
    // The end of the video, an input break and a refused play all come through here, so the player
    // is closed once.
    w->stop();
    media_close(w);
    return 0;
}

int32_t movie_play(const RtString* file, bool loop) { return movie_play_cstr(file ? file->data : "", loop); }
int32_t movie_play_looped(const RtString* file) { return movie_play(file, true); }
int32_t movie_play_once(const RtString* file) { return movie_play(file, false); }

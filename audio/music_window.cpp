// Music window over the platform's music decoder.
#include "audio/music_window.h"

#include "core/saturating_cast.h"
#include "audio/video_player.h"
#include "platform/music.h"

namespace {

// Answers media messages for one decoded piece, converting between the messages' milliseconds and
// the platform's seconds. While started_ is set, the position comes from the platform; once a stop
// or seek clears it, stopped_at_ gives both the position and the point where the next play begins.
// Closing drops the piece, after which send answers 0 to every message.
class MusicWindow final : public MediaWindow {
public:
    explicit MusicWindow(PlatformMusic* music) : music_(music) {}
    ~MusicWindow() override { close(); }

    intptr_t send(uint32_t message, intptr_t lparam) override {
        if (!music_) return 0;
        switch (message) {
            case MCIWNDM_GETLENGTH:
            case MCIWNDM_GETEND: return milliseconds(platform_music_duration(music_));
            case MCIWNDM_GETPOSITION:
                return started_ ? milliseconds(platform_music_position(music_)) : stopped_at_;
            case MCIWNDM_GETSTART: return 0;
            // Scales 0..1000 to the platform's 0..128, so 500 becomes 64.
            case MCIWNDM_SETVOLUME: platform_music_set_volume(trunc_to_i32(static_cast<double>(lparam) * 128.0 / 1000.0)); return 0;
            case MCI_PLAY:
                if (started_ && platform_music_paused()) {
                    platform_music_resume();
                } else if (!started_ || !platform_music_playing()) {
                    // Reached when the piece is stopped or has run out. A stop at 2500 ms goes on
                    // from 2.5 s; a piece that ended by itself still has started_ set and begins
                    // again at 0. One that is sounding is left alone.
                    if (!platform_music_start(music_, started_ ? 0.0 : stopped_at_ / 1000.0)) return 1;
                    started_ = true;
                }
                return 0;
            case MCI_SEEK:
                platform_music_halt();
                started_ = false;
                stopped_at_ = 0;
                return 0;
            case MCI_STOP:
                // A second stop finds started_ false and so keeps the position noted by the first.
                if (started_) stopped_at_ = milliseconds(platform_music_position(music_));
                platform_music_halt();
                started_ = false;
                return 0;
            case MCI_PAUSE: platform_music_pause(); return 0;
            case MCI_RESUME: platform_music_resume(); return 0;
            case WM_CLOSE: close(); return 0;
            default: return 0;
        }
    }

private:
    static intptr_t milliseconds(double seconds) {
        // A negative or NaN time fails the comparison and gives 0.
        return seconds > 0.0 ? trunc_to_i32(seconds * 1000.0) : 0;
    }
    void close() {
        platform_music_close(music_);
        music_ = nullptr;
    }

    PlatformMusic* music_;
    bool started_ = false;
    intptr_t stopped_at_ = 0;
};

}  // namespace

MediaWindow* music_window_open(const char* path) {
    PlatformMusic* m = platform_music_open(path);
    return m ? new MusicWindow(m) : nullptr;
}

MediaWindow* media_window_open(MediaKind kind, const char* path) {
    return kind == MediaKind::music ? music_window_open(path) : video_player_open(path);
}

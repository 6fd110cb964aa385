// Music player over a decoded music track on the audio device.
#include "audio/music_player.h"

#include "audio/video_player.h"
#include "core/saturating_cast.h"
#include "audio/music_track.h"
#include "core/error.h"

namespace {

class MusicPlayer final : public MediaPlayer {
public:
    explicit MusicPlayer(MusicTrack* music) : music_(music) {}
    ~MusicPlayer() override { close(); }

    int64_t length_ms() override { return music_ ? milliseconds(music_track_duration(music_)) : 0; }
    int64_t end_ms() override { return length_ms(); }
    int64_t position_ms() override {
        if (!music_) return 0;
        return started_ ? milliseconds(music_track_position(music_)) : stopped_at_;
    }
    void set_volume(int32_t per_mille) override {
        if (music_) music_track_set_volume(music_, per_mille);
    }
    bool play() override {
        if (!music_) return true;
        if (started_ && music_track_paused(music_)) {
            music_track_resume(music_);
        } else if (!started_ || !music_track_playing(music_)) {
            if (!music_track_start(music_, started_ ? 0.0 : static_cast<double>(stopped_at_) / 1000.0))
                return false;
            started_ = true;
        }
        return true;
    }
    void seek_to_start() override {
        if (!music_) return;
        music_track_halt(music_);
        started_ = false;
        stopped_at_ = 0;
    }
    void stop() override {
        if (!music_) return;
        if (started_) stopped_at_ = milliseconds(music_track_position(music_));
        music_track_halt(music_);
        started_ = false;
    }
    void pause() override {
        if (music_) music_track_pause(music_);
    }
    void resume() override {
        if (music_) music_track_resume(music_);
    }
    void close() override {
        if (!music_) return;
        music_track_close(music_);
        music_ = nullptr;
    }

private:
    static int64_t milliseconds(double seconds) { return seconds > 0.0 ? trunc_to_i32(seconds * 1000.0) : 0; }

    MusicTrack* music_;
    bool started_ = false;
    int64_t stopped_at_ = 0;
};

}  // namespace

MediaPlayer* music_player_open(const char* path) {
    std::string why;
    MusicTrack* m = music_track_open(path, &why);
    if (!m) {
        // The caller reports the failure as a code; the log says what it was.
        error_log_append(("music: cannot play " + std::string(path ? path : "") + ": " + why + "\n").c_str());
        return nullptr;
    }
    return new MusicPlayer(m);
}

MediaPlayer* media_player_open(MediaKind kind, const char* path) {
    return kind == MediaKind::music ? music_player_open(path) : video_player_open(path);
}

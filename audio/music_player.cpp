// Music player over the platform's music decoder.
#include "audio/music_player.h"

#include "audio/video_player.h"
#include "core/saturating_cast.h"
#include "platform/music.h"

namespace {

// While started_ is set, the position comes from the platform; otherwise stopped_at_ holds it, in
// milliseconds, for the next play to start from.
class MusicPlayer final : public MediaPlayer {
public:
    explicit MusicPlayer(PlatformMusic* music) : music_(music) {}
    ~MusicPlayer() override { close(); }

    int64_t length_ms() override { return music_ ? milliseconds(platform_music_duration(music_)) : 0; }
    int64_t end_ms() override { return length_ms(); }
    int64_t position_ms() override {
        if (!music_) return 0;
        return started_ ? milliseconds(platform_music_position(music_)) : stopped_at_;
    }
    void set_volume(int32_t per_mille) override {
        // Scales 0..1000 to 0..128, so 500 becomes 64.
        if (music_) platform_music_set_volume(trunc_to_i32(static_cast<double>(per_mille) * 128.0 / 1000.0));
    }
    bool play() override {
        if (!music_) return true;
        if (started_ && platform_music_paused()) {
            platform_music_resume();
        } else if (!started_ || !platform_music_playing()) {
            // A piece stopped at 2500 ms starts again at 2.5 s; one that ran out still has
            // started_ set, so it starts from 0.0.
            if (!platform_music_start(music_, started_ ? 0.0 : static_cast<double>(stopped_at_) / 1000.0))
                return false;
            started_ = true;
        }
        return true;
    }
    void seek_to_start() override {
        if (!music_) return;
        // play leaves a piece that is still playing alone, so only a halt with started_ cleared
        // makes it start from the top.
        platform_music_halt();
        started_ = false;
        stopped_at_ = 0;
    }
    void stop() override {
        if (!music_) return;
        // The guard lets a second stop keep the position the first one saved.
        if (started_) stopped_at_ = milliseconds(platform_music_position(music_));
        platform_music_halt();
        started_ = false;
    }
    void pause() override {
        if (music_) platform_music_pause();
    }
    void resume() override {
        if (music_) platform_music_resume();
    }
    void close() override {
        if (!music_) return;
        platform_music_close(music_);
        // media_close calls close and then deletes, so the destructor comes here again; the null
        // keeps the piece from being closed twice.
        music_ = nullptr;
    }

private:
    // Zero, negative and NaN times give 0; 1.2345 s gives 1234.
    static int64_t milliseconds(double seconds) { return seconds > 0.0 ? trunc_to_i32(seconds * 1000.0) : 0; }

    PlatformMusic* music_;
    bool started_ = false;
    int64_t stopped_at_ = 0;
};

}  // namespace

MediaPlayer* music_player_open(const char* path) {
    PlatformMusic* m = platform_music_open(path);
    return m ? new MusicPlayer(m) : nullptr;
}

MediaPlayer* media_player_open(MediaKind kind, const char* path) {
    return kind == MediaKind::music ? music_player_open(path) : video_player_open(path);
}

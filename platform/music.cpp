// SDL_mixer's music stream behind a few plain calls.
#include "platform/music.h"

#include <SDL_mixer.h>

#include "platform/audio_device.h"

// Plays one piece of music through SDL_mixer, whose player is global to the process. Opening takes
// a hold on the audio device before decoding, and closing lets go of it after the music is freed,
// so each successful open needs one close. Duration and position read the piece passed in, while
// halt, pause, resume and volume act on whatever the mixer is playing.
struct PlatformMusic {
    Mix_Music* music = nullptr;
};

PlatformMusic* platform_music_open(const char* path) {
    if (!path || !path[0]) return nullptr;
    if (!audio_device_open(nullptr)) return nullptr;
    Mix_Music* m = Mix_LoadMUS(path);
    if (!m) {
        // The device was opened above, so a failed load must give that hold back.
        audio_device_close();
        return nullptr;
    }
    return new PlatformMusic{m};
}

void platform_music_close(PlatformMusic* music) {
    if (!music) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music->music);
    delete music;
    audio_device_close();
}

double platform_music_duration(PlatformMusic* music) { return music ? Mix_MusicDuration(music->music) : -1.0; }

double platform_music_position(PlatformMusic* music) { return music ? Mix_GetMusicPosition(music->music) : -1.0; }

bool platform_music_start(PlatformMusic* music, double start) {
    if (!music) return false;
    if (Mix_PlayMusic(music->music, 0) != 0) return false;
    // Seeking acts on the music now playing, so it has to follow the play call.
    if (start > 0.0) Mix_SetMusicPosition(start);
    return true;
}

void platform_music_halt() { Mix_HaltMusic(); }
void platform_music_pause() { Mix_PauseMusic(); }
void platform_music_resume() { Mix_ResumeMusic(); }
bool platform_music_playing() { return Mix_PlayingMusic() != 0; }
bool platform_music_paused() { return Mix_PausedMusic() != 0; }

void platform_music_set_volume(int volume) {
    Mix_VolumeMusic(volume < 0 ? 0 : (volume > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : volume));
}

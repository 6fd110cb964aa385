// The output device over SDL_mixer: the device itself, and a post-mix hook
// through which our own effects mixer adds its voices after the music.
#include "platform/audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace {
int g_refs = 0;
AudioDeviceFormat g_format{};
struct MixHook {
    AudioMixFn fn;
    void* user;
};
MixHook* g_hook = nullptr;

void post_mix(void* udata, Uint8* stream, int len) {
    // SDL_mixer swaps udata under the device lock, so a hook is never freed
    // while it runs.
    auto* hook = static_cast<MixHook*>(udata);
    if (hook && hook->fn) hook->fn(hook->user, reinterpret_cast<int16_t*>(stream), len / 4);
}
}  // namespace

bool audio_device_open(AudioDeviceFormat* obtained) {
    if (g_refs > 0) {
        ++g_refs;
        if (obtained) *obtained = g_format;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // No changes allowed: SDL converts to the hardware, we always see 22050 Hz S16 stereo.
    if (Mix_OpenAudioDevice(22050, AUDIO_S16SYS, 2, 512, nullptr, 0) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    g_format = AudioDeviceFormat{freq, channels, static_cast<int32_t>(SDL_AUDIO_BITSIZE(format)), 512};
    Mix_SetPostMix(post_mix, g_hook);
    g_refs = 1;
    if (obtained) *obtained = g_format;
    return true;
}

void audio_device_close() {
    if (g_refs <= 0) return;
    if (--g_refs > 0) return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool audio_device_is_open() { return g_refs > 0; }

void audio_device_set_mix(AudioMixFn fn, void* user) {
    MixHook* old = g_hook;
    g_hook = fn ? new MixHook{fn, user} : nullptr;
    if (g_refs > 0) Mix_SetPostMix(post_mix, g_hook);
    delete old;
}

const char* audio_device_error() { return SDL_GetError(); }

// The output device over SDL's audio: one callback that clears each block and
// runs the music hook, then the effects hook. Hooks are swapped under the
// device lock, so a removed hook never runs again once the swap returns.
#include "platform/audio_device.h"

#include <SDL.h>

#include <cstring>

namespace {

constexpr int32_t kRate = 22050;
constexpr int32_t kBlockFrames = 512;

struct Hook {
    AudioMixFn fn = nullptr;
    void* user = nullptr;
};

int g_refs = 0;
SDL_AudioDeviceID g_device = 0;
AudioDeviceFormat g_format{};
Hook g_music, g_effects;  // read on the device thread under its lock

void SDLCALL fill_block(void*, Uint8* stream, int len) {
    std::memset(stream, 0, static_cast<size_t>(len));
    auto* stereo = reinterpret_cast<int16_t*>(stream);
    const int32_t frames = len / 4;
    if (g_music.fn) g_music.fn(g_music.user, stereo, frames);
    if (g_effects.fn) g_effects.fn(g_effects.user, stereo, frames);
}

void swap_hook(Hook* hook, AudioMixFn fn, void* user) {
    if (g_device) SDL_LockAudioDevice(g_device);
    hook->fn = fn;
    hook->user = user;
    if (g_device) SDL_UnlockAudioDevice(g_device);
}

}  // namespace

bool audio_device_open(AudioDeviceFormat* obtained) {
    if (g_refs > 0) {
        ++g_refs;
        if (obtained) *obtained = g_format;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBlockFrames;
    want.callback = fill_block;
    // No changes allowed: SDL converts to the hardware, the mixers always see
    // 22050 Hz S16 stereo.
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_format = AudioDeviceFormat{have.freq, have.channels, static_cast<int32_t>(SDL_AUDIO_BITSIZE(have.format)),
                                 have.samples};
    g_refs = 1;
    SDL_PauseAudioDevice(g_device, 0);
    if (obtained) *obtained = g_format;
    return true;
}

void audio_device_close() {
    if (g_refs <= 0) return;
    if (--g_refs > 0) return;
    SDL_CloseAudioDevice(g_device);  // waits for the callback to finish
    g_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool audio_device_is_open() { return g_refs > 0; }

void audio_device_set_mix(AudioMixFn fn, void* user) { swap_hook(&g_effects, fn, user); }

void audio_device_set_music(AudioMixFn fn, void* user) { swap_hook(&g_music, fn, user); }

const char* audio_device_error() { return SDL_GetError(); }

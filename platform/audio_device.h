// The sound output device: 22050 Hz, 16-bit stereo, opened through SDL's audio
// directly (SDL converts to whatever the hardware takes). Each block starts
// silent; the music hook renders into it first, then the effects hook adds
// its voices. Opened by reference count, since both the sound manager and the
// music player need it.
#pragma once

#include <cstdint>

struct AudioDeviceFormat {
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t block_frames = 0;
};

// Called on the device's thread for each block: add into `stereo`,
// `frames` interleaved stereo frames.
using AudioMixFn = void (*)(void* user, int16_t* stereo, int32_t frames);

// Opens (or takes one more reference on) the device; false when there is
// none. `obtained` (may be null) receives the format in use.
bool audio_device_open(AudioDeviceFormat* obtained);
// Drops one reference; the last one closes the device.
void audio_device_close();
bool audio_device_is_open();
// Installs the effects hook (null removes it). When this returns, the old
// hook is no longer running and will not run again.
void audio_device_set_mix(AudioMixFn fn, void* user);
// The same for the music hook, which runs before the effects in each block.
void audio_device_set_music(AudioMixFn fn, void* user);
// Text of the last device failure.
const char* audio_device_error();

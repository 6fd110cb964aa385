// The sound manager: owns the effects mixer and, unless it was made for
// tests, the output device the mixer renders into.
#include "audio/sound_manager.h"

#include "audio/sound_mixer.h"
#include "platform/audio_device.h"

namespace {
// The device thread's entry into the mixer.
void mix_effects(void* user, int16_t* stereo, int32_t frames) {
    static_cast<SoundMixer*>(user)->mix_into(stereo, frames);
}
}  // namespace

SoundManager::SoundManager() = default;

SoundManager::~SoundManager() {
    if (owns_output_) {
        audio_device_set_mix(nullptr, nullptr);
        audio_device_close();
        owns_output_ = false;
    }
    delete device;
    device = nullptr;
}

int32_t SoundManager::init(uint32_t w) {
    window = w;
    if (device) return 1;
    AudioDeviceFormat format;
    if (!audio_device_open(&format)) return 0;
    device = new SoundMixer(format.rate > 0 ? format.rate : SOUND_DEVICE_RATE);
    owns_output_ = true;
    audio_device_set_mix(mix_effects, device);
    get_caps();
    return 1;
}

int32_t SoundManager::init_without_output() {
    if (device) return 1;
    device = new SoundMixer(SOUND_DEVICE_RATE);
    get_caps();
    return 1;
}

void SoundManager::set_window(uint32_t w) {
    // Output is not tied to a window here: noting it is all there is to do.
    if (device) window = w;
}

bool SoundManager::get_caps() {
    caps.size = 96;
    if (!device) return false;
    caps.rate = device->rate();
    caps.channels = SOUND_DEVICE_CHANNELS;
    caps.bits = SOUND_DEVICE_BITS;
    caps.max_voices = SOUND_SLOT_COUNT * SOUND_BUFFERS_MAX;
    caps.playing_voices = device->playing_count();
    return true;
}

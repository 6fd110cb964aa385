// The music voice: decoded frames shared with a one-voice mixer, hooked into
// the audio device for as long as the track lives.
#include "audio/music_track.h"

#include <algorithm>
#include <memory>

#include "audio/media_decoder.h"
#include "audio/sound_manager.h"
#include "audio/sound_mixer.h"
#include "platform/audio_device.h"

struct MusicTrack {
    explicit MusicTrack(int32_t rate) : mixer(rate) {}
    SoundMixer mixer;
    SoundBuffer* voice = nullptr;
    uint32_t frames = 0;
    bool started = false;  // started and not halted since
    bool paused = false;
};

namespace {

// The track the device plays; a newer track takes the device over, and only
// the track that holds it lets it go.
MusicTrack* g_on_device = nullptr;

void mix_music(void* user, int16_t* stereo, int32_t frames) {
    static_cast<MusicTrack*>(user)->mixer.mix_into(stereo, frames);
}

}  // namespace

MusicTrack* music_track_open(const char* path, std::string* why) {
    AudioDeviceFormat format;
    if (!audio_device_open(&format)) {
        if (why) *why = std::string("no audio device: ") + audio_device_error();
        return nullptr;
    }
    const int32_t rate = format.rate > 0 ? format.rate : SOUND_DEVICE_RATE;
    auto data = std::make_shared<SampleData>();
    data->channels = 2;
    std::vector<int16_t> pcm;
    if (!media_decode_all(path, rate, 2, &pcm, why)) {
        audio_device_close();
        return nullptr;
    }
    data->frames = static_cast<uint32_t>(pcm.size() / 2);
    data->samples = std::move(pcm);
    auto* track = new MusicTrack(rate);
    track->frames = data->frames;
    track->voice = track->mixer.create_buffer(std::move(data), true);
    audio_device_set_music(mix_music, track);
    g_on_device = track;
    return track;
}

void music_track_close(MusicTrack* track) {
    if (!track) return;
    if (g_on_device == track) {
        audio_device_set_music(nullptr, nullptr);  // the device no longer reaches the track
        g_on_device = nullptr;
    }
    delete track;
    audio_device_close();
}

double music_track_duration(const MusicTrack* track) {
    return track ? static_cast<double>(track->frames) / track->mixer.rate() : -1.0;
}

double music_track_position(MusicTrack* track) {
    if (!track) return -1.0;
    if (track->started && !track->paused && !(track->mixer.status(track->voice) & SOUND_STATUS_PLAYING))
        return music_track_duration(track);  // played to its end
    return static_cast<double>(track->mixer.position(track->voice)) / track->mixer.rate();
}

bool music_track_start(MusicTrack* track, double start) {
    if (!track) return false;
    track->mixer.stop(track->voice);
    double frame = std::clamp(start, 0.0, music_track_duration(track)) * track->mixer.rate();
    track->mixer.set_position(track->voice, std::min(static_cast<uint32_t>(frame), track->frames));
    track->paused = false;
    track->started = track->mixer.play(track->voice, false);
    return track->started;
}

void music_track_halt(MusicTrack* track) {
    if (!track) return;
    track->mixer.stop(track->voice);
    track->mixer.set_position(track->voice, 0);
    track->started = false;
    track->paused = false;
}

void music_track_pause(MusicTrack* track) {
    if (!track || !track->started || track->paused) return;
    if (!(track->mixer.status(track->voice) & SOUND_STATUS_PLAYING)) return;  // over already
    track->mixer.stop(track->voice);
    track->paused = true;
}

void music_track_resume(MusicTrack* track) {
    if (!track || !track->paused) return;
    track->paused = false;
    track->mixer.play(track->voice, false);
}

bool music_track_playing(MusicTrack* track) {
    if (!track || !track->started) return false;
    return track->paused || (track->mixer.status(track->voice) & SOUND_STATUS_PLAYING) != 0;
}

bool music_track_paused(const MusicTrack* track) { return track && track->paused; }

void music_track_set_volume(MusicTrack* track, int per_mille) {
    if (!track) return;
    track->mixer.set_linear_gain(track->voice, static_cast<float>(std::clamp(per_mille, 0, 1000)) / 1000.0f);
}

void music_track_render(MusicTrack* track, int16_t* stereo, int32_t frames) {
    if (track) track->mixer.mix_into(stereo, frames);
}

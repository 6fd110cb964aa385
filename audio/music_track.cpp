// The music voice: decoded frames shared with a one-voice mixer, hooked into
// the audio device for as long as the track lives.
#include "audio/music_track.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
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

// The piece decoded last, by a key of its file's bytes.
struct DecodedPiece {
    uint64_t key = 0;
    int32_t rate = 0;
    std::shared_ptr<SampleData> data;
};
DecodedPiece g_cache;
int32_t g_decodes = 0;

// FNV-1a over the file's bytes, mixed with its size; 0 when it cannot be read.
uint64_t content_key(const char* path) {
    if (!path || !path[0]) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    uint64_t h = 1469598103934665603ull, size = 0;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(buf[i])) * 1099511628211ull;
        size += static_cast<uint64_t>(n);
    }
    h ^= size * 0x9E3779B97F4A7C15ull;
    return h == 0 ? 1 : h;
}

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
    // The same piece is played again at every life start: its decoded frames
    // are kept, found again by the file's bytes (an archived piece comes back
    // under a new temporary name), so only the first start pays the decode.
    const uint64_t key = content_key(path);
    std::shared_ptr<SampleData> data;
    if (key != 0 && key == g_cache.key && rate == g_cache.rate) {
        data = g_cache.data;
    } else {
        std::vector<int16_t> pcm;
        if (!media_decode_all(path, rate, 2, &pcm, why)) {
            audio_device_close();
            return nullptr;
        }
        ++g_decodes;
        data = std::make_shared<SampleData>();
        data->channels = 2;
        data->frames = static_cast<uint32_t>(pcm.size() / 2);
        data->samples = std::move(pcm);
        g_cache = DecodedPiece{key, rate, data};
    }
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

int32_t music_track_decodes() { return g_decodes; }

void music_track_render(MusicTrack* track, int16_t* stereo, int32_t frames) {
    if (track) track->mixer.mix_into(stereo, frames);
}

// The effects mixer: voices over shared, already converted samples, summed
// with the volume and pan law of the slots into 16-bit stereo at the device
// rate. It renders on demand, so the audio device's callback and the tests
// call the same `mix_into`; a voice's status follows exactly the frames that
// were rendered. One lock guards voices against the device thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The format a sound file declares (what the slot's buffer was created with).
struct WaveFormat {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_sec = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
};

// Samples of one loaded sound at the mixer's rate, mono or interleaved
// stereo, shared by every voice that plays them.
struct SampleData {
    WaveFormat declared;            // as created, before conversion
    uint32_t declared_bytes = 0;    // size of the buffer as created
    int32_t channels = 1;           // 1 or 2
    uint32_t frames = 0;
    std::vector<int16_t> samples;   // frames * channels
};

// One playback buffer (a voice). Fields are the mixer's; callers hold the
// pointer as a handle.
struct SoundBuffer {
    std::shared_ptr<const SampleData> data;
    uint32_t position = 0;  // next frame to sound
    bool playing = false;
    bool looping = false;
    bool controls = true;   // volume and pan take effect
    bool lost = false;
    int32_t attenuation = 0;
    int32_t pan = 0;
    float gain_left = 1.0f;
    float gain_right = 1.0f;
    int32_t active_index = -1;  // place in the mixer's list of sounding voices
    int32_t pool_index = -1;    // place in the mixer's list of all voices
};

// Interleaved stereo frames pushed by a producer (the video player's sound
// track) and drained by the mixer; what is not there yet sounds as silence.
struct SoundStream {
    std::vector<int16_t> ring;  // capacity * 2 samples
    uint32_t capacity = 0;      // frames
    uint32_t read = 0;          // frame index
    uint32_t fill = 0;          // frames queued
    bool active = false;
    float gain = 1.0f;
    // Frames sounded while active since opened or cleared, silence for want
    // of data counted too: the stream's own clock.
    uint64_t played = 0;
};

// Gains of the volume and pan law: attenuation and pan in hundredths of a
// decibel; -10000 (or below) silences, pan attenuates the opposite side.
void sound_gains(int32_t attenuation, int32_t pan, float* left, float* right);

class SoundMixer {
public:
    explicit SoundMixer(int32_t rate);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    int32_t rate() const { return rate_; }

    SoundBuffer* create_buffer(std::shared_ptr<const SampleData> data, bool controls);
    // A second voice over the same samples, stopped at position 0.
    SoundBuffer* duplicate(const SoundBuffer* source);
    // Stops the voice and frees it; null is fine.
    void release(SoundBuffer* buffer);
    // Replaces a voice's samples (stopped, position 0).
    bool set_data(SoundBuffer* buffer, std::shared_ptr<const SampleData> data);

    bool play(SoundBuffer* buffer, bool loop);
    bool stop(SoundBuffer* buffer);
    bool set_position(SoundBuffer* buffer, uint32_t frame);
    uint32_t position(const SoundBuffer* buffer);
    // SOUND_STATUS_* bits.
    uint32_t status(const SoundBuffer* buffer);
    bool set_volume(SoundBuffer* buffer, int32_t attenuation);
    bool set_pan(SoundBuffer* buffer, int32_t pan);
    // A plain linear gain on both sides (music's volume), in place of the
    // attenuation and pan law.
    bool set_linear_gain(SoundBuffer* buffer, float gain);
    bool restore(SoundBuffer* buffer);
    // Marks a voice lost, as a device that dropped its memory would.
    void mark_lost(SoundBuffer* buffer);

    SoundStream* open_stream(uint32_t capacity_frames);
    // Queues what fits; returns the frames taken.
    uint32_t stream_push(SoundStream* stream, const int16_t* stereo, uint32_t frames);
    uint32_t stream_queued(SoundStream* stream);
    // Where on the stream's clock the next pushed frame will sound: frames
    // sounded (silence included) plus those queued, read together.
    uint64_t stream_next_frame(SoundStream* stream);
    void stream_clear(SoundStream* stream);
    // An inactive stream keeps what it holds, sounds nothing and its clock
    // stands (a paused video's sound). Clearing also sets the clock to 0.
    void stream_set_active(SoundStream* stream, bool active);
    void close_stream(SoundStream* stream);

    // Adds the sounding voices' next `frames` frames to `stereo` (which may
    // already hold music), saturating at the 16-bit limits.
    void mix_into(int16_t* stereo, int32_t frames);
    // The same over silence.
    void render(int16_t* stereo, int32_t frames);

    int32_t voice_count();
    int32_t playing_count();

private:
    void activate(SoundBuffer* buffer);
    void deactivate(SoundBuffer* buffer);
    void mix_voice(SoundBuffer* voice, float* acc, int32_t frames);

    int32_t rate_;
    std::mutex lock_;
    std::vector<std::unique_ptr<SoundBuffer>> voices_;  // owned, unordered
    std::vector<SoundBuffer*> active_;
    std::vector<std::unique_ptr<SoundStream>> streams_;
    std::vector<float> acc_;
};

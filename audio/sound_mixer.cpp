// The effects mixer. Voices that sound sit in one list, so a block costs the
// playing voices only, whatever the number of loaded ones; a block is summed
// in float and saturated once when written out.
#include "audio/sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound_manager.h"

// Mixes loaded voices and queued streams into blocks of 16-bit stereo. voices_ owns every voice,
// while active_ points at those that sound; each voice stores its index in both lists, so it can
// be removed without a search. Control calls and the mixing of a block share lock_, so a change
// falls between blocks. activate, deactivate and mix_voice take no lock themselves and rely on the
// caller holding it.
void sound_gains(int32_t attenuation, int32_t pan, float* left, float* right) {
    // -602 gives 10 to the power -0.301, about 0.5. The silent limit is made exactly 0 rather than
    // the tiny gain the formula would leave.
    double a = attenuation <= SOUND_ATTENUATION_SILENT ? 0.0 : std::pow(10.0, attenuation / 2000.0);
    if (attenuation > 0) a = 1.0;
    double l = a, r = a;
    // Pan only lowers the side turned away from: at 5000 the right stays at full and the left
    // falls to about 0.003 of it.
    if (pan >= SOUND_PAN_RANGE) l = 0.0;
    else if (pan > 0) l = a * std::pow(10.0, -pan / 2000.0);
    if (pan <= -SOUND_PAN_RANGE) r = 0.0;
    else if (pan < 0) r = a * std::pow(10.0, pan / 2000.0);
    *left = static_cast<float>(l);
    *right = static_cast<float>(r);
}

SoundMixer::SoundMixer(int32_t rate) : rate_(rate) {}

SoundMixer::~SoundMixer() = default;

SoundBuffer* SoundMixer::create_buffer(std::shared_ptr<const SampleData> data, bool controls) {
    if (!data) return nullptr;
    auto voice = std::make_unique<SoundBuffer>();
    voice->data = std::move(data);
    voice->controls = controls;
    std::lock_guard<std::mutex> hold(lock_);
    voice->pool_index = static_cast<int32_t>(voices_.size());
    voices_.push_back(std::move(voice));
    // The pointer stays valid as voices_ grows, because the vector moves its unique_ptrs and not
    // the voices.
    return voices_.back().get();
}

SoundBuffer* SoundMixer::duplicate(const SoundBuffer* source) {
    if (!source) return nullptr;
    std::shared_ptr<const SampleData> data;
    bool controls;
    {
        // The lock ends with this block because create_buffer takes it again, and a std::mutex
        // cannot be locked twice by one thread. Only the samples and the controls flag are taken
        // over; volume, pan and position are not.
        std::lock_guard<std::mutex> hold(lock_);
        data = source->data;
        controls = source->controls;
    }
    return create_buffer(std::move(data), controls);
}

void SoundMixer::release(SoundBuffer* buffer) {
    if (!buffer) return;
    std::unique_ptr<SoundBuffer> doomed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Must happen before the voice is freed, or active_ would keep a dangling pointer for the
        // next block. It reads the voice itself, so the pointer passed in must still be live.
        deactivate(buffer);
        int32_t i = buffer->pool_index;
        if (i < 0 || i >= static_cast<int32_t>(voices_.size()) || voices_[i].get() != buffer) return;
        doomed = std::move(voices_[i]);
        // The last voice fills the gap: releasing index 1 of 4 moves voice 3 there and corrects
        // its index. The released voice being last itself needs no move.
        if (i + 1 < static_cast<int32_t>(voices_.size())) {
            voices_[i] = std::move(voices_.back());
            voices_[i]->pool_index = i;
        }
        voices_.pop_back();
    }
    // Samples are freed outside the lock: the device thread never waits on it.
}

bool SoundMixer::set_data(SoundBuffer* buffer, std::shared_ptr<const SampleData> data) {
    if (!buffer || !data) return false;
    // Declared before the lock so that it is destroyed after it: old samples that nobody else
    // shares are freed once the lock is released.
    std::shared_ptr<const SampleData> old;
    std::lock_guard<std::mutex> hold(lock_);
    deactivate(buffer);
    buffer->playing = false;
    // The new samples may be shorter, and a position past their end would break the subtraction in
    // mix_voice.
    buffer->position = 0;
    old = std::move(buffer->data);
    buffer->data = std::move(data);
    return true;
}

void SoundMixer::activate(SoundBuffer* buffer) {
    // Keeps a voice from being listed twice, which would mix it twice in a block.
    if (buffer->active_index >= 0) return;
    buffer->active_index = static_cast<int32_t>(active_.size());
    active_.push_back(buffer);
}

void SoundMixer::deactivate(SoundBuffer* buffer) {
    int32_t i = buffer->active_index;
    if (i < 0) return;
    SoundBuffer* last = active_.back();
    active_[i] = last;
    last->active_index = i;
    active_.pop_back();
    // Has to come last: when the voice is itself the final entry, the line that renumbers the
    // moved voice has just written i into it.
    buffer->active_index = -1;
}

// Starts from the stored position, so a voice that was stopped and not rewound goes on where it
// was. A lost voice is refused until restore.
bool SoundMixer::play(SoundBuffer* buffer, bool loop) {
    if (!buffer) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (buffer->lost || !buffer->data) return false;
    buffer->looping = loop;
    if (buffer->data->frames == 0) return true;  // nothing to sound: over at once
    buffer->playing = true;
    activate(buffer);
    return true;
}

bool SoundMixer::stop(SoundBuffer* buffer) {
    if (!buffer) return false;
    std::lock_guard<std::mutex> hold(lock_);
    buffer->playing = false;
    deactivate(buffer);
    return true;
}

bool SoundMixer::set_position(SoundBuffer* buffer, uint32_t frame) {
    if (!buffer) return false;
    std::lock_guard<std::mutex> hold(lock_);
    uint32_t frames = buffer->data ? buffer->data->frames : 0;
    if (frame > frames) return false;
    // Keeps the position below the length: with 100 frames, 99 is kept, 100 wraps to 0 and 101 is
    // refused.
    buffer->position = frame == frames ? 0 : frame;
    return true;
}

uint32_t SoundMixer::position(const SoundBuffer* buffer) {
    if (!buffer) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    return buffer->position;
}

uint32_t SoundMixer::status(const SoundBuffer* buffer) {
    if (!buffer) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    return (buffer->playing ? SOUND_STATUS_PLAYING : 0u) | (buffer->lost ? SOUND_STATUS_BUFFERLOST : 0u);
}

bool SoundMixer::set_volume(SoundBuffer* buffer, int32_t attenuation) {
    if (!buffer) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (!buffer->controls) return false;
    buffer->attenuation = std::clamp(attenuation, SOUND_ATTENUATION_SILENT, 0);
    // Both gains are worked out from the stored volume and pan together, so changing one keeps the
    // effect of the other.
    sound_gains(buffer->attenuation, buffer->pan, &buffer->gain_left, &buffer->gain_right);
    return true;
}

bool SoundMixer::set_pan(SoundBuffer* buffer, int32_t pan) {
    if (!buffer) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (!buffer->controls) return false;
    buffer->pan = std::clamp(pan, -SOUND_PAN_RANGE, SOUND_PAN_RANGE);
    sound_gains(buffer->attenuation, buffer->pan, &buffer->gain_left, &buffer->gain_right);
    return true;
}

bool SoundMixer::set_linear_gain(SoundBuffer* buffer, float gain) {
    if (!buffer) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (!buffer->controls) return false;
    // Bypasses the stored attenuation and pan, so the next set_volume or set_pan replaces this
    // gain.
    buffer->gain_left = buffer->gain_right = std::clamp(gain, 0.0f, 1.0f);
    return true;
}

bool SoundMixer::restore(SoundBuffer* buffer) {
    if (!buffer) return false;
    std::lock_guard<std::mutex> hold(lock_);
    // The samples were kept while the voice was lost, so clearing the flag is enough; the voice
    // stays stopped until the next play.
    buffer->lost = false;
    return true;
}

void SoundMixer::mark_lost(SoundBuffer* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> hold(lock_);
    buffer->lost = true;
    buffer->playing = false;
    deactivate(buffer);
}

SoundStream* SoundMixer::open_stream(uint32_t capacity_frames) {
    // Ring positions are taken modulo the capacity, so it cannot be 0.
    if (capacity_frames == 0) return nullptr;
    auto s = std::make_unique<SoundStream>();
    s->ring.assign(static_cast<size_t>(capacity_frames) * 2, 0);
    s->capacity = capacity_frames;
    s->active = true;
    std::lock_guard<std::mutex> hold(lock_);
    streams_.push_back(std::move(s));
    return streams_.back().get();
}

uint32_t SoundMixer::stream_push(SoundStream* s, const int16_t* stereo, uint32_t frames) {
    if (!s || !stereo) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    // Takes only what fits and overwrites nothing queued; the caller has to offer the rest again.
    uint32_t take = std::min(frames, s->capacity - s->fill);
    for (uint32_t i = 0; i < take; ++i) {
        // Wraps around the ring: with capacity 8, read 6 and fill 1, three new frames go to 7, 0
        // and 1.
        uint32_t at = (s->read + s->fill + i) % s->capacity;
        s->ring[2 * at] = stereo[2 * i];
        s->ring[2 * at + 1] = stereo[2 * i + 1];
    }
    s->fill += take;
    return take;
}

uint32_t SoundMixer::stream_queued(SoundStream* s) {
    if (!s) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    return s->fill;
}

uint64_t SoundMixer::stream_next_frame(SoundStream* s) {
    if (!s) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    // The output frame, counted since the last clear, at which the next pushed frame will sound if
    // the queue does not run dry first.
    return s->played + s->fill;
}

void SoundMixer::stream_clear(SoundStream* s) {
    if (!s) return;
    std::lock_guard<std::mutex> hold(lock_);
    // With fill at 0 the old samples are out of reach, so the ring needs no wiping. The frame
    // count starts again from 0 as well.
    s->fill = 0;
    s->read = 0;
    s->played = 0;
}

void SoundMixer::stream_set_active(SoundStream* s, bool active) {
    if (!s) return;
    std::lock_guard<std::mutex> hold(lock_);
    s->active = active;
}

void SoundMixer::close_stream(SoundStream* s) {
    if (!s) return;
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& p : streams_) {
        if (p.get() == s) {
            p = std::move(streams_.back());
            streams_.pop_back();
            // The loop must end here, because pop_back invalidates the iterators it runs on.
            break;
        }
    }
}

// Expects a voice with at least one frame, which play ensures before activating; a looping voice
// of length 0 would never leave the loop.
void SoundMixer::mix_voice(SoundBuffer* v, float* acc, int32_t frames) {
    const SampleData& d = *v->data;
    const float gl = v->controls ? v->gain_left : 1.0f;
    const float gr = v->controls ? v->gain_right : 1.0f;
    int32_t done = 0;
    while (done < frames && v->playing) {
        // Each pass runs to the end of the sound or of the block. A looping sound of 100 frames at
        // position 90 fills a block of 256 with 10, 100, 100 and 46 frames and stands at 46
        // afterwards.
        uint32_t left_in_sound = d.frames - v->position;
        int32_t n = static_cast<int32_t>(std::min<uint32_t>(left_in_sound, static_cast<uint32_t>(frames - done)));
        float* out = acc + 2 * done;
        if (d.channels == 1) {
            const int16_t* src = d.samples.data() + v->position;
            for (int32_t i = 0; i < n; ++i) {
                float s = src[i];
                out[2 * i] += s * gl;
                out[2 * i + 1] += s * gr;
            }
        } else {
            const int16_t* src = d.samples.data() + 2 * static_cast<size_t>(v->position);
            for (int32_t i = 0; i < n; ++i) {
                out[2 * i] += src[2 * i] * gl;
                out[2 * i + 1] += src[2 * i + 1] * gr;
            }
        }
        done += n;
        v->position += static_cast<uint32_t>(n);
        if (v->position >= d.frames) {
            // Rewinds a finished voice too, so its next play starts from the top.
            v->position = 0;
            if (!v->looping) v->playing = false;
        }
    }
}

void SoundMixer::mix_into(int16_t* stereo, int32_t frames) {
    if (!stereo || frames <= 0) return;
    std::lock_guard<std::mutex> hold(lock_);
    // Leaves the block as it came, with whatever was already in it.
    if (active_.empty() && streams_.empty()) return;
    acc_.assign(static_cast<size_t>(frames) * 2, 0.0f);
    float* acc = acc_.data();
    for (size_t i = 0; i < active_.size();) {
        SoundBuffer* v = active_[i];
        mix_voice(v, acc, frames);
        if (!v->playing) {
            deactivate(v);  // the last voice moved into place i
        } else {
            ++i;
        }
    }
    for (auto& p : streams_) {
        SoundStream* s = p.get();
        if (!s->active) continue;
        // A queue shorter than the block adds nothing to the remaining frames.
        uint32_t n = std::min<uint32_t>(s->fill, static_cast<uint32_t>(frames));
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t at = (s->read + i) % s->capacity;
            acc[2 * i] += s->ring[2 * at] * s->gain;
            acc[2 * i + 1] += s->ring[2 * at + 1] * s->gain;
        }
        s->read = (s->read + n) % s->capacity;
        s->fill -= n;
        // Counts the whole block even when fewer frames were queued, so the count follows the
        // output: 100 queued frames in a block of 512 still advance it by 512. An inactive stream
        // was skipped above, and its count stands still.
        s->played += static_cast<uint64_t>(frames);
    }
    for (int32_t i = 0; i < frames * 2; ++i) {
        // Adds to what the block already holds and limits only the final sum: 30000 + 10000 -
        // 20000 comes out as 20000, where limiting after each step would give 12767. The clamp
        // must precede the cast, since 40000 does not fit in 16 bits.
        float v = acc[i] + static_cast<float>(stereo[i]);
        v = std::clamp(v, -32768.0f, 32767.0f);
        stereo[i] = static_cast<int16_t>(std::lrintf(v));
    }
}

void SoundMixer::render(int16_t* stereo, int32_t frames) {
    if (!stereo || frames <= 0) return;
    // Cleared first because mix_into adds to the block and may return without writing to it.
    std::memset(stereo, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
    mix_into(stereo, frames);
}

int32_t SoundMixer::voice_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int32_t>(voices_.size());
}

int32_t SoundMixer::playing_count() {
    std::lock_guard<std::mutex> hold(lock_);
    // Counts voices only; open streams are not included.
    return static_cast<int32_t>(active_.size());
}
